// FORM_SCHEME: the "Default Settings" form on the defaults record; SET_DEFAULTS: the question
// at the start of a new scheme that copies the defaults into it.
#include <string>

#include "data/state.h"
#include "runtime/errors.h"
#include "screen/form.h"
#include "schemes/procedures.h"
#include "schemes/scheme_rules.h"

namespace {

// A prompt at column 2, blanks up to column 18 and the colon in column 19.
std::string prompt(std::string_view text) {
  std::string p(text);
  // resize both pads and cuts, so a label may have at most 17 characters: "TableBorder Color"
  // fills them exactly, "Url" gets 14 blanks. The colon added next is the 18th character, which
  // from column 2 lands in column 19, right before the entries in column 20.
  p.resize(17, ' ');
  return p + ":";
}

// The entries are bound to the fields of CDE, so whatever that buffer holds when the form runs is
// what the form starts from.
const scr::ScreenDef& defaultsForm() {
  using namespace scr;
  const Attr text{.leftJustify = true};
  const Attr number{.numberLock = true, .insert = true};
  const int in = 0x0F;
  // Built once, on the first call, and shared by the later ones; it holds bindings to CDE, not
  // copies of its values. Positions count within the window: with the window at column 6, entry
  // column 20 is screen column 25.
  static const ScreenDef def{
      .size = Size{25, 69}, .at = Pos{1, 6}, .colour = 0x1F, .help = "DEFAULTS",
      .elements = {
          Box{{1, 1}, {25, 69}, Line::Single, 0x4F},
          Paint{{4, 20}, {21, 45}, 0x0F},
          Text{{2, 28}, "Default Settings"},
          Display{.at = {3, 21}, .width = 30, .name = kMessageLine},
          Control{{3, 51}, kFirstField},
          Text{{4, 2}, prompt("Filename")},
          Entry{{4, 20}, CDE.FILENAME, Picture::text(12), "", text, in},
          Text{{5, 2}, prompt("Title")},
          Entry{{5, 20}, CDE.TITLE, Picture::text(45), "", text, in},
          Text{{6, 2}, prompt("Background Color")},
          Entry{{6, 20}, CDE.BGCOLOR, Picture::text(7), "", text, in},
          Text{{7, 2}, prompt("Text Color")},
          Entry{{7, 20}, CDE.TEXT, Picture::text(7), "", text, in},
          Text{{8, 2}, prompt("Link Color")},
          Entry{{8, 20}, CDE.LINK, Picture::text(7), "", text, in},
          Text{{9, 2}, prompt("Alink Color")},
          Entry{{9, 20}, CDE.ALINK, Picture::text(7), "", text, in},
          Text{{10, 2}, prompt("Vlink Color")},
          Entry{{10, 20}, CDE.VLINK, Picture::text(7), "", text, in},
          Text{{11, 2}, prompt("Background Image")},
          Entry{{11, 20}, CDE.BGIMAGE, Picture::text(12), "", text, in},
          Text{{12, 2}, prompt("Table Border")},
          Entry{{12, 20}, CDE.BORDER, Picture::number(3), "", number, in},
          Text{{13, 2}, prompt("Cellpadding")},
          Entry{{13, 20}, CDE.CELLPADDING, Picture::number(3), "", number, in},
          Text{{14, 2}, prompt("Cellspacing")},
          Entry{{14, 20}, CDE.CELLSPACING, Picture::number(3), "", number, in},
          Text{{15, 2}, prompt("Table Color")},
          Entry{{15, 20}, CDE.TBGCOLOR, Picture::text(7), "", text, in},
          Text{{16, 2}, prompt("TableBorder Color")},
          Entry{{16, 20}, CDE.TBCOLOR, Picture::text(7), "", text, in},
          Text{{17, 2}, prompt("Image Width")},
          Entry{{17, 20}, CDE.WIDTH, Picture::number(4), "", number, in},
          Text{{18, 2}, prompt("Image Height")},
          Entry{{18, 20}, CDE.HEIGHT, Picture::number(4), "", number, in},
          Text{{19, 2}, prompt("Number Across")},
          Entry{{19, 20}, CDE.ACROSS, Picture::number(2), "", number, in},
          Text{{20, 2}, prompt("Number Down")},
          Entry{{20, 20}, CDE.DOWN, Picture::number(4), "", number, in},
          Text{{21, 2}, prompt("Title Links")},
          Menu{{21, 20}, CDE.LINKS,
               {Item{{21, 25}, "YES"}, Item{{21, 29}, "NO"}},
               "", Attr{.required = true}, 0x70},
          Text{{22, 2}, prompt("Url")},
          Entry{{22, 20}, CDE.URL, Picture::text(45), "", text, in},
          Text{{23, 2}, prompt("Path")},
          Entry{{23, 20}, CDE.PATH, Picture::text(45), "", text, in},
          Text{{24, 2}, prompt("Mask")},
          Entry{{24, 20}, CDE.MASK, Picture::text(5), "", text, in},
          Control{{24, 25}, kLastField},
          Pause{{24, 25}, kDeleteConfirm},
      }};
  return def;
}

// The question window; its answer is edited at screen row 13, column 40.
const scr::ScreenDef& questionWindow() {
  using namespace scr;
  static const ScreenDef def{
      .size = Size{6, 53}, .at = Pos{10, 15}, .colour = 0x4F, .help = "YESNO",
      .elements = {
          Box{{1, 1}, {6, 53}, Line::Double},
          Text{{2, 11}, "Do You wish To Set Default Values"},
          Text{{4, 22}, "Y/N :"},
      }};
  return def;
}
// A screen position that is not derived from the window's own place, so moving the window means
// changing this too: window row 4 with the top at row 10 is screen row 13.
constexpr scr::Pos kAnswerAt{13, 40};

}  // namespace

