// Script terminal: keys and pauses from a queue, the clock moved only by the script.
#include "runtime/script_terminal.h"

#include "runtime/cp437.h"

namespace rt {

// Builder calls append events to script_ and return *this for chaining, while readKey() and
// peekKey() consume them from the front. Both run the callbacks waiting there first, so a callback
// sees the cells that the last present() copied. Pauses take no real time and are only added to
// clock_.
ScriptTerminal& ScriptTerminal::key(int code) {
  script_.push_back({Event::Key, code, {}});
  return *this;
}

ScriptTerminal& ScriptTerminal::keys(std::initializer_list<int> codes) {
  for (int c : codes) key(c);
  return *this;
}

ScriptTerminal& ScriptTerminal::type(std::string_view text) {
  // Going through unsigned char keeps codes above 127 positive.
  for (unsigned char c : text) key(c);
  return *this;
}

ScriptTerminal& ScriptTerminal::pause(int ms) {
  script_.push_back({Event::Pause, ms, {}});
  return *this;
}

ScriptTerminal& ScriptTerminal::snapshot(Snapshot callback) {
  script_.push_back({Event::Snap, 0, std::move(callback)});
  return *this;
}

ScriptTerminal& ScriptTerminal::capture(std::string* out) {
  return snapshot([out](const ScriptTerminal& t) { *out = t.picture(); });
}

void ScriptTerminal::present(const CellBuffer& cells, const Cursor& cursor) {
  cells_ = cells;
  cursor_ = cursor;
  ++presents_;
}

void ScriptTerminal::runSnapshots() {
  while (!script_.empty() && script_.front().kind == Event::Snap) {
    // The event leaves the queue before its callback runs, so a callback that leads back here does
    // not run twice.
    Snapshot s = std::move(script_.front().snap);
    script_.pop_front();
    s(*this);
  }
}

int ScriptTerminal::readKey() {
  for (;;) {
    runSnapshots();
    if (script_.empty()) throw ScriptEnded();
    Event& e = script_.front();
    if (e.kind == Event::Pause) {
      clock_ += e.value;
      script_.pop_front();
      continue;
    }
    int code = e.value;
    script_.pop_front();
    ++keysRead_;
    return code;
  }
}

int ScriptTerminal::peekKey(int timeoutMs) {
  int left = timeoutMs;
  for (;;) {
    runSnapshots();
    if (script_.empty()) {
      // An ended script passes the rest of the wait and gives 0, where readKey() throws.
      clock_ += left;
      return 0;
    }
    Event& e = script_.front();
    // The key stays queued and uncounted until readKey() takes it.
    if (e.kind == Event::Key) return e.value;
    // With 250 queued and 100 left, 150 stays for the next call. An equal pause is used up
    // instead, and a key right behind it is still returned.
    if (e.value > left) {
      e.value -= left;
      clock_ += left;
      return 0;
    }
    left -= e.value;
    clock_ += e.value;
    script_.pop_front();
  }
}

int ScriptTerminal::keyWhileHandedOver(const std::vector<std::string>& lines) {
  // Stored before readKey(), so a snapshot run there already sees the new text.
  handedOverText_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) handedOverText_ += (i > 0 ? "\n" : "") + lines[i];
  return readKey();
}

std::size_t ScriptTerminal::keysLeft() const {
  std::size_t n = 0;
  for (const Event& e : script_) n += e.kind == Event::Key;
  return n;
}

std::string ScriptTerminal::row(int r) const {
  std::string line;
  for (int c = 1; c <= kCols; ++c) line += cp437ToUtf8(cells_.at(r, c).ch);
  return line;
}

std::string ScriptTerminal::picture() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += row(r);
    if (r < kRows) out += '\n';
  }
  return out;
}

}  // namespace rt
