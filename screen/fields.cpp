// The field cycle: accept, the entry editor, menus, pauses and list bars.
#include <algorithm>
#include <cctype>

#include "runtime/cp437.h"
#include "screen/screen.h"
#include "screen/screen_impl.h"

namespace scr {

namespace detail {

void drawEntryText(Pos at, const std::string& buffer, int scroll, int shown, int attr) {
  std::string part = buffer.substr(std::min(static_cast<std::size_t>(std::max(scroll, 0)), buffer.size()));
  part.resize(static_cast<std::size_t>(std::max(shown, 0)), ' ');
  put(at.row, at.col, part, attr);
}

namespace {
bool numberCharacter(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E'; }
bool allBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
void leftJustify(std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos || a == 0) return;
  std::size_t n = s.size();
  s = s.substr(a);
  s.resize(n, ' ');
}
}  // namespace

EntryResult editText(const EntryEdit& e) {
  std::string& buf = *e.buffer;
  int& scroll = *e.scroll;
  const int width = static_cast<int>(buf.size());
  const int shown = std::clamp(e.shown, 1, std::max(width, 1));
  const std::string original = buf;
  int pos = 0;
  bool insert = e.insert;
  bool typed = false;
  auto beep = [] { rt::terminal().beep(); };
  auto typeChar = [&](int c) {
    if ((e.number && !numberCharacter(c)) || pos >= width) return beep();
    if (insert) {
      if (buf[static_cast<std::size_t>(width - 1)] != ' ') return beep();
      buf.insert(static_cast<std::size_t>(pos), 1, static_cast<char>(c));
      buf.pop_back();
    } else {
      buf[static_cast<std::size_t>(pos)] = static_cast<char>(c);
    }
    ++pos;
    typed = true;
  };
  auto finish = [&] {
    if (e.leftJustify) leftJustify(buf);
  };

  for (;;) {
    if (pos < scroll) scroll = pos;
    if (pos >= scroll + shown) scroll = pos - shown + 1;
    scroll = std::clamp(scroll, 0, std::max(0, width - shown));
    drawEntryText(e.at, buf, scroll, shown, e.attr);
    setCursor(e.at.row, e.at.col + pos - scroll);
    const int k = readKey(e.help);
    if (e.alerts && std::find(e.alerts->begin(), e.alerts->end(), k) != e.alerts->end()) {
      finish();
      return {k, EntryResult::Alerted};
    }
    const auto at = static_cast<std::size_t>(pos);
    switch (k) {
      case key::kEnter:
      case key::kDown:
        if (e.required && allBlank(buf)) {
          beep();
          break;
        }
        finish();
        return {k, EntryResult::Complete};
      case key::kUp:
        buf = original;
        return {k, EntryResult::Back};
      case key::kEsc:
        buf = original;
        if (!typed) return {k, EntryResult::Back};
        typed = false;
        pos = 0;
        break;
      case key::kLeft:
        if (pos == 0) beep(); else --pos;
        break;
      case key::kRight:
        if (pos >= width) beep(); else ++pos;
        break;
      case key::kHome:
        pos = pos != scroll ? scroll : 0;
        break;
      case key::kEnd: {
        std::size_t last = buf.find_last_not_of(' ');
        int target = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
        int lastVisible = scroll + shown - 1;
        if (shown < width && pos < lastVisible && target > lastVisible)
          pos = lastVisible;
        else
          pos = target;
        break;
      }
      case key::kBackspace:
        if (pos == 0) {
          beep();
          break;
        }
        buf.erase(at - 1, 1);
        buf.push_back(' ');
        --pos;
        typed = true;
        break;
      case key::kDel:
        if (pos >= width) {
          beep();
          break;
        }
        buf.erase(at, 1);
        buf.push_back(' ');
        typed = true;
        break;
      case key::kIns:
        insert = !insert;
        break;
      case key::kTab:
        if (pos >= width) beep(); else pos = std::min(width, (pos / 8 + 1) * 8);
        break;
      case key::kShiftTab:
        if (pos == 0) beep(); else pos = (pos - 1) / 8 * 8;
        break;
      case key::kCtrlBackslash: {
        if (pos >= width) {
          beep();
          break;
        }
        unsigned char c = static_cast<unsigned char>(buf[at]);
        if (std::isupper(c)) buf[at] = static_cast<char>(std::tolower(c));
        else if (std::islower(c)) buf[at] = static_cast<char>(std::toupper(c));
        ++pos;
        typed = true;
        break;
      }
      case key::kCtrlLeft: {
        if (pos == 0) {
          beep();
          break;
        }
        int i = pos;
        while (i > 0 && buf[static_cast<std::size_t>(i - 1)] == ' ') --i;
        while (i > 0 && buf[static_cast<std::size_t>(i - 1)] != ' ') --i;
        pos = i;
        break;
      }
      case key::kCtrlRight: {
        int i = pos;
        while (i < width && buf[static_cast<std::size_t>(i)] != ' ') ++i;
        while (i < width && buf[static_cast<std::size_t>(i)] == ' ') ++i;
        if (i >= width) beep(); else pos = i;
        break;
      }
      case key::kCtrlHome:
        buf.assign(static_cast<std::size_t>(width), ' ');
        pos = 0;
        typed = true;
        break;
      case key::kCtrlEnd:
        if (pos < width) {
          buf.replace(at, buf.size() - at, buf.size() - at, ' ');
          typed = true;
        }
        break;
      case key::kPadStar:
        if (pos >= width || buf.back() != ' ') {
          beep();
          break;
        }
        buf.insert(at, 1, ' ');
        buf.pop_back();
        typed = true;
        break;
      case key::kPadPlus: typeChar('+'); break;
      case key::kPadMinus: typeChar('-'); break;
      case key::kShiftSpace: typeChar(' '); break;
      default:
        if (key::isCharacter(k)) typeChar(k); else beep();
        break;
    }
  }
}

}  // namespace detail

namespace {

int fieldShown(const Entry& e) {
  int w = std::max(e.picture.width, 1);
  return e.shown > 0 && e.shown < w ? e.shown : w;
}

// The neighbouring item in a direction on the screen: -1 for none.
int neighbour(const Menu& m, int bar, int key) {
  const Pos cur = m.items[static_cast<std::size_t>(bar)].at;
  int best = -1;
  auto better = [&](const Pos& p, const Pos& b) {
    if (key == key::kUp || key == key::kDown) {
      if (p.row != b.row) return key == key::kUp ? p.row > b.row : p.row < b.row;
      return std::abs(p.col - cur.col) < std::abs(b.col - cur.col);
    }
    return key == key::kLeft ? p.col > b.col : p.col < b.col;
  };
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    const Pos p = m.items[i].at;
    bool candidate = false;
    switch (key) {
      case key::kUp: candidate = p.row < cur.row; break;
      case key::kDown: candidate = p.row > cur.row; break;
      case key::kLeft: candidate = p.row == cur.row && p.col < cur.col; break;
      case key::kRight: candidate = p.row == cur.row && p.col > cur.col; break;
      default: break;
    }
    if (candidate && (best < 0 || better(p, m.items[static_cast<std::size_t>(best)].at))) best = static_cast<int>(i);
  }
  return best;
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

Window::Step Window::editEntry(int f) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  const Entry& en = std::get<Entry>(def.elements[fs.element]);
  const rt::Cursor savedCursor = detail::cursor();
  detail::EntryEdit edit{
      .at = screenPos(en.at),
      .buffer = &fs.buffer,
      .scroll = &fs.scroll,
      .shown = fieldShown(en),
      .number = en.picture.kind == Picture::Number || en.var.isNumber(),
      .insert = en.attr.insert,
      .required = en.attr.required,
      .leftJustify = en.attr.leftJustify,
      .attr = en.attr.reverse ? reversed(colourOf(en.colour)) : colourOf(en.colour),
      .help = en.help.empty() ? def.help : en.help,
      .alerts = &alerts,
  };
  // Number lock has no meaning on a terminal: the attribute is accepted and ignored.
  detail::EntryResult r = detail::editText(edit);
  detail::cursor() = savedCursor;
  drawField(f, false);
  const Pos p = screenPos(en.at);
  detail::noteWritten(p.row, p.col + fieldShown(en) - 1);
  key = r.key;
  if (r.kind == detail::EntryResult::Back) return Step::Back;
  storeField(f);
  completed = f;
  selected = f + 1;
  return Step::Forward;
}

Window::Step Window::editMenu(int f) {
  FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
  const Menu& m = std::get<Menu>(def.elements[fs.element]);
  const std::string help = m.help.empty() ? def.help : m.help;
  const int count = static_cast<int>(m.items.size());
  auto leave = [&](int k, Step step) {
    key = k;
    choice = 0;
    drawField(f, false);
    if (step == Step::Forward) {
      completed = f;
      selected = f + 1;
    }
    return step;
  };
  auto choose = [&](int k) {
    if (m.var.bound()) m.var.set(rt::utf8ToCp437(m.items[static_cast<std::size_t>(fs.bar)].text));
    key = k;
    choice = fs.bar + 1;
    completed = f;
    selected = f + 1;
    drawField(f, false);
    const Pos p = screenPos(m.items[static_cast<std::size_t>(fs.bar)].at);
    detail::noteWritten(p.row, p.col + static_cast<int>(m.items[static_cast<std::size_t>(fs.bar)].text.size()) - 1);
    return Step::Forward;
  };
  if (count == 0) {
    key = detail::readKey(help);
    return leave(key, Step::Forward);
  }
  menuStartBar(f);
  for (;;) {
    fs.bar = std::clamp(fs.bar, 0, count - 1);
    drawField(f, true);
    const int k = detail::readKey(help);
    if (alerted(k)) return leave(k, Step::Forward);
    switch (k) {
      case key::kEnter: return choose(k);
      case key::kEsc: return leave(k, Step::Back);
      case key::kUp:
      case key::kDown:
      case key::kLeft:
      case key::kRight: {
        int n = neighbour(m, fs.bar, k);
        if (n >= 0) {
          fs.bar = n;
        } else if (k == key::kUp) {
          return leave(k, Step::Back);
        } else if (k == key::kDown) {
          if (m.attr.required) return choose(k);
          return leave(k, Step::Forward);
        } else {
          rt::terminal().beep();
        }
        break;
      }
      case key::kHome: fs.bar = 0; break;
      case key::kEnd: fs.bar = count - 1; break;
      case key::kTab:
        if (fs.bar + 1 < count) fs.bar++;
        else if (m.attr.required) fs.bar = 0;
        else return leave(k, Step::Forward);
        break;
      case key::kShiftTab:
        if (fs.bar > 0) fs.bar--;
        else if (m.attr.required) fs.bar = count - 1;
        else return leave(k, Step::Back);
        break;
      default: {
        if (!key::isCharacter(k)) {
          rt::terminal().beep();
          break;
        }
        int found = -1;
        for (int i = 1; i <= count && found < 0; ++i) {
          int j = (fs.bar + i) % count;
          std::string t = rt::utf8ToCp437(m.items[static_cast<std::size_t>(j)].text);
          std::size_t a = t.find_first_not_of(' ');
          if (a != std::string::npos && upper(static_cast<unsigned char>(t[a])) == upper(k)) found = j;
        }
        if (found < 0) rt::terminal().beep(); else fs.bar = found;
        break;
      }
    }
  }
}

void Window::accept() {
  const int n = fieldCount();
  if (n == 0) {
    key = detail::readKey(def.help);
    completed = 0;
    return;
  }
  for (;;) {
    if (selected < 1 || selected > n) {
      selected = 1;
      autoPass = false;
    }
    const int f = selected;
    FieldState& fs = fields[static_cast<std::size_t>(f - 1)];
    const Element& e = def.elements[fs.element];

    if (std::holds_alternative<Control>(e)) {
      // Reached from either side: completes at once with the key that led here.
      if (autoPass) key = 0;
      completed = f;
      selected = f + 1;
      return;
    }

    if (autoPass) {
      if (const Entry* en = std::get_if<Entry>(&e)) {
        if (!(en->attr.required && fs.buffer.find_first_not_of(' ') == std::string::npos)) {
          if (en->attr.leftJustify) {
            std::size_t a = fs.buffer.find_first_not_of(' ');
            if (a != std::string::npos && a > 0) {
              std::size_t w = fs.buffer.size();
              fs.buffer = fs.buffer.substr(a);
              fs.buffer.resize(w, ' ');
              drawField(f, false);
            }
          }
          storeField(f);
          key = 0;
          completed = f;
          selected = f + 1;
          return;
        }
        autoPass = false;  // a blank required entry needs the user
      } else if (const Menu* m = std::get_if<Menu>(&e)) {
        key = 0;
        completed = f;
        selected = f + 1;
        if (m->items.empty()) {
          choice = 0;
          return;
        }
        fs.bar = std::clamp(fs.bar, 0, static_cast<int>(m->items.size()) - 1);
        if (m->var.bound()) m->var.set(rt::utf8ToCp437(m->items[static_cast<std::size_t>(fs.bar)].text));
        choice = fs.bar + 1;
        drawField(f, false);
        return;
      } else {
        autoPass = false;  // pauses and list bars wait for a key
      }
    }

    Step step = Step::Forward;
    if (std::holds_alternative<Entry>(e)) {
      step = editEntry(f);
    } else if (std::holds_alternative<Menu>(e)) {
      step = editMenu(f);
    } else if (std::holds_alternative<Pause>(e)) {
      key = detail::readKey(def.help);
      completed = f;
      selected = f + 1;
    } else if (const Point* pt = std::get_if<Point>(&e)) {
      // The bar is laid over the row while the key is awaited, then taken off again.
      std::vector<std::uint8_t> saved;
      Pos p{0, 0};
      if (pt->index && *pt->index >= 1 && *pt->index <= pt->rows) {
        p = screenPos({pt->at.row + *pt->index - 1, pt->at.col});
        for (int c = 0; c < pt->width; ++c)
          saved.push_back(rt::CellBuffer::inside(p.row, p.col + c) ? detail::cells().at(p.row, p.col + c).attr : 0);
        drawField(f, true);
      }
      key = detail::readKey(def.help);
      for (int c = 0; c < static_cast<int>(saved.size()); ++c)
        if (rt::CellBuffer::inside(p.row, p.col + c)) detail::cells().at(p.row, p.col + c).attr = saved[static_cast<std::size_t>(c)];
      completed = f;
      selected = f + 1;
    }
    if (step == Step::Forward) return;
    if (f > 1) selected = f - 1;
  }
}

// ---- enter --------------------------------------------------------------------------------------

int enter(int row, int col, Var var, Picture picture, int shown) {
  const int width = std::max(picture.width, 1);
  std::string buf = detail::entryText(var);
  buf.resize(static_cast<std::size_t>(width), ' ');
  int scrollPos = 0;
  const int cols = shown > 0 && shown < width ? shown : width;
  Window* w = detail::top();
  const int attr = detail::currentColour();
  const rt::Cursor savedCursor = detail::cursor();
  detail::EntryEdit edit{
      .at = {row, col},
      .buffer = &buf,
      .scroll = &scrollPos,
      .shown = cols,
      .number = picture.kind == Picture::Number || var.isNumber(),
      .insert = false,
      .required = false,
      .leftJustify = false,
      .attr = attr,
      .help = w ? w->def.help : std::string(),
      .alerts = nullptr,
  };
  detail::EntryResult r = detail::editText(edit);
  if (r.kind != detail::EntryResult::Back && var.bound()) var.set(buf);
  detail::cursor() = savedCursor;
  detail::drawEntryText({row, col}, buf, 0, cols, attr);
  detail::noteWritten(row, col + cols - 1);
  return r.key;
}

}  // namespace scr
