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

// Runs the scheme form on the record buffer with the given request; true when it stored.
bool runForm(std::int16_t action) {
  ACTION = action;
  UPD_SCHEME();
  return ACTION == 0;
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
      // An empty file opens the add form at once; nothing added closes the list.
      clear(CRV);
      CRVG.fetch(0);
      runForm(1);
      list.setPending(CRVG.recordNumber());
      list.loadFirstPage();
      if (list.empty()) break;
      continue;
    }

    const int key = list.nextKey();
    if (key == key::kCtrlEsc) break;
    if (key == key::kEsc) {
      list.leaveWithEsc();
      break;
    }
    if (!list.searchStep(key)) continue;

    switch (key) {
      case key::kIns:
        clear(CRV);
        CRVG.fetch(0);
        if (runForm(1)) {
          list.setPending(CRVG.recordNumber());
          list.reloadAtRecord();
        }
        break;
      case key::kEnter:
      case key::kCtrlEnter:
        if (list.readSelected()) {
          if (!runForm(2)) break;
        } else if (list.failed()) {
          break;
        }
        list.setPending(CRVG.recordNumber());
        list.reloadAtRecord();
        break;
      case key::kDel:
        if (!list.readSelected()) break;
        if (runForm(3)) {
          const int row = list.bar();
          list.reloadSamePage();
          list.bar() = row;
        }
        break;
      default:
        list.scrollKey(key);
        break;
    }
  }
  list.close();
}
