// MAINT_SCHEME: the scheme list, from which schemes are added, changed and deleted.
#include "data/state.h"
#include "runtime/keys.h"
#include "schemes/browse.h"
#include "schemes/procedures.h"

namespace {

int barRow = 1;

const browse::Look kLook{.barWidth = 74, .switchColumn = 70, .listColour = 0x0F};

const scr::ScreenDef& listScreen() {
  using namespace scr;
  static const ScreenDef def{
      .size = Size{23, 80}, .at = Pos{2, 1}, .colour = 0x1F, .help = "C2",
      .elements = {
          Box{{1, 1}, {23, 80}, Line::Single, 0x4F},
          Separator{{5, 1}, 80, Line::Single, 0x4F},
          Separator{{21, 1}, 80, Line::Single, 0x4F},
          Text{{2, 33}, "Maintain Schemes"},
          Text{{3, 33}, "****************"},
          Text{{4, 5}, "Search:"},
          Display{{4, 12}, 65, 0x0F},
          Text{{6, 4}, "Scheme Descriptions"},
          Text{{6, 70}, "Switch"},
          Paint{{7, 4}, {14, 74}, 0x0F},
          Text{{22, 19}, "Ins = Insert / Del = Delete  / Enter = Modify"},
          Point{{7, 4}, 74, 14, &barRow, 0x70},
      }};
  return def;
}

// Runs the scheme form on the record buffer with the given request; true when it stored.
bool runForm(std::int16_t action) {
  ACTION = action;
  UPD_SCHEME();
  return ACTION == 0;
}

}  // namespace

void MAINT_SCHEME() {
  scr::OpenScreen screen(listScreen());
  browse::Browser list(screen, kLook, barRow);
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
