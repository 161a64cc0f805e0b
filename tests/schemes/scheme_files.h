// Helpers of the scheme tests: a scratch directory with the three record files created, schemes
// stored directly, and readings of the list rows from the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "tests/support/harness.h"

namespace schemes_test {

// The pause after a list key that lets its type-ahead wait run out before the next key.
inline constexpr int kSettle = 600;

// "Scheme 01" ... "Scheme nn".
inline std::string numbered(int i) {
  const std::string n = std::to_string(i);
  return "Scheme " + (n.size() < 2 ? "0" + n : n);
}

class SchemeTest : public ::testing::Test {
 protected:
  SchemeTest() {
    EXPECT_TRUE(CRVG.create()) << CRVG.errorText();
    EXPECT_TRUE(CDEF.create()) << CDEF.errorText();
    EXPECT_TRUE(CSYS.create()) << CSYS.errorText();
  }

  rt::ScriptTerminal& keys() { return program_.keys(); }
  rt::ScriptTerminal& term() { return program_.term(); }
  testing_support::Program::Outcome run(void (*procedure)()) {
    auto outcome = program_.run(procedure);
    EXPECT_EQ(scr::openScreens(), 0) << "a window was left open";
    return outcome;
  }

  // Stores a scheme with this description (and switch); returns its record number.
  static std::int32_t addScheme(const std::string& description, const std::string& sw = "Create") {
    clear(CRV);
    CRV.DESCRIPTION = description;
    CRV.SWITCH = sw;
    CRV.FILENAME = "PAGE.HTM";
    CRVG.fetch(0);
    EXPECT_TRUE(CRVG.add()) << CRVG.errorText();
    std::int32_t recno = CRVG.recordNumber();
    clear(CRV);
    return recno;
  }
  static void addNumbered(int count) {
    for (int i = 1; i <= count; ++i) addScheme(numbered(i));
  }

  // The stored descriptions in key order (clipped).
  static std::vector<std::string> storedDescriptions() {
    std::vector<std::string> out;
    CRVG.set();
    while (CRVG.next()) out.push_back(CRV.DESCRIPTION.clip());
    clear(CRV);
    return out;
  }

  // The description shown on list row i (1..14), clipped, from a screen picture's cells.
  static std::string listRow(const rt::ScriptTerminal& t, int i) { return cells(t, 7 + i, 4, 65); }
  // The characters of a stretch of one screen row, trailing blanks removed.
  static std::string cells(const rt::ScriptTerminal& t, int row, int col, int width) {
    std::string text;
    for (int c = col; c < col + width; ++c) text += static_cast<char>(t.ch(row, c));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static std::vector<std::string> listRows(const rt::ScriptTerminal& t) {
    std::vector<std::string> out;
    for (int i = 1; i <= 14; ++i) out.push_back(listRow(t, i));
    return out;
  }
  // The row of the list under the bar, found by its colour.
  static int barRowOn(const rt::ScriptTerminal& t, std::uint8_t barColour) {
    for (int i = 1; i <= 14; ++i)
      if (t.attr(7 + i, 10) == barColour) return i;
    return 0;
  }

 private:
  testing_support::ScratchDir dir_;
  testing_support::Program program_;
};

// Whether CORVIK_WRITE_PICTURES=1 in the environment asks for the stored pictures and pages
// to be written anew.
inline bool rewritingFixtures() {
  const char* w = std::getenv("CORVIK_WRITE_PICTURES");
  return w && std::string(w) == "1";
}

// Compares what a test made with the fixture at `path` (stored with `ending` after it). When
// they differ and fixtures are being rewritten, `actual` is stored there for review in the
// diff; the comparison fails all the same, so a run that changed a fixture never passes.
inline void expectFixture(const std::string& actual, const std::filesystem::path& path,
                          const std::string& ending = "") {
  std::string stored = std::filesystem::exists(path) ? testing_support::readFile(path) : std::string();
  if (stored.size() >= ending.size() && stored.compare(stored.size() - ending.size(), ending.size(), ending) == 0)
    stored.resize(stored.size() - ending.size());
  const bool rewrite = rewritingFixtures() && actual != stored;
  if (rewrite) std::ofstream(path, std::ios::binary) << actual << ending;
  EXPECT_EQ(actual, stored) << path.filename().string() << (rewrite ? ": written anew, for review" : "");
}

// Compares a screen picture with the one stored as a fixture (25 lines of 80 characters).
inline void expectPicture(const std::string& actual, const std::string& name) {
  expectFixture(actual, testing_support::fixturesDir() / "schemes" / name, "\n");
}

}  // namespace schemes_test
