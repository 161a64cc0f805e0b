// Key decoder: a byte-at-a-time state machine; what each sequence means lives in the tables below.
#include "runtime/key_decoder.h"

#include <cstddef>
#include <optional>

#include "runtime/cp437.h"
#include "runtime/keys.h"

namespace rt {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;

// Modifier bits of xterm and CSI-u reports (the reported value minus 1). Meta counts as Alt;
// Super, Hyper, Caps Lock and Num Lock do not change the key.
struct Mods {
  bool shift = false, alt = false, ctrl = false;
  bool any() const { return shift || alt || ctrl; }
};

Mods modsFrom(long reported) {
  Mods m;
  if (reported < 1) return m;
  long bits = reported - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & (2 | 32)) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// What a named key becomes with a modifier held, where the program has a code for it.
// 0 means "no such code": the key stays as it is.
struct Modified {
  int base, shift, ctrl, alt;
};
constexpr Modified kModified[] = {
    {key::kHome, 0, key::kCtrlHome, 0},
    {key::kEnd, 0, key::kCtrlEnd, 0},
    {key::kPgUp, 0, key::kCtrlPgUp, 0},
    {key::kPgDn, 0, key::kCtrlPgDn, 0},
    {key::kLeft, 0, key::kCtrlLeft, 0},
    {key::kRight, 0, key::kCtrlRight, 0},
    {key::kTab, key::kShiftTab, 0, 0},
    {key::kShiftTab, 0, 0, 0},
    // Alt-Enter stands in for Ctrl-Enter: many terminals cannot report Ctrl-Enter at all.
    {key::kEnter, key::kShiftEnter, key::kCtrlEnter, key::kCtrlEnter},
    {key::kEsc, key::kShiftEsc, key::kCtrlEsc, 0},
    {key::kBackspace, key::kShiftBackspace, 0, 0},
};

bool isFunctionKey(int k) { return k >= key::f(1) && k <= key::f(12); }

// Ctrl first, then Alt, then Shift: the first held modifier that gives a different code wins.
int withMods(int k, Mods m) {
  if (!m.any()) return k;
  if (isFunctionKey(k)) {
    int n = k - key::f(1) + 1;
    if (m.ctrl) return key::ctrlF(n);
    if (m.alt) return key::altF(n);
    return key::shiftF(n);
  }
  for (const Modified& row : kModified) {
    if (row.base != k) continue;
    if (m.ctrl && row.ctrl) return row.ctrl;
    if (m.alt && row.alt) return row.alt;
    if (m.shift && row.shift) return row.shift;
    return k;
  }
  return k;
}

// CSI n ~ (and CSI n;m ~).
struct Numbered {
  long n;
  int key;
};
constexpr Numbered kTilde[] = {
    {1, key::kHome},    {2, key::kIns},     {3, key::kDel},     {4, key::kEnd},
    {5, key::kPgUp},    {6, key::kPgDn},    {7, key::kHome},    {8, key::kEnd},
    {11, key::f(1)},    {12, key::f(2)},    {13, key::f(3)},    {14, key::f(4)},
    {15, key::f(5)},    {17, key::f(6)},    {18, key::f(7)},    {19, key::f(8)},
    {20, key::f(9)},    {21, key::f(10)},   {23, key::f(11)},   {24, key::f(12)},
};

// CSI X and CSI 1;m X.
struct Lettered {
  char final;
  int key;
};
constexpr Lettered kCsiFinal[] = {
    {'A', key::kUp},   {'B', key::kDown}, {'C', key::kRight}, {'D', key::kLeft},
    {'H', key::kHome}, {'F', key::kEnd},  {'P', key::f(1)},   {'Q', key::f(2)},
    {'R', key::f(3)},  {'S', key::f(4)},  {'Z', key::kShiftTab},
};

// ESC O X: cursor keys in application mode, F1-F4, and the keypad in application keypad mode.
constexpr Lettered kSs3Final[] = {
    {'A', key::kUp},      {'B', key::kDown},    {'C', key::kRight},    {'D', key::kLeft},
    {'H', key::kHome},    {'F', key::kEnd},     {'P', key::f(1)},      {'Q', key::f(2)},
    {'R', key::f(3)},     {'S', key::f(4)},     {'M', key::kEnter},    {'j', key::kPadStar},
    {'k', key::kPadPlus}, {'m', key::kPadMinus}, {'l', ','},           {'n', '.'},
    {'o', '/'},           {'X', '='},           {'p', '0'},            {'q', '1'},
    {'r', '2'},           {'s', '3'},           {'t', '4'},            {'u', '5'},
    {'v', '6'},           {'w', '7'},           {'x', '8'},            {'y', '9'},
};

// Keys that CSI-u reports by number (the legacy control characters and the keypad).
constexpr Numbered kCsiUNumbered[] = {
    {9, key::kTab},           {13, key::kEnter},        {27, key::kEsc},
    {127, key::kBackspace},   {8, key::kBackspace},     {57399, '0'},
    {57400, '1'},             {57401, '2'},             {57402, '3'},
    {57403, '4'},             {57404, '5'},             {57405, '6'},
    {57406, '7'},             {57407, '8'},             {57408, '9'},
    {57409, '.'},             {57410, '/'},             {57411, key::kPadStar},
    {57412, key::kPadMinus},  {57413, key::kPadPlus},   {57414, key::kEnter},
    {57415, '='},             {57416, ','},             {57417, key::kLeft},
    {57418, key::kRight},     {57419, key::kUp},        {57420, key::kDown},
    {57421, key::kPgUp},      {57422, key::kPgDn},      {57423, key::kHome},
    {57424, key::kEnd},       {57425, key::kIns},       {57426, key::kDel},
};

template <std::size_t N>
std::optional<int> lookup(const Numbered (&table)[N], long n) {
  for (const Numbered& row : table)
    if (row.n == n) return row.key;
  return std::nullopt;
}

template <std::size_t N>
std::optional<int> lookup(const Lettered (&table)[N], char final) {
  for (const Lettered& row : table)
    if (row.final == final) return row.key;
  return std::nullopt;
}

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

// A character reported with modifiers (CSI-u or modifyOtherKeys); 0 when the program has no code.
int characterWithMods(char32_t c, char32_t shifted, Mods m) {
  if (isLetter(c)) {
    char upper = static_cast<char>(c >= 'a' ? c - 32 : c);
    if (m.ctrl) return key::ctrl(upper);
    if (m.alt) return key::alt(upper);
    if (m.shift) return upper;
    return static_cast<int>(c);
  }
  if (c == ' ') {
    if (m.ctrl || m.alt) return 0;
    return m.shift ? key::kShiftSpace : ' ';
  }
  if (c == '\\' && m.ctrl && !m.alt) return key::kCtrlBackslash;
  if (isDigit(c) && m.alt && !m.ctrl) return key::alt(static_cast<char>(c));
  if (m.ctrl || m.alt) return 0;
  if (m.shift && shifted != 0) c = shifted;
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c < 0x80) return 0;
  std::uint8_t b = unicodeToCp437(c);
  if (b == '?' || b < 0x20) return 0;
  return b;
}

