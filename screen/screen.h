// Screens declared as data, the window stack, and the operations procedures use on them.
//
// A ScreenDef lists its elements in order; fields (entries, control entries, menus, pauses,
// points) are numbered 1, 2, 3 ... in that order. A procedure finds a field by its variable
// (OpenScreen::fieldOn) or, for a field without one, by the name it is declared with
// (fieldNamed), and compares field() with that; a display string likewise shows a variable
// or is set by its name. Positions inside a definition are window rows and columns from 1;
// positions given to show/blank/enter are screen positions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/keys.h"
#include "runtime/str.h"

namespace rt {
struct Cell;
}

namespace scr {

struct Pos {
  int row = 1;
  int col = 1;
};
struct Size {
  int rows = 25;
  int cols = 80;
};

inline constexpr int kWindowColour = -1;  // an element drawn in its window's colour

// A variable that an entry or a menu edits: a fixed-width text or a number.
class Var {
 public:
  Var() = default;
  template <std::size_t N>
  Var(Str<N>& s) : text_(s.data()), width_(N) {}  // NOLINT
  Var(std::int16_t& v) : short_(&v) {}            // NOLINT
  Var(std::int32_t& v) : long_(&v) {}             // NOLINT
  bool bound() const { return text_ || short_ || long_; }
  // The same variable: two Vars on one record field are equal.
  bool operator==(const Var&) const = default;
  bool isNumber() const { return short_ || long_; }
  // Where the variable lies, null when unbound: tells which record field an entry edits.
  const void* address() const {
    if (text_) return text_;
    if (short_) return short_;
    return long_;
  }
  std::size_t textWidth() const { return width_; }
  // Text: all stored bytes. Number: plain decimal.
  std::string get() const;
  // Text: cut or padded. Number: parsed (blank is 0; the number is clamped to the type).
  void set(std::string_view value) const;

 private:
  char* text_ = nullptr;
  std::size_t width_ = 0;
  std::int16_t* short_ = nullptr;
  std::int32_t* long_ = nullptr;
};

struct Picture {
  enum Kind { Text, Number } kind = Text;
  int width = 1;
  static Picture text(int n) { return {Text, n}; }
  static Picture number(int n) { return {Number, n}; }
};

// Attributes of entries and menus.
struct Attr {
  bool required = false;
  bool leftJustify = false;
  bool numberLock = false;   // a no-op on a terminal
  bool insert = false;       // starts in insert mode (otherwise overwrite)
  bool reverse = false;      // drawn in reverse video while selected
};

enum class Line { Single, Double };

// ---- Elements -------------------------------------------------------------------------------

// A constant text (UTF-8 in the source; code page 437 on the screen).
struct Text {
  Pos at;
  std::string text;
  int colour = kWindowColour;
};
// A box of line characters with its top-left corner at `at` (a frame, when it is the window's size).
struct Box {
  Pos at;
  Size size;
  Line line = Line::Single;
  int colour = kWindowColour;
};
// A horizontal separator across a box: tee, line, tee.
struct Separator {
  Pos at;
  int width;
  Line line = Line::Single;
  int colour = kWindowColour;
};
// A display string: a value belonging to the screen. One that shows a variable takes its value
// at OpenScreen::refreshDisplays; any other is set with OpenScreen::setDisplay.
struct Display {
  Pos at;
  int width;
  int colour = kWindowColour;
  Var var{};                // the variable shown, if any
  std::string_view name{};  // a constant; "" for none
};
// An entry field on a variable.
struct Entry {
  Pos at;
  Var var;
  Picture picture;
  std::string help;
  Attr attr;
  int colour = kWindowColour;
  int shown = 0;  // columns on the screen when narrower than the picture (the field scrolls)
};
// A control entry: no variable; reaching it completes it at once.
struct Control {
  Pos at;
  std::string_view name{};  // a constant; "" for none
};
struct Item {
  Pos at;
  std::string text;
  // What choosing the item does in a menu cycle (runMenu); an item without one ends the cycle.
  std::function<void()> action{};
  int colour = kWindowColour;
};
// A menu field: its variable receives the chosen item's text.
struct Menu {
  Pos at;
  Var var;
  std::vector<Item> items;
  std::string help;
  Attr attr;
  int colour = kWindowColour;  // the highlight bar's colour; items draw in their own
};
// A pause field: waits for one key.
struct Pause {
  Pos at;
  std::string_view name{};  // a constant; "" for none
};
// A point field: the highlight bar of a list, `width` columns over `rows` rows. Accept on it
// returns at every key; the procedure moves *index (1..rows) itself.
struct Point {
  Pos at;
  int width;
  int rows;
  int* index;
  int colour = kWindowColour;
  std::string_view name{};  // a constant; "" for none
};
// Draws the following `elements` elements `count` times, each time `rowStep` rows lower.
struct Repeat {
  int count;
  int rowStep = 1;
  int elements = 1;
};
// Recolours an area.
struct Paint {
  Pos at;
  Size size;
  int colour;
};

using Element = std::variant<Text, Box, Separator, Display, Entry, Control, Menu, Pause, Point, Repeat, Paint>;

struct ScreenDef {
  std::optional<Size> size;  // none: the whole screen
  std::optional<Pos> at;     // none: placed after the area last written (see placeWindow)
  int colour = 0x07;
  std::string help;          // "" for none
  std::vector<Element> elements;
};

// ---- The open screen ------------------------------------------------------------------------

class Window;  // the implementation's state of one open screen

// A display string written over again and again, such as the file field of a long run: holds
// where its value and its cells lie, so that each write is two plain copies. Valid while its
// window stays open and nothing else sets that display.
class DisplayWriter {
 public:
  // Writes `text` over the value from byte `from` on, within the value's length, and into
  // the cells on the screen.
  void write(std::size_t from, std::string_view text);

