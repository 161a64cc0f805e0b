// READ_TABLE: the scheme picker, from which a scheme's page is created and viewed;
// SET_SCHEME: the entry to the default settings.
#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "schemes/browse.h"
#include "schemes/procedures.h"

namespace {

int barRow = 1;

const browse::Look kLook{
    .help = "C4",
    .titleColumn = 34,
    .title = "Select a Scheme",
    .underline = "**************",
    .footerColumn = 20,
    .footer = "Select The Required Scheme and Press Enter",
    .barWidth = 75,
    .switchColumn = 71,
    .listColour = 0x70,
    .barColour = 0x1F,
    .headingsInList = true,
};

// Enter: the create-and-view form on the selected scheme, then the same page of the list again.
void viewSelected(browse::Browser& list) {
  list.readSelected();          // a scheme gone meanwhile: the form shows the buffer as it is
  if (list.failed()) return;    // a damaged one is never shown
  // The create-and-view form is only ever a viewer from here, whatever an earlier form left
  // in ACTION.
  ACTION = action::kNone;
  READ_FORM();
  const int row = list.bar();
  list.reloadSamePage();
  list.bar() = row;
}

// No maintenance here: Ins does nothing, Del and Ctrl-Enter only read the scheme under the
// bar (the request code they would set is given back at the next pass anyway).
void requestKey(browse::Browser& list, int key) {
  switch (key) {
    case key::kIns:
      break;
    case key::kDel:
    case key::kCtrlEnter:
      list.readSelected();
      break;
    default:
      list.scrollKey(key);
      break;
  }
}

// One key of the picker: false when it closes the picker.
bool pickerKey(browse::Browser& list, int key) {
  if (key == key::kEnter) {
    viewSelected(list);
    return true;
  }
  if (key == key::kCtrlEsc) return false;
  if (key == key::kEsc) {
    list.leaveWithEsc();
    return false;
  }
  if (list.searchStep(key)) requestKey(list, key);
  return true;
}

}  // namespace

void READ_TABLE() {
  browse::Browser list(kLook, barRow);
  list.open();
  for (;;) {
    ACTION = list.savedAction();
    if (list.failed()) {
      MSG_BOX(list.failure());
      break;
    }
    if (list.empty()) break;  // nothing to pick: back to the menu, no message
    if (!pickerKey(list, list.nextKey())) break;
  }
  list.close();
}

void SET_SCHEME() {
  if (CDEF.fetch(1)) {
    ACTION = action::kChange;
    FORM_SCHEME();
  } else if (CDEF.errorCode() == rt::err::kRecordNotFound) {
    ACTION = action::kAdd;
    FORM_SCHEME();
  } else if (CDEF.errorCode() == rt::err::kDamagedRecord) {
    MSG_BOX(readFailure(CDEF));
  } else {
    MSG_BOX("Trouble with Default file");
  }
}
