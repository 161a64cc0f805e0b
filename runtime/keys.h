// Key codes of the program: 32-255 are characters, the rest named keys.
#pragma once

namespace key {
inline constexpr int kNone = 0;
inline constexpr int kEsc = 256;
inline constexpr int kEnter = 257;
inline constexpr int kBackspace = 258;
inline constexpr int kTab = 259;
inline constexpr int kPadStar = 260;
inline constexpr int kHome = 261;
inline constexpr int kUp = 262;
inline constexpr int kPgUp = 263;
inline constexpr int kPadMinus = 264;
inline constexpr int kLeft = 265;
inline constexpr int kRight = 266;
inline constexpr int kPadPlus = 267;
inline constexpr int kEnd = 268;
inline constexpr int kDown = 269;
inline constexpr int kPgDn = 270;
inline constexpr int kIns = 271;
inline constexpr int kDel = 272;
inline constexpr int kShiftEsc = 273;
inline constexpr int kShiftEnter = 274;
inline constexpr int kShiftBackspace = 275;
inline constexpr int kShiftTab = 276;
inline constexpr int kCtrlEsc = 279;
inline constexpr int kCtrlEnter = 280;
inline constexpr int kCtrlHome = 283;
inline constexpr int kCtrlPgUp = 284;
inline constexpr int kCtrlLeft = 285;
inline constexpr int kCtrlRight = 286;
inline constexpr int kCtrlEnd = 287;
inline constexpr int kCtrlPgDn = 288;
inline constexpr int kShiftSpace = 289;   // types a blank in entries
inline constexpr int kCtrlBackslash = 290; // switches the letter case at the cursor

// Ctrl with a letter: 512 + upper-case letter (Ctrl-A 577).
constexpr int ctrl(char letter) { return 512 + (letter >= 'a' && letter <= 'z' ? letter - 32 : letter); }
// Alt with a letter or digit: 1024 + the character's code (Alt-A 1089, Alt-b 1090 is Alt-B).
constexpr int alt(char c) { return 1024 + (c >= 'a' && c <= 'z' ? c - 32 : c); }
// F1-F12 are 2049-2060; with Ctrl +512, with Alt +1024, with Shift +1536.
constexpr int f(int n) { return 2048 + n; }
constexpr int ctrlF(int n) { return 2560 + n; }
constexpr int altF(int n) { return 3072 + n; }
constexpr int shiftF(int n) { return 3584 + n; }

inline constexpr int kF1 = f(1);
inline constexpr int kShiftF1 = shiftF(1);
inline constexpr int kAltB = alt('B');
inline constexpr int kAltC = alt('C');
inline constexpr int kAltV = alt('V');
inline constexpr int kAltT = alt('T');
inline constexpr int kAltH = alt('H');
inline constexpr int kCtrlQ = ctrl('Q');

constexpr bool isCharacter(int code) { return code >= 32 && code <= 255; }
}  // namespace key