 private:
  friend class OpenScreen;
  char* value_ = nullptr;
  std::size_t length_ = 0;      // of the value
  rt::Cell* cells_ = nullptr;   // the cell of the value's first byte
  std::size_t visible_ = 0;     // how many of the value's bytes have a cell on the screen
  std::uint8_t attr_ = 0;
};

// Opens a screen on top of the stack; closing (or destruction) puts back what was under it.
class OpenScreen {
 public:
  explicit OpenScreen(const ScreenDef& def);
  ~OpenScreen();
  OpenScreen(const OpenScreen&) = delete;
  OpenScreen& operator=(const OpenScreen&) = delete;
  void close();

  // Show the variables' values in the fields (all, or fields first..last).
  void display();
  void display(int first, int last);
  // Copy the fields' contents into their variables.
  void update();
  void update(int first, int last);
  // The value of display string n (1-based, counted among the Display elements), or of the
  // first one with that name; no display string changes when there is none.
  void setDisplay(int n, std::string_view text);
  void setDisplay(std::string_view name, std::string_view text);
  // Sets every display string that shows a variable to the variable's value as it now stands.
  void refreshDisplays();
  // A writer for display string n, or the one with that name, as it now stands (set it to its
  // full length first).
  DisplayWriter displayWriter(int n);
  DisplayWriter displayWriter(std::string_view name);

  // The field cycle.
  void select(int field);       // the field the next accept edits
  void selectRelative(int k);   // the current field plus or minus k
  void selectAuto();            // start an automatic pass from the selected field
  bool autoPass() const;        // whether an automatic pass is running
  void accept();                // edit until a field completes or an alerted key comes
  int field() const;            // the field accept just completed
  int selected() const;         // the field the next accept will edit
  int keyCode() const;          // the key that ended accept (0 in an automatic pass)
  int choice() const;           // the item last chosen in a menu, from 1; 0 for none
  // The number of the first entry or menu on `var`, or of the first field declared with
  // `name`; 0 when there is none (an unbound var and "" find none). Repeated elements share
  // a name: the first is found.
  int fieldOn(const Var& var) const;
  int fieldNamed(std::string_view name) const;
  void alert(int key);          // at most 16 keys
  void alertClear();

  // The window's top-left screen position (after placement) and size.
  Pos origin() const;
  Size size() const;
  Window& window();

 private:
  std::unique_ptr<Window> window_;
};

// ---- Screen-wide operations -----------------------------------------------------------------

void show(int row, int col, std::string_view text);  // in the current colours
void blank();                                        // the whole screen
void blank(int row, int col, int rows, int cols);
void setColours(int fg, int bg);
void setColours();                                   // each screen's own colours again
// Up for a positive count, down for a negative one; 0 or beyond 25 either way scrolls one up.
void scroll(int row, int col, int rows, int cols, int count);
void setCursor(int row, int col);
void hideCursor();
void beep();
int ask();       // waits for one key (F1 shows help), returns its code
int keyboard();  // the code of a waiting key, 0 if none; the key stays waiting
// Edits one variable at a screen position outside any screen's fields; returns the key that
// completed it (Enter, Esc, ...).
int enter(int row, int col, Var var, Picture picture, int shown = 0);
// Draws the screen now (the screen layer also draws before every key it reads).
void refresh();
// Milliseconds on the terminal's monotonic clock (the script terminal's virtual one in tests):
// for measuring gaps, such as the type-ahead pause; it says nothing of the time of day.
std::int64_t clockMs();

// The text cut or padded to n, its blanks trimmed, placed after (n - len + 1) / 2 blanks.
std::string centred(std::string_view text, int n);

// Help: the file that help windows are read from, and the help window itself.
void nameHelpFile(std::string_view name);
void showHelp(std::string_view topic);

// How many screens are open (the tests check that every procedure closed its own).
int openScreens();
// Back to an empty stack and a blank screen, colours and alerts reset (for tests).
void resetScreens();

// ---- Ending the program ---------------------------------------------------------------------

// Ends the program from anywhere (the stop window's quit). The default handler restores the
// terminal and exits; tests install one that throws ProgramEnded.
struct ProgramEnded {};
[[noreturn]] void endProgram();
void setEndProgramHandler(std::function<void()> handler);  // must not return

}  // namespace scr

// The message box: one centred line in a framed window, any key closes it.
void MSG_BOX(std::string_view message);
// The message box for a line longer than MSG_BOX holds (up to 69 characters): the same box,
// wider; a second line, when given, goes under the first.
void MSG_BOX_WIDE(std::string_view message, std::string_view second = {});
// The wide box with as many lines as `lines` holds, one under the other, the box as tall as they
// need (with two lines, the box above); a line longer than the box is broken at the last "; "
// that fits, the "; " left out, and whatever is still too long is cut. Lines beyond what the screen holds
// are not shown.
void MSG_BOX_WIDE(const std::vector<std::string>& lines);
// The stop window: Esc, Ctrl-Esc or Ctrl-Q end the program; Enter or Ctrl-Enter return.
void STOP(std::string_view message);
