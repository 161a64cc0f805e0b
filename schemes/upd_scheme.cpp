// UPD_SCHEME: the "Definition of Output HTML pages" form on one scheme record.
#include "data/state.h"
#include "screen/form.h"
#include "schemes/procedures.h"
#include "schemes/scheme_form.h"
#include "schemes/scheme_rules.h"

// Serves two users: UPD_SCHEME opens it as a screen, and the rules for changing schemes without
// the form are read from it. Changing a picture or an item therefore changes what storeValue
// accepts: text(12) on the file name is also its limit of 12 characters there. A field left off
// the form gets no rule.
const scr::ScreenDef& schemes::schemeForm() {
  using namespace scr;
  const Attr text{.leftJustify = true};
  const Attr number{.numberLock = true, .insert = true};
  const int in = 0x0F;  // entry fields
  // Built once and bound to CRV itself, which is how the rules find each entry's record field by
  // address. The window starts at 1,1, so positions here are screen positions. Labels and entries
  // are placed by hand: "Bgcolor:" has 8 characters from column 5, so its entry starts at 13,
  // fills 7 columns to 19, and the next label follows at 21.
  static const ScreenDef def{
      .size = std::nullopt, .at = Pos{1, 1}, .colour = 0x1F, .help = "C3",
      .elements = {
          Box{{1, 1}, {25, 80}, Line::Single, 0x4F},
          Text{{2, 26}, "Definition of Output HTML pages"},
          Display{.at = {3, 26}, .width = 30, .name = kMessageLine},
          Control{{3, 56}, kFirstField},
          Text{{4, 9}, "Scheme Description :"},
          Entry{{5, 9}, CRV.DESCRIPTION, Picture::text(65), "CFORM", text, in},
          Text{{7, 9}, "Switch:"},
          Menu{{7, 16}, CRV.SWITCH,
               {Item{{7, 25}, "Create"}, Item{{7, 33}, "NoCreate"}},
               "SWITCH", Attr{}, 0x70},
          Text{{7, 46}, "Output Filename:"},
          Entry{{7, 62}, CRV.FILENAME, Picture::text(12), "INP02", text, in},
          Text{{9, 16}, "Title:"},
          Entry{{9, 22}, CRV.TITLE, Picture::text(45), "INP03", text, in},
          Text{{10, 38}, "<BODY>"},
          Text{{11, 5}, "Bgcolor:"},
          Entry{{11, 13}, CRV.BGCOLOR, Picture::text(7), "INP04", text, in},
          Text{{11, 21}, "Text:"},
          Entry{{11, 26}, CRV.TEXT, Picture::text(7), "INP05", text, in},
          Text{{11, 35}, "Link:"},
          Entry{{11, 40}, CRV.LINK, Picture::text(7), "INP06", text, in},
          Text{{11, 49}, "Alink:"},
          Entry{{11, 55}, CRV.ALINK, Picture::text(7), "INP07", text, in},
          Text{{11, 64}, "Vlink:"},
          Entry{{11, 70}, CRV.VLINK, Picture::text(7), "INP08", text, in},
          Text{{12, 31}, "Bgimage:"},
          Entry{{12, 39}, CRV.BGIMAGE, Picture::text(12), "INP09", text, in},
          Text{{14, 38}, "<TABLE>"},
          Text{{15, 8}, "Border:"},
          Entry{{15, 15}, CRV.BORDER, Picture::number(3), "INP10", number, in},
          Text{{15, 21}, "Cellpadding:"},
          Entry{{15, 33}, CRV.CELLPADDING, Picture::number(3), "INP11", number, in},
          Text{{15, 39}, "Cellspacing:"},
          Entry{{15, 51}, CRV.CELLSPACING, Picture::number(3), "INP12", number, in},
          Text{{15, 57}, "Tablecolor:"},
          Entry{{15, 68}, CRV.TBGCOLOR, Picture::text(7), "INP13", text, in},
          Text{{16, 28}, "Table Border Color:"},
          Entry{{16, 47}, CRV.TBCOLOR, Picture::text(7), "INP14", text, in},
          Text{{18, 39}, "<IMG>"},
          Text{{19, 8}, "Width:"},
          Entry{{19, 14}, CRV.WIDTH, Picture::number(4), "INP15", number, in},
          Text{{19, 20}, "Height:"},
          Entry{{19, 27}, CRV.HEIGHT, Picture::number(4), "INP16", number, in},
          Text{{19, 33}, "Across:"},
          Entry{{19, 40}, CRV.ACROSS, Picture::number(2), "INP17", number, in},
          Text{{19, 44}, "Down:"},
          Entry{{19, 49}, CRV.DOWN, Picture::number(4), "INP18", number, in},
          Text{{19, 55}, "Links:"},
          Menu{{19, 61}, CRV.LINKS,
               {Item{{19, 66}, "YES"}, Item{{19, 70}, "NO"}},
               "LINKS", Attr{.required = true}, 0x70},
          Text{{21, 39}, "<SRC>"},
          Text{{22, 16}, "Url :"},
          Entry{{22, 21}, CRV.URL, Picture::text(45), "INP19", text, in},
          Text{{23, 16}, "Path:"},
          Entry{{23, 21}, CRV.PATH, Picture::text(45), "INP20", text, in},
          Text{{24, 36}, "Mask:"},
          Entry{{24, 41}, CRV.MASK, Picture::text(5), "INP21", text, in},
          Control{{24, 46}, kLastField},
          Pause{{24, 46}, kDeleteConfirm},
      }};
  return def;
}

namespace {

// Given to runForm as its check. Fields are recognised by the record variable they edit, not by a
// fixed number, so elements can be moved or added without touching this. Fields other than these
// two pass unchecked.
void checkField(scr::OpenScreen& form, int field) {
  if (field == form.fieldOn(CRV.DESCRIPTION)) {
    // A change does not meet its own description: the record being changed is the current one.
    if (CRVG.duplicate()) {
      // UPD_SCHEME hands this same variable to runForm as the form's message, so the text is
      // passed on through it and not through a box.
      ACTION_MESSAGE = schemes::kDuplicateEntry;
      form.select(field);
      scr::beep();
    }
  } else if (field == form.fieldOn(CRV.FILENAME)) {
    // A blank name brings up a box only; the field is not selected again as it is for a duplicate.
    if (schemes::fileNameMissing(CRV)) MSG_BOX(schemes::kInvalidFileName);
  }
}

}  // namespace

// The caller puts the request in ACTION and the record in CRV beforehand: cleared for an add, read
// from the file for a change or delete. The maintenance list then takes kNone in ACTION as its
// sign that the form stored.
void UPD_SCHEME() {
  scr::OpenScreen form(schemes::schemeForm());
  scr::hideCursor();
  // Must come before the display, so that defaults copied into CRV are already in the fields when
  // they are first shown. It asks only on an add and hands ACTION back still set to add, even
  // after the defaults form has run in between.
  SET_DEFAULTS();
  form.display();
  const scr::FormEnd ended =
      scr::runForm(form, {.action = ACTION, .file = &CRVG, .message = &ACTION_MESSAGE},
                   {.operationTexts = {"Adding to CRVG", "Changing CRVG", "Deleting from CRVG"}, .check = checkField});
  // Any other ending does not reset ACTION here, so the maintenance list does not take an
  // abandoned form for a stored one.
  if (ended == scr::FormEnd::Completed) ACTION = action::kNone;
}
