// Terminal bytes to the program's key codes (runtime/keys.h): a pure, table-driven state machine.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace rt {

// Feed it the bytes the terminal sends, in pieces of any size; take the keys out in order.
// It understands legacy control bytes, ESC-prefixed Alt keys, SS3 keys, CSI cursor and
// function keys with xterm modifiers, xterm's modifyOtherKeys (CSI 27;m;k ~), the CSI-u form
// (CSI k;m u) and UTF-8 text. Key releases, terminal replies and sequences it does not know are
// swallowed whole; nothing unknown ever comes out as Esc.
//
// A lone ESC cannot be told from the start of a sequence until the terminal has been quiet for
// a moment: the caller waits about 30 ms while waiting() is true and then calls timeout().
class KeyDecoder {
 public:
  void feed(std::uint8_t byte);
  void feed(std::string_view bytes);
  // The input has been quiet for the ESC gap: an open ESC becomes Esc (ESC O and ESC P, ESC X
  // with nothing after them become Alt-O, Alt-P, Alt-X), any other open sequence is dropped.
  // Leaves waiting() false.
  void timeout();
  // True while a sequence is open and more bytes (or timeout()) are needed to finish it.
  bool waiting() const { return state_ != State::Ground; }
  // Drops an open sequence and every key not yet taken (after the terminal was handed away).
  void reset();

  bool hasKey() const { return !keys_.empty(); }
  // The next key without taking it, or 0 when none is decoded.
  int peekKey() const { return keys_.empty() ? 0 : keys_.front(); }
  // Takes the next key; 0 when none is decoded.
  int takeKey();

  // Every key of a whole byte string, as if the terminal went quiet after it.
  static std::vector<int> decode(std::string_view bytes);

 private:
  enum class State { Ground, Esc, Csi, CsiBracket, Ss3, String, StringEsc, Utf8 };

  void ground(std::uint8_t b);
  void afterEsc(std::uint8_t b);
  void inCsi(std::uint8_t b);
  void inSs3(std::uint8_t b);
  void inString(std::uint8_t b);
  void startUtf8(char32_t bits, int continuationBytes, char32_t smallest);
  void inUtf8(std::uint8_t b);
  void dispatchCsi(std::uint8_t final);
  void emit(int key);
  void emitCodePoint(char32_t cp);

  static constexpr std::size_t kMaxParams = 32;

  State state_ = State::Ground;
  std::deque<int> keys_;
  // The open CSI or SS3 sequence.
  char params_[kMaxParams] = {};
  std::size_t paramLen_ = 0;
  bool overflow_ = false;
  bool intermediate_ = false;
  // The open control string (DCS, OSC, APC, PM, SOS): its introducer and whether any body came.
  std::uint8_t stringIntro_ = 0;
  bool stringBody_ = false;
  // The open UTF-8 character.
  char32_t utf8_ = 0;
  int utf8Left_ = 0;
  char32_t utf8Min_ = 0;
};

}  // namespace rt