// The caller sets ACTION first and, for a change, reads the defaults into CDE. The outcome goes
// back through ACTION: kNone tells that the form was completed.
void FORM_SCHEME() {
  scr::OpenScreen form(defaultsForm());
  scr::hideCursor();
  const scr::FormEnd ended = scr::runForm(form, {.action = ACTION, .file = &CDEF, .message = &ACTION_MESSAGE},
                                          {.operationTexts = {"Adding to CDEF", "Changing CDEF", "Deleting from CDEF"}});
  if (ended == scr::FormEnd::Completed) ACTION = action::kNone;
}

// UPD_SCHEME calls this before it displays the scheme form. No result is returned: on every way
// out the form still follows, with CRV either filled from the defaults or left as the caller
// prepared it.
void SET_DEFAULTS() {
  if (ACTION != action::kAdd) return;  // changes and deletes are not asked
  scr::OpenScreen question(questionWindow());
  scr::enter(kAnswerAt.row, kAnswerAt.col, ANSWER_YN, scr::Picture::text(1));
  // Only Y or y goes on; a blank or any other character counts as no.
  if (ANSWER_YN.full() != "Y" && ANSWER_YN.full() != "y") return;
  ANSWER_YN = "";

  // The defaults are record 1 of their file, the same record SET_SCHEME edits.
  if (!CDEF.fetch(1)) {
    if (CDEF.errorCode() == rt::err::kRecordNotFound) {
      // No defaults yet: they are entered now, and this scheme starts without them.
      ACTION = action::kAdd;
      // A completed form sets ACTION to kNone, so the add code is put back right after it; without
      // that UPD_SCHEME would run its own form with no request.
      FORM_SCHEME();
      ACTION = action::kAdd;
    } else if (CDEF.errorCode() == rt::err::kDamagedRecord) {
      MSG_BOX(readFailure(CDEF));
    } else {
      MSG_BOX("Trouble with Default File");
    }
    // After a failed read nothing is copied, since CDE does not hold defaults that were read.
    return;
  }
  schemes::copyDefaults(CDE, CRV);
}
