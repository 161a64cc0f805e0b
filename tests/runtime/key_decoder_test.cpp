// The key decoder: byte strings from real terminals to the program's key codes.
#include "runtime/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys.h"

namespace {

using rt::KeyDecoder;
using Keys = std::vector<int>;

// One row shared by the two table tests: the first decodes the bytes in one call, the second feeds
// them to a decoder in two pieces, and both must end with the same keys. A new row is therefore
// checked at its split points too, with no further code.
struct Case {
  const char* what;
  // Held as a std::string so that a row can contain a zero byte. A plain literal converts only up
  // to its first NUL, which is why the row with NUL and Ctrl-] gives the length 2 explicitly.
  std::string bytes;
  // The complete result in order, so an extra key fails the row as well as a missing one. An empty
  // list means that the bytes are consumed without producing a key.
  Keys keys;
};

// Every case is decoded as if the terminal went quiet after its bytes.
const Case kCases[] = {
    // Legacy bytes
    {"printable", "aZ ~", {'a', 'Z', ' ', '~'}},
    {"Ctrl-A", "\x01", {key::ctrl('A')}},
    {"Ctrl-Q", "\x11", {key::kCtrlQ}},
    {"Ctrl-Z", "\x1a", {key::ctrl('Z')}},
    {"Tab is not Ctrl-I", "\t", {key::kTab}},
    {"CR and LF are Enter", "\r\n", {key::kEnter, key::kEnter}},
    {"Backspace both ways", "\x7f\x08", {key::kBackspace, key::kBackspace}},
    {"Ctrl-backslash", "\x1c", {key::kCtrlBackslash}},
    {"NUL and Ctrl-] have no code", std::string("\0\x1d", 2), {}},
    {"lone ESC after the gap", "\x1b", {key::kEsc}},
    {"two ESCs", "\x1b\x1b", {key::kEsc, key::kEsc}},

    // ESC x as Alt
    {"Alt-b", "\x1b" "b", {key::kAltB}},
    {"Alt-C upper case", "\x1b" "C", {key::kAltC}},
    {"Alt-digit", "\x1b" "7", {key::alt('7')}},
    {"Alt-Enter stands in for Ctrl-Enter", "\x1b\r", {key::kCtrlEnter}},
    {"Alt-O alone", "\x1bO", {key::alt('O')}},
    {"Alt-P alone", "\x1bP", {key::alt('P')}},
    {"Alt with a key that has no code", "\x1b!", {}},
    {"Esc then an Alt key", "\x1b\x1bv", {key::kEsc, key::kAltV}},

    // SS3
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::kUp, key::kDown, key::kRight, key::kLeft}},
    {"SS3 Home End", "\x1bOH\x1bOF", {key::kHome, key::kEnd}},
    {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::f(1), key::f(2), key::f(3), key::f(4)}},
    {"SS3 with a modifier", "\x1bO5P", {key::ctrlF(1)}},
    {"keypad in application mode", "\x1bOj\x1bOk\x1bOm\x1bOM\x1bOq\x1bOn",
     {key::kPadStar, key::kPadPlus, key::kPadMinus, key::kEnter, '1', '.'}},

    // CSI n ~
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
    {"Home End both numberings", "\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {key::kHome, key::kHome, key::kEnd, key::kEnd}},
    {"F5 F6 F10 F11 F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
     {key::f(5), key::f(6), key::f(10), key::f(11), key::f(12)}},
    {"gaps in the F-key numbers", "\x1b[16~\x1b[22~\x1b[9~", {}},
    {"Linux console F1 F5", "\x1b[[A\x1b[[E", {key::f(1), key::f(5)}},

    // CSI with modifiers
    {"Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {key::kCtrlHome, key::kCtrlEnd}},
    {"Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {key::kCtrlPgUp, key::kCtrlPgDn}},
    {"Ctrl-Left Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {key::kCtrlLeft, key::kCtrlRight}},
    {"Ctrl-Shift-Right is Ctrl-Right", "\x1b[1;6C", {key::kCtrlRight}},
    {"modifiers without a code fall back", "\x1b[1;2A\x1b[1;3B\x1b[3;5~", {key::kUp, key::kDown, key::kDel}},
    {"Shift-Tab both forms", "\x1b[Z\x1b[1;2Z", {key::kShiftTab, key::kShiftTab}},
    {"Shift Ctrl Alt F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {key::shiftF(1), key::ctrlF(1), key::altF(1)}},
    {"Shift-F1 code", "\x1b[1;2P", {key::kShiftF1}},
    {"modified F5 F12", "\x1b[15;2~\x1b[24;5~\x1b[24;3~", {key::shiftF(5), key::ctrlF(12), key::altF(12)}},
    {"Ctrl wins over Alt and Shift", "\x1b[15;8~", {key::ctrlF(5)}},
    {"Meta counts as Alt", "\x1b[15;33~", {key::altF(5)}},
    {"Caps Lock and Num Lock do not count", "\x1b[1;197D", {key::kCtrlLeft}},

    // xterm modifyOtherKeys
    {"xterm Ctrl-Enter", "\x1b[27;5;13~", {key::kCtrlEnter}},
    {"xterm Shift-Enter", "\x1b[27;2;13~", {key::kShiftEnter}},
    {"xterm Alt-Enter", "\x1b[27;3;13~", {key::kCtrlEnter}},
    {"xterm Ctrl-Esc", "\x1b[27;5;27~", {key::kCtrlEsc}},
    {"xterm Shift-Esc", "\x1b[27;2;27~", {key::kShiftEsc}},
    {"xterm Alt-letter", "\x1b[27;3;98~", {key::kAltB}},
    {"xterm Ctrl-letter", "\x1b[27;5;113~", {key::kCtrlQ}},
    {"xterm Ctrl-I is not Tab", "\x1b[27;5;105~", {key::ctrl('I')}},
    {"xterm Shift-Tab", "\x1b[27;2;9~", {key::kShiftTab}},
    {"xterm Shift-Backspace", "\x1b[27;2;127~", {key::kShiftBackspace}},

    // CSI u
    {"kitty Ctrl-Enter", "\x1b[13;5u", {key::kCtrlEnter}},
    {"kitty Alt-Enter", "\x1b[13;3u", {key::kCtrlEnter}},
    {"kitty Shift-Enter", "\x1b[13;2u", {key::kShiftEnter}},
    {"kitty Esc", "\x1b[27u", {key::kEsc}},
    {"kitty Ctrl-Esc", "\x1b[27;5u", {key::kCtrlEsc}},
    {"kitty Shift-Esc", "\x1b[27;2u", {key::kShiftEsc}},
    {"kitty Alt-letters", "\x1b[99;3u\x1b[118;3u\x1b[66;3u", {key::kAltC, key::kAltV, key::kAltB}},
    {"kitty Alt-Shift-letter", "\x1b[98;4u", {key::kAltB}},
    {"kitty Alt-digit", "\x1b[50;3u", {key::alt('2')}},
    {"kitty Ctrl-letter", "\x1b[97;5u", {key::ctrl('A')}},
    {"kitty Ctrl-Alt-letter is Ctrl", "\x1b[97;7u", {key::ctrl('A')}},
    {"kitty Shift-letter", "\x1b[97;2u", {'A'}},
    {"kitty Shift-Space", "\x1b[32;2u", {key::kShiftSpace}},
    {"kitty Ctrl-backslash", "\x1b[92;5u", {key::kCtrlBackslash}},
    {"kitty shifted key sub-field", "\x1b[49:33;2u", {'!'}},
    {"kitty Ctrl with punctuation has no code", "\x1b[44;5u", {}},
    {"kitty keypad", "\x1b[57399u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57414u",
     {'0', key::kPadStar, key::kPadMinus, key::kPadPlus, key::kEnter}},
    {"kitty keypad Ctrl-Enter and Ctrl-Home", "\x1b[57414;5u\x1b[57423;5u", {key::kCtrlEnter, key::kCtrlHome}},
    {"kitty lock and media keys", "\x1b[57358u\x1b[57428u\x1b[57441;2u", {}},
    {"kitty non-ASCII", "\x1b[233u", {0x82}},
    {"kitty press and repeat kept", "\x1b[97;1:1u\x1b[97;1:2u", {'a', 'a'}},

    // Dropped whole
    {"kitty release", "\x1b[97;5:3u", {}},
    {"release of a cursor key", "\x1b[1;1:3A", {}},
    {"cursor position report", "\x1b[12;40R", {}},
    {"primary device attributes", "\x1b[?62;22c", {}},
    {"secondary device attributes", "\x1b[>41;354;0c", {}},
    {"kitty flags reply", "\x1b[?1u", {}},
    {"mode report", "\x1b[?2026;2$y", {}},
    {"focus in and out", "\x1b[I\x1b[O", {}},
    {"unknown final", "\x1b[5x", {}},
    {"unknown tilde number", "\x1b[99~", {}},
    {"first parameter other than 1", "\x1b[2;5A", {}},
    {"intermediate byte", "\x1b[1 q", {}},
    {"non-numeric parameter", "\x1b[1=5A", {}},
    {"huge number", "\x1b[99999999999999;5u", {}},
    {"OSC reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", {}},
    {"DCS reply ended by ST", "\x1bP>|xterm(388)\x1b\\", {}},
    {"APC ended by ST", "\x1b_Gi=1;OK\x1b\\", {}},
    {"unknown SS3", "\x1bOz", {}},
    {"CSI broken off by a new ESC", "\x1b[1;\x1b[A", {key::kUp}},
    {"open CSI at the gap", "\x1b[1;5", {}},
    {"open string at the gap", "\x1b]11;rgb:00", {}},

    // Keys around replies are kept
    {"reply between keys", "a\x1b[?62c" "b", {'a', 'b'}},
    {"overlong parameter list swallowed to its final", "\x1b[" + std::string(100, '1') + "~x", {'x'}},

    // UTF-8
    {"accented letters", "\xc3\xa9\xc3\x87", {0x82, 0x80}},
    {"box and shade characters", "\xe2\x95\x94\xe2\x96\x92", {0xC9, 0xB1}},
    {"no code page 437 character", "\xe2\x82\xac", {}},
    {"four-byte character", "\xf0\x9f\x98\x80", {}},
    {"broken character then ASCII", "\xc3" "a", {'a'}},
    {"stray continuation and bad lead", "\x80\xff" "b", {'b'}},
    {"overlong encoding", "\xc0\xaf\xe0\x80\xaf", {}},
    {"glyph of a control byte is not typed", "\xe2\x98\xba", {}},
};

// The static decode takes a whole byte string and hands back the finished key list, settling what
// is still open at the end: a lone ESC comes out as kEsc, while the unfinished \x1b[1;5 comes out
// as nothing.
TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& c : kCases) EXPECT_EQ(KeyDecoder::decode(c.bytes), c.keys) << c.what;
}

// Reads split anywhere must give the same keys as one read, as long as no gap comes between.
TEST(KeyDecoder, ReadsSplitAnywhereGiveTheSameKeys) {
  for (const Case& c : kCases) {
    // Starting at 1 and stopping before the size keeps both pieces non-empty. Three bytes such as
    // \x1b[A are cut after 1 and after 2; a one-byte row has no cut and is covered by the table
    // test alone.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      // A fresh decoder for each cut, so that state left by one split cannot help or spoil the
      // next.
      KeyDecoder d;
      d.feed(std::string_view(c.bytes).substr(0, cut));
      // No timeout() between the two feeds: it would end the sequence at the cut, and \x1b
      // followed by [A would give Esc, '[' and 'A' instead of Up.
      d.feed(std::string_view(c.bytes).substr(cut));
      // Stands for the quiet after the last byte. Rows that end in the middle of something need
      // it: in the row with two ESCs the second could still begin a sequence, so it becomes a key
      // here.
      d.timeout();
      Keys got;
      while (d.hasKey()) got.push_back(d.takeKey());
      EXPECT_EQ(got, c.keys) << c.what << " cut at " << cut;
    }
  }
}

// Follows one decoder through both ways an ESC can end: more bytes complete a sequence, or the gap
// settles it as the Esc key. The steps share the decoder, so the queue has to be drained before
// the next part starts.
TEST(KeyDecoder, EscWaitsForTheGap) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.hasKey());
  // Undecided bytes are held although no key is ready, so an empty queue alone does not mean that
  // the decoder is idle.
  EXPECT_TRUE(d.waiting());
  d.feed("[");
  EXPECT_FALSE(d.hasKey());
  d.feed("B");
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(d.peekKey(), key::kDown);
  EXPECT_EQ(d.takeKey(), key::kDown);
  // An empty queue gives 0 rather than blocking or failing.
  EXPECT_EQ(d.takeKey(), 0);

  d.feed("\x1b");
  d.timeout();
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(d.takeKey(), key::kEsc);
  // A sequence's tail arriving after the gap is only its own bytes.
  d.feed("\x1b[");
  // The open \x1b[ is dropped here without a key of its own: the next take returns the A fed
  // later, with no Esc or '[' before it. Had A come before the gap, it would have completed Up.
  d.timeout();
  d.feed("A");
  EXPECT_EQ(d.takeKey(), 'A');
  EXPECT_FALSE(d.hasKey());
}

TEST(KeyDecoder, ResetDropsOpenSequenceAndKeys) {
  KeyDecoder d;
  // Leaves both kinds of state behind: two finished keys in the queue and a sequence still open.
  d.feed("ab\x1b[1;");
  d.reset();
  EXPECT_FALSE(d.hasKey());
  EXPECT_FALSE(d.waiting());
  // These two bytes would have finished \x1b[1;5C, which is Ctrl-Right. Coming out as two plain
  // characters, they show that reset() forgot the parameters already read, not just the queued
  // keys.
  d.feed("5C");
  EXPECT_EQ(d.takeKey(), '5');
  EXPECT_EQ(d.takeKey(), 'C');
}

TEST(KeyDecoder, AReplyNeverSwallowsTheKeysAfterIt) {
  // A control string stays open only until the gap: typing after a lone ESC ] is not lost.
  KeyDecoder d;
  d.feed("\x1b]");
  // Without this the x and y would be taken as part of the string, and neither would come out.
  d.timeout();
  d.feed("xy");
  EXPECT_EQ(d.takeKey(), 'x');
  EXPECT_EQ(d.takeKey(), 'y');
}

}  // namespace
