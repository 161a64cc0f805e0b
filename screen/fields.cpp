// The field cycle: accept, the entry editor, menus, pauses and list bars.
#include <algorithm>

#include "runtime/cp437.h"
#include "screen/line_edit.h"
#include "screen/menu_bar.h"
#include "screen/overloaded.h"
#include "screen/screen.h"
#include "screen/screen_impl.h"

namespace scr {

namespace detail {

void drawEntryText(Pos at, const std::string& buffer, int scroll, int shown, int attr) {
  std::string part = buffer.substr(std::min(static_cast<std::size_t>(std::max(scroll, 0)), buffer.size()));
  part.resize(static_cast<std::size_t>(std::max(shown, 0)), ' ');
  put(at.row, at.col, part, attr);
}

EntryResult editText(LineEdit line, const EntryPlace& place) {
  line = entering(std::move(line));
  for (;;) {
    drawEntryText(place.at, line.text, line.scroll, line.shown, place.attr);
    setCursor(place.at.row, place.at.col + line.cursor - line.scroll);
    const int k = readKey(place.help);
    if (place.alerts && std::find(place.alerts->begin(), place.alerts->end(), k) != place.alerts->end())
      return {completed(std::move(line)), k, EntryResult::Alerted};
    LineStep step = apply(std::move(line), k);
    line = std::move(step.edit);
    switch (step.outcome) {
      case LineOutcome::Edited: break;
      case LineOutcome::Beep: rt::terminal().beep(); break;
      case LineOutcome::Complete: return {std::move(line), k, EntryResult::Complete};
      case LineOutcome::Back: return {std::move(line), k, EntryResult::Back};
    }
  }
}

}  // namespace detail

namespace {
bool allBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
}  // namespace

// ---- Entries ------------------------------------------------------------------------------------

Window::Step Window::completeField(int f) {
  completed = f;
  selected = f + 1;
  return Step::Forward;
}

// Reached from either side: completes at once with the key that led here.
Window::Step Window::reachControl(int f) {
  if (autoPass) key = 0;
  return completeField(f);
}

// The automatic pass completes an entry with key code 0; a blank required one ends the pass
// and waits for the user.
Window::Step Window::passEntry(int f, const Entry& en) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  if (en.attr.required && allBlank(fs.buffer)) {
    autoPass = false;
    return editEntry(f, en);
  }
  if (en.attr.leftJustify) {
    std::string moved = leftJustified(fs.buffer);
    if (moved != fs.buffer) {
      fs.buffer = std::move(moved);
      drawField(f, false);
    }
  }
  storeField(f);
  key = 0;
  return completeField(f);
}

Window::Step Window::editEntry(int f, const Entry& en) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  const rt::Cursor savedCursor = detail::cursor();
  // Number lock has no meaning on a terminal: the attribute is accepted and ignored.
  const detail::EntryResult r = detail::editText(
      {.text = fs.buffer,
       .insert = en.attr.insert,
       .shown = entryShown(en),
       .scroll = fs.scroll,
       .numbers = takesNumbers(en.var, en.picture),
       .required = en.attr.required,
       .leftJustify = en.attr.leftJustify},
      {.at = screenPos(en.at),
       .attr = en.attr.reverse ? reversed(colourOf(en.colour)) : colourOf(en.colour),
       .help = en.help.empty() ? def.help : en.help,
       .alerts = &alerts});
  fs.buffer = r.line.text;
  fs.scroll = r.line.scroll;
  detail::cursor() = savedCursor;
  drawField(f, false);
  const Pos p = screenPos(en.at);
  detail::noteWritten(p.row, p.col + entryShown(en) - 1);
  key = r.key;
  if (r.kind == detail::EntryResult::Back) return Step::Back;
  storeField(f);
  return completeField(f);
}

// ---- Menus --------------------------------------------------------------------------------------

// The item under the bar into the menu's variable and the choice number.
void Window::takeItem(int f, const Menu& m) {
  const FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  if (m.var.bound()) m.var.set(rt::utf8ToCp437(m.items[static_cast<std::size_t>(fs.bar)].text));
  choice = fs.bar + 1;
}

// The automatic pass chooses the highlighted item.
Window::Step Window::passMenu(int f, const Menu& m) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  key = 0;
  completeField(f);
  if (m.items.empty()) {
    choice = 0;
    return Step::Forward;
  }
  fs.bar = std::clamp(fs.bar, 0, static_cast<int>(m.items.size()) - 1);
  takeItem(f, m);
  drawField(f, false);
  return Step::Forward;
}

Window::Step Window::leaveMenu(int f, int code, Step step) {
  key = code;
  choice = 0;
  drawField(f, false);
  if (step == Step::Forward) completeField(f);
  return step;
}

