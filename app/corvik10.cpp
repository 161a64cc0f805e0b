// CORVIK10, the main program, and the opening of the three record files at start-up.
#include <string>

#include "app/procedures.h"
#include "data/state.h"
#include "runtime/errors.h"
#include "runtime/str.h"
#include "screen/screen.h"

namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kStatusRow = 25;

// A start-up line, centred over the whole of row 25 in the colours in force. Drawn at once:
// the opening runs without reading a key, and the line is all the user sees of it.
void statusLine(const std::string& text) {
  scr::show(kStatusRow, 1, scr::centred(text, 80));
  scr::refresh();
}

// A file that can be neither opened nor repaired: the stop window, again after every Enter,
// until the user ends the program there.
[[noreturn]] void halt(const std::string& message) {
  for (;;) STOP(message);
}

}  // namespace

void CORVIK10() {
  scr::setColours(kLightGrey, kBlack);
  scr::blank();
  scr::nameHelpFile("CORVIK10.AST");
  G_OPENFILES();
  scr::setColours();
  CRVG_BASE();
}

void G_OPENFILES() {
  G_OPENFILES2(CRVG);
  G_OPENFILES2(CDEF);
  G_OPENFILES2(CSYS);
  scr::blank();
}

void G_OPENFILES2(BoundFile& file) {
  const Str<64> nameField(file.name());
  const std::string name = nameField.clip();

  statusLine("OPENING FILE: " + name);
  if (file.open()) return;

  switch (file.errorCode()) {
    case rt::err::kKeyMustBeRebuilt:
      scr::setColours(kBlack, kLightGrey);
      statusLine("REBUILDING KEY FILES FOR " + name);
      if (!file.build()) halt("Cannot Build " + name + " - Error: " + file.errorText());
      scr::setColours(kLightGrey, kBlack);
      scr::blank(kStatusRow, 1, 1, 80);
      break;
    case rt::err::kFileNotFound:
      if (!file.create()) halt("Cannot Create " + name + " - Error: " + file.errorText());
      break;
    case rt::err::kMemoFileNotFound:
      halt("Cannot Open Memo File for " + name + file.errorText());
    default:
      halt("Cannot Open " + name + " - Error: " + file.errorText());
  }
}