// One parameter field of a CSI sequence: up to three colon-separated numbers.
struct Field {
  long v[3] = {-1, -1, -1};  // -1: absent
  long main(long absent) const { return v[0] < 0 ? absent : v[0]; }
};

constexpr long kMaxNumber = 1 << 21;  // beyond any code point or key number

// Splits "1;5:3" into fields; false when it is not a plain list of numbers.
bool parseFields(std::string_view text, Field (&fields)[4], int& count) {
  count = 0;
  if (text.empty()) return true;
  int sub = 0;
  count = 1;
  for (char c : text) {
    if (c == ';') {
      if (count == 4) return false;
      ++count;
      sub = 0;
    } else if (c == ':') {
      if (++sub == 3) return false;
    } else if (isDigit(static_cast<unsigned char>(c))) {
      long& v = fields[count - 1].v[sub];
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > kMaxNumber) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int KeyDecoder::takeKey() {
  if (keys_.empty()) return 0;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::emit(int k) {
  if (k != 0) keys_.push_back(k);
}

void KeyDecoder::emitCodePoint(char32_t cp) { emit(characterWithMods(cp, 0, Mods{})); }

void KeyDecoder::reset() {
  state_ = State::Ground;
  keys_.clear();
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c));
}

void KeyDecoder::feed(std::uint8_t b) {
  switch (state_) {
    case State::Ground: ground(b); break;
    case State::Esc: afterEsc(b); break;
    case State::Csi: inCsi(b); break;
    case State::CsiBracket:
      // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') emit(key::f(b - 'A' + 1));
      else if (b < 0x20 || b >= 0x7F) ground(b);
      break;
    case State::Ss3: inSs3(b); break;
    case State::String: inString(b); break;
    case State::StringEsc:
      if (b == '\\') {
        state_ = State::Ground;  // string terminator
      } else {
        state_ = State::Esc;  // a new escape breaks the string off
        afterEsc(b);
      }
      break;
    case State::Utf8: inUtf8(b); break;
  }
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::Esc: emit(key::kEsc); break;
    case State::Ss3:
      if (paramLen_ == 0) emit(key::alt('O'));
      break;
    case State::String:
      if (!stringBody_ && isLetter(stringIntro_)) emit(key::alt(static_cast<char>(stringIntro_)));
      break;
    default: break;
  }
  state_ = State::Ground;
}

