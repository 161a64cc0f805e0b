// The screen layer's private state: the cell buffer it draws into, the window stack and the
// state of each open screen's fields.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/terminal.h"
#include "screen/line_edit.h"
#include "screen/screen.h"

namespace scr {

// What one field keeps between accepts.
struct FieldState {
  std::size_t element = 0;  // index into Window::elements
  std::string buffer;       // an entry's contents as shown (its picture's width)
  int scroll = 0;           // first shown position of an entry wider than its screen columns
  int bar = 0;              // a menu's highlighted item, from 0
};

class Window {
 public:
  Window(const ScreenDef& def);

  ScreenDef def;                  // elements with repeats expanded
  Pos origin;
  Size size;
  std::vector<rt::Cell> under;    // the cells the window covers, put back on close
  std::vector<FieldState> fields;
  std::vector<std::size_t> displays;  // element index of each display string
  std::vector<std::string> displayValues;

  int selected = 1;
  int completed = 0;
  int key = 0;
  int choice = 0;
  bool autoPass = false;
  std::vector<int> alerts;

  int colour() const { return def.colour; }
  int fieldCount() const { return static_cast<int>(fields.size()); }
  const Element& elementOf(int field) const { return def.elements[fields[field - 1].element]; }
  // See OpenScreen::fieldOn, fieldNamed; displayNamed: the display string's number, or 0.
  int fieldOn(const Var& var) const;
  int fieldNamed(std::string_view name) const;
  int displayNamed(std::string_view name) const;
  // The element's colour, the window's for kWindowColour.
  int colourOf(int c) const { return c == kWindowColour ? def.colour : c; }
  // Screen position of a window position.
  Pos screenPos(Pos at) const { return {origin.row + at.row - 1, origin.col + at.col - 1}; }
  bool alerted(int code) const;

  // Drawing.
  void drawAll();
  void drawField(int field, bool editing);
  void drawDisplay(int n);
  void loadField(int field);   // the field's contents from its variable
  void storeField(int field);  // the field's contents into its variable

  // The field cycle (fields.cpp).
  void accept();
  void resetKey() { key = 0; }

 private:
  // How a field's turn ends: Forward returns from accept, Back edits the field before.
  enum class Step { Forward, Back };
  void waitWithoutFields();
  int fieldToEdit();
  Step runField(int field);
  Step completeField(int field);
  Step reachControl(int field);
  Step passEntry(int field, const Entry& entry);
  Step editEntry(int field, const Entry& entry);
  Step passMenu(int field, const Menu& menu);
  Step editMenu(int field, const Menu& menu);
  Step leaveMenu(int field, int code, Step step);
  Step chooseItem(int field, const Menu& menu, int code);
  void takeItem(int field, const Menu& menu);
  Step waitPause(int field);
  Step waitOnBar(int field, const Point& point);
  void menuStartBar(int field);
};

inline int entryWidth(const Entry& e) { return std::max(e.picture.width, 1); }
inline int entryShown(const Entry& e) { return shownColumns(entryWidth(e), e.shown); }
// Whether an entry takes only number characters: a number picture or a number variable.
inline bool takesNumbers(const Var& var, Picture picture) { return picture.kind == Picture::Number || var.isNumber(); }

// Swaps foreground and background, keeping the blink bit.
inline int reversed(int attr) { return (attr & 0x80) | ((attr & 0x0F) << 4 & 0x70) | ((attr >> 4) & 0x07); }

namespace detail {
rt::CellBuffer& cells();
rt::Cursor& cursor();
std::vector<Window*>& stack();
Window* top();
// The colour of the next show or blank.
int currentColour();
// Writes code page 437 bytes at a screen position, clipped to the screen.
void put(int row, int col, std::string_view bytes, int attr);
// Writes n bytes into n cells side by side, each with attr.
void putCells(rt::Cell* cells, const char* bytes, std::size_t n, std::uint8_t attr);
void paint(int row, int col, int rows, int cols, int attr);
// The area last written (the last field edited or text shown), for placing windows.
void noteWritten(int row, int lastCol);
// Draws the screen and reads one key; F1 and Shift-F1 show `help` (when not empty) and keep waiting.
int readKey(const std::string& help);
bool isHelpKey(int code);
// What an entry on the variable shows when it is loaded.
std::string entryText(const Var& var);

// Where an entry is edited on the screen, shared by fields and enter().
struct EntryPlace {
  Pos at;    // screen position
  int attr;  // colour while edited
  std::string help;
  const std::vector<int>* alerts = nullptr;
};
struct EntryResult {
  LineEdit line;  // as it ended: restored to its text on entry when it went back
  int key = 0;
  enum Kind { Complete, Back, Alerted } kind = Complete;
};
// Edits `line` from its start (see entering) until Enter/Down (complete), Up or an untouched
// Esc (back) or an alerted key, drawing it and beeping as the keys say.
EntryResult editText(LineEdit line, const EntryPlace& place);
void drawEntryText(Pos at, const std::string& buffer, int scroll, int shown, int attr);
}  // namespace detail

}  // namespace scr
