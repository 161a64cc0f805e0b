// MAINT_SCHEME: the scheme list, from which schemes are added, changed and deleted.
#include "data/state.h"
#include "runtime/keys.h"
#include "schemes/browse.h"
#include "schemes/procedures.h"

namespace {

int barRow = 1;

const browse::Look kLook{
    .help = "C2",
    .titleColumn = 33,
    .title = "Maintain Schemes",
    .underline = "****************",
    .footerColumn = 19,
    .footer = "Ins = Insert / Del = Delete  / Enter = Modify",
    .barWidth = 74,
    .switchColumn = 70,
    .listColour = 0x0F,
    .barColour = 0x70,
};

// Runs the scheme form on the record buffer with the given action code; true when it stored.
bool runForm(std::int16_t code) {
  ACTION = code;
  UPD_SCHEME();
  return ACTION == action::kNone;
}

// The add form on a blank scheme; true when it stored.
bool addScheme() {
  clear(CRV);
  CRVG.fetch(0);
  return runForm(action::kAdd);
}

// An empty file opens the add form at once; false when nothing was added, which closes the list.
bool fillEmptyList(browse::Browser& list) {
  addScheme();
  list.setPending(CRVG.recordNumber());
  list.loadFirstPage();
  return !list.empty();
}

// Ins: the add form, and the list again around what it stored.
void insertScheme(browse::Browser& list) {
  if (!addScheme()) return;
  list.setPending(CRVG.recordNumber());
  list.reloadAtRecord();
}

// Enter: the change form on the selected scheme, and the list again around it. A scheme that
// could not be read is left to the list's loop, which tells why and closes.
void changeSelected(browse::Browser& list) {
  if (list.readSelected()) {
    if (!runForm(action::kChange)) return;
  } else if (list.failed()) {
    return;
  }
  list.setPending(CRVG.recordNumber());
  list.reloadAtRecord();
}

// Del: the delete form on the selected scheme; the bar keeps its row on the page reloaded.
void deleteSelected(browse::Browser& list) {
  if (!list.readSelected()) return;
  if (!runForm(action::kDelete)) return;
  const int row = list.bar();
  list.reloadSamePage();
  list.bar() = row;
}

// One key of the list: false when it closes the list.
bool listKey(browse::Browser& list, int key) {
  if (key == key::kCtrlEsc) return false;
  if (key == key::kEsc) {
    list.leaveWithEsc();
    return false;
  }
  if (!list.searchStep(key)) return true;
  switch (key) {
    case key::kIns:
      insertScheme(list);
      break;
    case key::kEnter:
    case key::kCtrlEnter:
      changeSelected(list);
      break;
    case key::kDel:
      deleteSelected(list);
      break;
    default:
      list.scrollKey(key);
      break;
  }
  return true;
}

}  // namespace

void MAINT_SCHEME() {
  browse::Browser list(kLook, barRow);
  list.open();
  for (;;) {
    ACTION = list.savedAction();
    // Before the empty-file case: a first scheme that could not be read is no empty file.
    if (list.failed()) {
      MSG_BOX(list.failure());
      break;
    }
    if (list.empty()) {
      if (!fillEmptyList(list)) break;
      continue;
    }
    if (!listKey(list, list.nextKey())) break;
  }
  list.close();
}