std::vector<int> KeyDecoder::decode(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  d.timeout();
  return {d.keys_.begin(), d.keys_.end()};
}

void KeyDecoder::ground(std::uint8_t b) {
  if (b == kEscByte) {
    state_ = State::Esc;
  } else if (b == 0x0D || b == 0x0A) {
    emit(key::kEnter);
  } else if (b == 0x09) {
    emit(key::kTab);
  } else if (b == 0x08 || b == 0x7F) {
    emit(key::kBackspace);
  } else if (b >= 1 && b <= 26) {
    emit(key::ctrl(static_cast<char>('A' + b - 1)));
  } else if (b == 0x1C) {
    emit(key::kCtrlBackslash);
  } else if (b < 0x20) {
    // NUL, Ctrl-] and the rest have no code.
  } else if (b < 0x80) {
    emit(b);
  } else if (b >= 0xC2 && b <= 0xDF) {
    startUtf8(b & 0x1F, 1, 0x80);
  } else if (b >= 0xE0 && b <= 0xEF) {
    startUtf8(b & 0x0F, 2, 0x800);
  } else if (b >= 0xF0 && b <= 0xF4) {
    startUtf8(b & 0x07, 3, 0x10000);
  }
  // Stray continuation bytes and invalid leads are dropped.
}

void KeyDecoder::startUtf8(char32_t bits, int continuationBytes, char32_t smallest) {
  state_ = State::Utf8;
  utf8_ = bits;
  utf8Left_ = continuationBytes;
  utf8Min_ = smallest;
}

void KeyDecoder::inUtf8(std::uint8_t b) {
  if ((b & 0xC0) != 0x80) {
    state_ = State::Ground;  // a broken character: drop it and read the byte afresh
    ground(b);
    return;
  }
  utf8_ = (utf8_ << 6) | (b & 0x3F);
  if (--utf8Left_ > 0) return;
  state_ = State::Ground;
  if (utf8_ >= utf8Min_ && utf8_ <= 0x10FFFF) emitCodePoint(utf8_);
}

void KeyDecoder::afterEsc(std::uint8_t b) {
  state_ = State::Ground;
  paramLen_ = 0;
  overflow_ = false;
  intermediate_ = false;
  switch (b) {
    case '[': state_ = State::Csi; return;
    case 'O': state_ = State::Ss3; return;
    case 'P': case 'X': case ']': case '_': case '^':
      state_ = State::String;
      stringIntro_ = b;
      stringBody_ = false;
      return;
    case kEscByte:
      emit(key::kEsc);
      state_ = State::Esc;
      return;
    case 0x0D: case 0x0A:
      emit(key::kCtrlEnter);  // Alt-Enter
      return;
    default: break;
  }
  if (isLetter(b) || isDigit(b)) emit(key::alt(static_cast<char>(b)));
  // ESC with anything else is an Alt key the program has no code for, or a sequence it does
  // not know: swallowed.
}