Window::Step Window::chooseItem(int f, const Menu& m, int code) {
  const FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  takeItem(f, m);
  key = code;
  completeField(f);
  drawField(f, false);
  const Item& item = m.items[static_cast<std::size_t>(fs.bar)];
  const Pos p = screenPos(item.at);
  detail::noteWritten(p.row, p.col + static_cast<int>(item.text.size()) - 1);
  return Step::Forward;
}

Window::Step Window::editMenu(int f, const Menu& m) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  const std::string help = m.help.empty() ? def.help : m.help;
  if (m.items.empty()) return leaveMenu(f, detail::readKey(help), Step::Forward);
  menuStartBar(f);
  MenuBar bar = menuBar(m, fs.bar);
  for (;;) {
    fs.bar = bar.bar;
    drawField(f, true);
    const int k = detail::readKey(help);
    if (alerted(k)) return leaveMenu(f, k, Step::Forward);
    const MenuStep step = press(bar, k);
    bar.bar = step.bar;
    switch (step.outcome) {
      case MenuOutcome::Moved: break;
      case MenuOutcome::Beep: rt::terminal().beep(); break;
      case MenuOutcome::Chosen: return chooseItem(f, m, k);
      case MenuOutcome::LeftForward: return leaveMenu(f, k, Step::Forward);
      case MenuOutcome::LeftBack: return leaveMenu(f, k, Step::Back);
    }
  }
}

// ---- Pauses and list bars -----------------------------------------------------------------------

Window::Step Window::waitPause(int f) {
  autoPass = false;  // a pause waits for its key
  key = detail::readKey(def.help);
  return completeField(f);
}

// The bar is laid over the index's row while the key is awaited, then taken off again.
Window::Step Window::waitOnBar(int f, const Point& pt) {
  autoPass = false;  // a list bar waits for its key
  std::vector<std::uint8_t> saved;
  Pos p{0, 0};
  if (pt.index && *pt.index >= 1 && *pt.index <= pt.rows) {
    p = screenPos({pt.at.row + *pt.index - 1, pt.at.col});
    for (int c = 0; c < pt.width; ++c)
      saved.push_back(rt::CellBuffer::inside(p.row, p.col + c) ? detail::cells().at(p.row, p.col + c).attr : 0);
    drawField(f, true);
  }
  key = detail::readKey(def.help);
  for (int c = 0; c < static_cast<int>(saved.size()); ++c)
    if (rt::CellBuffer::inside(p.row, p.col + c)) detail::cells().at(p.row, p.col + c).attr = saved[static_cast<std::size_t>(c)];
  return completeField(f);
}

// ---- The field cycle ----------------------------------------------------------------------------

// A screen without fields: accept waits for one key.
void Window::waitWithoutFields() {
  key = detail::readKey(def.help);
  completed = 0;
}

// The selected field; past either end the cycle starts again at field 1 and a pass ends.
int Window::fieldToEdit() {
  if (selected < 1 || selected > fieldCount()) {
    selected = 1;
    autoPass = false;
  }
  return selected;
}

// One field's turn: edited by the user, or completed by the automatic pass.
Window::Step Window::runField(int f) {
  return std::visit(overloaded{
                        [&](const Control&) { return reachControl(f); },
                        [&](const Entry& en) { return autoPass ? passEntry(f, en) : editEntry(f, en); },
                        [&](const Menu& m) { return autoPass ? passMenu(f, m) : editMenu(f, m); },
                        [&](const Pause&) { return waitPause(f); },
                        [&](const Point& pt) { return waitOnBar(f, pt); },
                        [](const auto&) { return Step::Forward; },  // not a field
                    },
                    elementOf(f));
}

void Window::accept() {
  if (fieldCount() == 0) return waitWithoutFields();
  for (;;) {
    const int f = fieldToEdit();
    if (runField(f) == Step::Forward) return;
    // Moving back to an ordinary field does not return: it is edited next.
    if (f > 1) selected = f - 1;
  }
}

// ---- enter --------------------------------------------------------------------------------------

int enter(int row, int col, Var var, Picture picture, int shown) {
  const int width = std::max(picture.width, 1);
  std::string text = detail::entryText(var);
  text.resize(static_cast<std::size_t>(width), ' ');
  const int cols = shownColumns(width, shown);
  Window* w = detail::top();
  const int attr = detail::currentColour();
  const rt::Cursor savedCursor = detail::cursor();
  const detail::EntryResult r = detail::editText({.text = text, .shown = cols, .numbers = takesNumbers(var, picture)},
                                                 {.at = {row, col}, .attr = attr, .help = w ? w->def.help : std::string()});
  if (r.kind != detail::EntryResult::Back && var.bound()) var.set(r.line.text);
  detail::cursor() = savedCursor;
  detail::drawEntryText({row, col}, r.line.text, 0, cols, attr);
  detail::noteWritten(row, col + cols - 1);
  return r.key;
}

}  // namespace scr
