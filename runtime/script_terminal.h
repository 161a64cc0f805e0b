// The terminal of the tests: a queue of keys and pauses, a virtual clock and text pictures of the screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/terminal.h"

namespace rt {

class ScriptTerminal : public Terminal {
 public:
  using Snapshot = std::function<void(const ScriptTerminal&)>;

  // Building the script. Keys are program key codes; type() queues each character of a text.
  ScriptTerminal& keys(std::initializer_list<int> codes);
  ScriptTerminal& key(int code);
  ScriptTerminal& type(std::string_view text);
  // A gap before the next key, in virtual milliseconds.
  ScriptTerminal& pause(int ms);
  // Runs the callback when the program next asks for a key at this point of the script,
  // with the screen as presented then.
  ScriptTerminal& snapshot(Snapshot callback);
  // Stores the screen picture at this point of the script into *out.
  ScriptTerminal& capture(std::string* out);

  void present(const CellBuffer& cells, const Cursor& cursor) override;
  int readKey() override;  // throws ScriptEnded when no key is left
  int peekKey(int timeoutMs) override;
  void beep() override { ++beeps_; }
  // Keeps the screen as presented at the hand-over: what stays in view while a program runs.
  void suspend() override {
    ++suspends_;
    pictureAtHandOver_ = picture();
  }
  void resume() override { ++resumes_; }
  // Keeps the lines as handedOverText() and takes the script's next key.
  int keyWhileHandedOver(const std::vector<std::string>& lines) override;
  std::int64_t clockMs() override { return clock_; }

  // The screen as last presented: 25 lines of 80 characters (code page 437 shown as Unicode), '\n' between.
  std::string picture() const;
  std::string row(int row) const;  // one line, 1-based
  std::uint8_t attr(int row, int col) const { return cells_.at(row, col).attr; }
  std::uint8_t ch(int row, int col) const { return cells_.at(row, col).ch; }
  const CellBuffer& cells() const { return cells_; }
  const Cursor& cursor() const { return cursor_; }
  int beeps() const { return beeps_; }
  int presents() const { return presents_; }
  int suspends() const { return suspends_; }
  // Whether the terminal is handed over to a child now.
  bool handedOver() const { return suspends_ > resumes_; }
  // The screen as it was presented when the terminal was last handed over.
  const std::string& pictureAtHandOver() const { return pictureAtHandOver_; }
  // What was last written below a child's output, one line each, '\n' between.
  const std::string& handedOverText() const { return handedOverText_; }
  int keysRead() const { return keysRead_; }
  std::size_t keysLeft() const;
  void advanceClock(int ms) { clock_ += ms; }

 private:
  struct Event {
    enum Kind { Key, Pause, Snap } kind;
    int value = 0;
    Snapshot snap;
  };
  void runSnapshots();

  std::deque<Event> script_;
  CellBuffer cells_;
  Cursor cursor_;
  std::string handedOverText_;
  std::string pictureAtHandOver_;
  std::int64_t clock_ = 0;
  int beeps_ = 0, presents_ = 0, suspends_ = 0, resumes_ = 0, keysRead_ = 0;
};

}  // namespace rt
