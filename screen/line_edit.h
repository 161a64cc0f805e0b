// One entry being edited, as a value: each editing key maps one LineEdit to the next, without
// touching the screen, so the keys can be tested as a table and the field loop only draws,
// reads a key and acts on the outcome.
#pragma once

#include <string>

namespace scr {

struct LineEdit {
  std::string text;         // the picture's width, blank-padded
  int cursor = 0;           // 0 .. width; width stands just after the last position
  bool insert = false;      // insert mode, otherwise overwrite
  int shown = 1;            // screen columns; fewer than the width makes the field scroll
  int scroll = 0;           // the first position shown
  bool numbers = false;     // only "0"-"9", ".", "-", "e" and "E" are typed
  bool required = false;    // a blank value cannot be completed
  bool leftJustify = false; // completion moves the text to the left edge
  std::string original{};   // the text when the field was entered: Up and Esc restore it
  bool typed = false;       // changed since the field was entered or since Esc

  int width() const { return static_cast<int>(text.size()); }
  bool operator==(const LineEdit&) const = default;
};

// What a key did besides changing the value: the field loop beeps, completes or goes back.
enum class LineOutcome { Edited, Beep, Complete, Back };

struct LineStep {
  LineEdit edit;
  LineOutcome outcome = LineOutcome::Edited;
  bool operator==(const LineStep&) const = default;
};

// The value as its field is entered: the cursor at the start, the text kept as `original`,
// nothing typed, `shown` within 1 .. width and the scroll following the cursor.
LineEdit entering(LineEdit edit);

// The value after one key. Enter and Down complete (left-justified when asked), unless the
// field is required and blank (Beep); Up restores and goes back; Esc restores, and goes back
// only when nothing had been typed. A key that cannot act where the cursor stands, and any
// key that is not an editing key, leaves the value as it was with Beep. The scroll always
// follows the cursor.
LineStep apply(LineEdit edit, int key);

// The value as it completes: left-justified when the field asks for it. Used for Enter and
// Down and for an alerted key, which completes any field.
LineEdit completed(LineEdit edit);

// The text moved to the left edge, its width kept.
std::string leftJustified(const std::string& text);

// The columns an entry of `width` positions takes on the screen: `shown` when that is
// narrower (and positive), otherwise the whole width (at least 1).
int shownColumns(int width, int shown);

}  // namespace scr
