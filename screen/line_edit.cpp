// The editing keys of an entry, each a pure function from one LineEdit to the next.
#include "screen/line_edit.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "runtime/keys.h"

namespace scr {

namespace {

std::size_t at(int position) { return static_cast<std::size_t>(position); }
bool allBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
bool numberCharacter(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E'; }
bool atEnd(const LineEdit& e) { return e.cursor >= e.width(); }

LineStep edited(LineEdit e) { return {std::move(e), LineOutcome::Edited}; }
// A key that cannot act: the value stays as it was.
LineStep refused(LineEdit e) { return {std::move(e), LineOutcome::Beep}; }
LineStep changed(LineEdit e) {
  e.typed = true;
  return edited(std::move(e));
}

// The scroll that keeps the cursor within the shown columns, never past the last full view.
LineEdit followCursor(LineEdit e) {
  if (e.cursor < e.scroll) e.scroll = e.cursor;
  if (e.cursor >= e.scroll + e.shown) e.scroll = e.cursor - e.shown + 1;
  e.scroll = std::clamp(e.scroll, 0, std::max(0, e.width() - e.shown));
  return e;
}

LineStep type(LineEdit e, int c) {
  if ((e.numbers && !numberCharacter(c)) || atEnd(e)) return refused(std::move(e));
  if (e.insert) {
    // Inserting pushes the last position out, which must be blank.
    if (e.text.back() != ' ') return refused(std::move(e));
    e.text.insert(at(e.cursor), 1, static_cast<char>(c));
    e.text.pop_back();
  } else {
    e.text[at(e.cursor)] = static_cast<char>(c);
  }
  ++e.cursor;
  return changed(std::move(e));
}

LineStep complete(LineEdit e) {
  if (e.required && allBlank(e.text)) return refused(std::move(e));
  return {completed(std::move(e)), LineOutcome::Complete};
}

LineStep up(LineEdit e) {
  e.text = e.original;
  return {std::move(e), LineOutcome::Back};
}

// The first Esc after typing undoes it and stays; an Esc with nothing typed goes back.
LineStep esc(LineEdit e) {
  e.text = e.original;
  if (!e.typed) return {std::move(e), LineOutcome::Back};
  e.typed = false;
  e.cursor = 0;
  return edited(std::move(e));
}

LineStep left(LineEdit e) {
  if (e.cursor == 0) return refused(std::move(e));
  --e.cursor;
  return edited(std::move(e));
}

LineStep right(LineEdit e) {
  if (atEnd(e)) return refused(std::move(e));
  ++e.cursor;
  return edited(std::move(e));
}

// To the first shown position; from there to the start of the field.
LineStep home(LineEdit e) {
  e.cursor = e.cursor != e.scroll ? e.scroll : 0;
  return edited(std::move(e));
}

// After the last non-blank character; in a scrolling field first to the last shown position.
LineStep end(LineEdit e) {
  const std::size_t last = e.text.find_last_not_of(' ');
  const int target = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  const int lastShown = e.scroll + e.shown - 1;
  const bool scrolls = e.shown < e.width();
  e.cursor = scrolls && e.cursor < lastShown && target > lastShown ? lastShown : target;
  return edited(std::move(e));
}

LineStep backspace(LineEdit e) {
  if (e.cursor == 0) return refused(std::move(e));
  e.text.erase(at(e.cursor - 1), 1);
  e.text.push_back(' ');
  --e.cursor;
  return changed(std::move(e));
}

LineStep del(LineEdit e) {
  if (atEnd(e)) return refused(std::move(e));
  e.text.erase(at(e.cursor), 1);
  e.text.push_back(' ');
  return changed(std::move(e));
}

LineStep ins(LineEdit e) {
  e.insert = !e.insert;
  return edited(std::move(e));
}

LineStep tab(LineEdit e) {
  if (atEnd(e)) return refused(std::move(e));
  e.cursor = std::min(e.width(), (e.cursor / 8 + 1) * 8);
  return edited(std::move(e));
}

LineStep shiftTab(LineEdit e) {
  if (e.cursor == 0) return refused(std::move(e));
  e.cursor = (e.cursor - 1) / 8 * 8;
  return edited(std::move(e));
}

LineStep switchCase(LineEdit e) {
  if (atEnd(e)) return refused(std::move(e));
  char& ch = e.text[at(e.cursor)];
  const auto c = static_cast<unsigned char>(ch);
  if (std::isupper(c)) ch = static_cast<char>(std::tolower(c));
  else if (std::islower(c)) ch = static_cast<char>(std::toupper(c));
  ++e.cursor;
  return changed(std::move(e));
}

bool blankAt(const LineEdit& e, int i) { return e.text[at(i)] == ' '; }

// To the start of the word before the cursor.
LineStep previousWord(LineEdit e) {
  if (e.cursor == 0) return refused(std::move(e));
  int i = e.cursor;
  while (i > 0 && blankAt(e, i - 1)) --i;
  while (i > 0 && !blankAt(e, i - 1)) --i;
  e.cursor = i;
  return edited(std::move(e));
}

// To the start of the next word; a beep when no word follows.
LineStep nextWord(LineEdit e) {
  int i = e.cursor;
  while (i < e.width() && !blankAt(e, i)) ++i;
  while (i < e.width() && blankAt(e, i)) ++i;
  if (i >= e.width()) return refused(std::move(e));
  e.cursor = i;
  return edited(std::move(e));
}

LineStep clearField(LineEdit e) {
  e.text.assign(e.text.size(), ' ');
  e.cursor = 0;
  return changed(std::move(e));
}

// At the end there is nothing to clear: no change and no beep.
LineStep clearToEnd(LineEdit e) {
  if (atEnd(e)) return edited(std::move(e));
  std::fill(e.text.begin() + e.cursor, e.text.end(), ' ');
  return changed(std::move(e));
}

LineStep insertBlank(LineEdit e) {
  if (atEnd(e) || e.text.back() != ' ') return refused(std::move(e));
  e.text.insert(at(e.cursor), 1, ' ');
  e.text.pop_back();
  return changed(std::move(e));
}

struct KeyAction {
  int key;
  LineStep (*act)(LineEdit);
};

constexpr KeyAction kEditingKeys[] = {
    {key::kEnter, complete},
    {key::kDown, complete},
    {key::kUp, up},
    {key::kEsc, esc},
    {key::kLeft, left},
    {key::kRight, right},
    {key::kHome, home},
    {key::kEnd, end},
    {key::kBackspace, backspace},
    {key::kDel, del},
    {key::kIns, ins},
    {key::kTab, tab},
    {key::kShiftTab, shiftTab},
    {key::kCtrlBackslash, switchCase},
    {key::kCtrlLeft, previousWord},
    {key::kCtrlRight, nextWord},
    {key::kCtrlHome, clearField},
    {key::kCtrlEnd, clearToEnd},
    {key::kPadStar, insertBlank},
    {key::kPadPlus, [](LineEdit e) { return type(std::move(e), '+'); }},
    {key::kPadMinus, [](LineEdit e) { return type(std::move(e), '-'); }},
    {key::kShiftSpace, [](LineEdit e) { return type(std::move(e), ' '); }},
};

LineStep dispatch(LineEdit e, int code) {
  for (const KeyAction& k : kEditingKeys)
    if (k.key == code) return k.act(std::move(e));
  if (key::isCharacter(code)) return type(std::move(e), code);
  return refused(std::move(e));
}

}  // namespace

LineEdit entering(LineEdit e) {
  e.original = e.text;
  e.typed = false;
  e.cursor = 0;
  e.shown = std::clamp(e.shown, 1, std::max(e.width(), 1));
  return followCursor(std::move(e));
}

LineStep apply(LineEdit e, int code) {
  LineStep step = dispatch(std::move(e), code);
  step.edit = followCursor(std::move(step.edit));
  return step;
}

LineEdit completed(LineEdit e) {
  if (e.leftJustify) e.text = leftJustified(e.text);
  return e;
}

std::string leftJustified(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return text;
  std::string moved = text.substr(first);
  moved.resize(text.size(), ' ');
  return moved;
}

int shownColumns(int width, int shown) {
  const int w = std::max(width, 1);
  return shown > 0 && shown < w ? shown : w;
}

}  // namespace scr