void KeyDecoder::inCsi(std::uint8_t b) {
  if (b == '[' && paramLen_ == 0 && !overflow_ && !intermediate_) {
    state_ = State::CsiBracket;
  } else if (b >= 0x30 && b <= 0x3F) {
    if (intermediate_ || paramLen_ == kMaxParams) overflow_ = true;
    else params_[paramLen_++] = static_cast<char>(b);
  } else if (b >= 0x20 && b <= 0x2F) {
    intermediate_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    dispatchCsi(b);
  } else {
    state_ = State::Ground;  // broken off: the sequence is dropped, the byte read afresh
    ground(b);
  }
}

void KeyDecoder::inSs3(std::uint8_t b) {
  if (isDigit(b)) {
    // Some terminals put a modifier here: ESC O 5 P.
    if (paramLen_ == kMaxParams) overflow_ = true;
    else params_[paramLen_++] = static_cast<char>(b);
    return;
  }
  state_ = State::Ground;
  if (b < 0x40 || b > 0x7E) {
    ground(b);
    return;
  }
  auto k = lookup(kSs3Final, static_cast<char>(b));
  if (!k || overflow_) return;
  long m = 0;
  for (std::size_t i = 0; i < paramLen_; ++i) m = m * 10 + (params_[i] - '0');
  emit(withMods(*k, modsFrom(m)));
}

void KeyDecoder::inString(std::uint8_t b) {
  if (b == 0x07) state_ = State::Ground;  // BEL ends an OSC
  else if (b == kEscByte) state_ = State::StringEsc;
  else stringBody_ = true;
}

void KeyDecoder::dispatchCsi(std::uint8_t final) {
  if (overflow_ || intermediate_) return;
  std::string_view text(params_, paramLen_);
  // A private marker (< = > ?) starts only terminal replies: device attributes, mode and
  // keyboard-flag reports.
  if (!text.empty() && text.front() >= '<' && text.front() <= '?') return;
  Field fields[4];
  int count = 0;
  if (!parseFields(text, fields, count)) return;

  const Field& modField = fields[1];
  if (modField.v[1] == 3) return;  // a key release
  Mods mods = modsFrom(modField.main(1));

  if (final == 'u') {
    // CSI code[:shifted] ; modifiers[:event] u
    long code = fields[0].main(-1);
    if (code < 0) return;
    if (auto named = lookup(kCsiUNumbered, code)) {
      if (*named >= 0x20 && *named < 0x7F) emit(characterWithMods(static_cast<char32_t>(*named), 0, mods));
      else emit(withMods(*named, mods));
      return;
    }
    if (code >= 57344 && code <= 63743) return;  // other functional keys: lock keys, media, F13+
    long shifted = fields[0].v[1];
    emit(characterWithMods(static_cast<char32_t>(code), shifted > 0 ? static_cast<char32_t>(shifted) : 0, mods));
    return;
  }

  if (final == '~') {
    long n = fields[0].main(-1);
    if (n == 27) {
      // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
      long code = fields[2].main(-1);
      if (code < 0) return;
      Mods m = modsFrom(fields[1].main(1));
      if (auto named = lookup(kCsiUNumbered, code); named && (code < 0x20 || code == 127)) {
        emit(withMods(*named, m));
      } else if (code < 57344) {
        emit(characterWithMods(static_cast<char32_t>(code), 0, m));
      }
      return;
    }
    if (auto k = lookup(kTilde, n)) emit(withMods(*k, mods));
    return;
  }

  auto k = lookup(kCsiFinal, static_cast<char>(final));
  if (!k) return;  // replies (cursor position, status), focus and anything unknown
  // Keys carry no first parameter, or 1 before the modifiers; anything else is a reply
  // (a cursor position report ends in R) or a sequence that is not a key.
  long first = fields[0].main(1);
  if (first != 1 || count > 2) return;
  emit(withMods(*k, mods));
}

}  // namespace rt
