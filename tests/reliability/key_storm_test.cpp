// Key storms: the whole program from CORVIK10 fed random keys (weighted toward the keys it
// acts on) and random pauses, in a scratch directory with the demo pictures. Every run must end
// without a crash or a sanitizer report, with every window closed and every record file sound.
//
// Nothing on the machine is ever started: the program search walks a tree of fake programs
// made for each run, and every launch passes a guard that lets through only programs inside
// that tree (random letters typed into the settings could otherwise name any program). Alt-T's
// thumbnails are made by the worker built with the tests.
//
// CORVIK_STORM_RUNS sets the number of runs (50 by default); each run is 2,000 keys.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/procedures.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/reliability/whole_program.h"
#include "tests/support/disk_full.h"
#include "tests/support/fake_programs.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;
using Outcome = Program::Outcome;

constexpr int kKeysPerRun = 2000;
constexpr unsigned kFirstSeed = 20240;
constexpr int kSecondsPerRun = 120;  // a run that takes longer is stuck

int stormRuns() {
  const char* runs = std::getenv("CORVIK_STORM_RUNS");
  const int n = runs ? std::atoi(runs) : 0;
  return n > 0 ? n : 50;
}

// The keys a storm is made of, with their weights: the program's own keys first.
struct Weighted {
  int weight;
  std::vector<int> keys;  // one is picked at random; empty: a random character
};

std::vector<Weighted> keyTable() {
  using namespace key;
  std::vector<int> letters, digits;
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  for (char c = '0'; c <= '9'; ++c) digits.push_back(c);
  return {
      {14, {kEsc}},
      {14, {kEnter}},
      {5, {kCtrlEnter}},
      {2, {kCtrlEsc}},
      {4, {kIns}},
      {3, {kDel}},
      {10, {kUp, kDown, kLeft, kRight}},
      {4, {kPgUp, kPgDn}},
      {2, {kCtrlPgUp, kCtrlPgDn}},
      {2, {kHome, kEnd, kCtrlHome, kCtrlEnd}},
      {6, {kAltB, kAltC, kAltV, kAltT, kAltH}},
      {2, {kF1, kShiftF1}},
      {14, letters},
      {6, {'1', '2', '3', '4', '5'}},
      {3, digits},
      {3, {kBackspace}},
      {2, {kTab, kShiftTab}},
      {2, {' ', kShiftSpace}},
      {2, {'y', 'Y', 'n', 'N'}},
      {1, {'.', '/', '\\', '*', '?', '#', ':', '-', '_'}},
      {1, {}},  // any character 32-255
      {1, {kCtrlQ, ctrl('A'), kCtrlLeft, kCtrlRight, kCtrlBackslash, kPadPlus, kPadMinus, kPadStar, f(2), alt('X')}},
  };
}

struct Script {
  std::vector<int> keys;    // key codes; a negative entry is a pause of that many milliseconds
  int keyCount = 0;
};

Script makeScript(unsigned seed) {
  static const std::vector<Weighted> table = keyTable();
  int total = 0;
  for (const Weighted& w : table) total += w.weight;
  std::mt19937 random(seed);
  Script s;
  while (s.keyCount < kKeysPerRun) {
    if (random() % 12 == 0) {
      // Pauses around the type-ahead and double-key waits, now and then a long one.
      const int kinds[] = {10, 100, 450, 550, 1000, 3000};
      s.keys.push_back(-kinds[random() % 6]);
      continue;
    }
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    const Weighted* w = &table.front();
    for (const Weighted& one : table) {
      w = &one;
      if ((pick -= one.weight) < 0) break;
    }
    s.keys.push_back(w->keys.empty() ? static_cast<int>(32 + random() % 224)
                                     : w->keys[random() % w->keys.size()]);
    ++s.keyCount;
  }
  return s;
}

// A run that hangs ends the test program with a message instead of a silent time-out.
void stuck(int) {
  const char message[] = "key storm: a run did not end in time\n";
  (void)!::write(STDERR_FILENO, message, sizeof message - 1);
  std::abort();
}

// Screens a storm should reach, by a text each one shows.
const std::vector<std::pair<const char*, const char*>> kScreens = {
    {"title box", "Press Any Key To Continue"},
    {"main menu", "Create HTML Pages From Your Images"},
    {"scheme list", "Maintain Schemes"},
    {"scheme form", "Definition of Output HTML pages"},
    {"defaults question", "Do You wish To Set Default Values"},
    {"scheme picker", "Select a Scheme"},
    {"create-and-view form", "Description of Scheme"},
    {"browser menu", "Select Your Browser Please"},
    {"launch screen", "On Return from Process"},
    {"thumbnails window", "Making Thumbnails"},
    {"defaults form", "Default Settings"},
    {"program finder", "Find and Configure Programs"},
    {"system settings", "Your System Settings"},
    {"message box", "System Message"},
    {"stop window", "Program Stop"},
    {"help window", " Help: "},
};

// Counts, at every key read, the screens showing.
class StormTerminal : public rt::ScriptTerminal {
 public:
  int readKey() override {
    const std::string shown = picture();
    for (std::size_t i = 0; i < kScreens.size(); ++i)
      if (shown.find(kScreens[i].second) != std::string::npos) ++seen[i];
    return ScriptTerminal::readKey();
  }
  std::vector<long> seen = std::vector<long>(kScreens.size(), 0);
};

struct Totals {
  long runs = 0, keys = 0, lives = 0, launches = 0, refused = 0, failures = 0;
  std::vector<long> seen = std::vector<long>(kScreens.size(), 0);
};
Totals totals;

class KeyStorm : public ::testing::TestWithParam<int> {
 protected:
  static void TearDownTestSuite() {
    std::cout << "key storms: " << totals.runs << " runs, " << totals.keys << " keys sent, " << totals.lives
              << " program starts, " << totals.launches << " fake launches, " << totals.refused
              << " launches refused, " << totals.failures << " failed runs\n";
    std::cout << "keys read on each screen:";
    for (std::size_t i = 0; i < kScreens.size(); ++i) std::cout << " " << kScreens[i].first << " " << totals.seen[i] << ";";
    std::cout << "\n";
  }

  void SetUp() override {
    ::setenv("CORVIK_THUMBNAILER", CORVIK_THUMBNAILER_PATH, 1);
    tree_ = dir_.path() / "programs";
    firstBrowser_ = testing_support::makeFakePrograms(tree_).string();
    for (const auto& e : fs::directory_iterator(testing_support::sourceDir() / "demo"))
      if (e.path().extension() != ".py") fs::copy_file(e.path(), dir_.path() / e.path().filename());
    fs::copy_file(testing_support::sourceDir() / "help" / "CORVIK10.AST", dir_.path() / "CORVIK10.AST");

    shell::setSearchRoot(tree_.string());
    const std::string inside = fs::canonical(tree_).string() + "/";
    shell::setLaunchGuard([this, inside](const shell::Command& c) {
      std::error_code ec;
      const fs::path program = fs::canonical(c.program, ec);
      const bool allowed = !ec && c.program.find('/') != std::string::npos &&
                           program.string().compare(0, inside.size(), inside) == 0;
      ++(allowed ? launches_ : refused_);
      return allowed;
    });
    struct sigaction alarmAction {};
    alarmAction.sa_handler = stuck;
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    ::alarm(kSecondsPerRun);
  }

  void TearDown() override {
    ::unsetenv("CORVIK_THUMBNAILER");
    ::alarm(0);
    shell::setLaunchGuard(nullptr);
    shell::setSearchRoot("/");
  }

  // The seeded schemes get a thumbnail box, so that Alt-T on them makes thumbnails.
  static void giveThumbnailBoxes() {
    ASSERT_TRUE(CRVG.open()) << CRVG.errorText();
    CRVG.set();
    while (CRVG.next()) {
      CRV.WIDTH = 40;
      CRV.HEIGHT = 30;
      ASSERT_TRUE(CRVG.rewrite()) << CRVG.errorText();
    }
    state::reset();
  }

  // Every record file there is: sound, and no journal left beside it once it has been opened
  // again (a write that failed may leave one for that open to roll back).
  void expectSoundFiles(int life) {
    for (const char* f : {"CRVG.DAT", "CDEF.DAT", "CSYS.DAT"}) {
      if (!dir_.exists(f)) continue;
      EXPECT_EQ(whole_program::integrity(f), "ok") << f << " after start " << life;
      EXPECT_FALSE(dir_.exists(std::string(f) + "-journal")) << f << " after start " << life;
    }
  }

  ScratchDir dir_;
  fs::path tree_;
  std::string firstBrowser_;
  long launches_ = 0, refused_ = 0;
};

TEST_P(KeyStorm, Run) {
  const unsigned seed = kFirstSeed + static_cast<unsigned>(GetParam());
  const Script script = makeScript(seed);
  // Most runs start with files in place and a scheme on the demo pictures; every fifth is a
  // first start, through the finder and the defaults form.
  if (GetParam() % 5 != 0) {
    whole_program::seedFiles({"Demo pictures", "Second scheme", "zz last"}, firstBrowser_);
    giveThumbnailBoxes();
  }

  StormTerminal term;  // outlives the program, which lets go of it on the way out
  Program program;
  rt::setTerminal(&term);
  for (int k : script.keys) {
    if (k < 0) term.pause(-k);
    else term.key(k);
  }

  // The program ends by returning, by the stop window's quit or when the keys run out; the
  // user starts it again until every key is used. In every fifth run (from the third) the disk
  // fills after a random number of writes at each start, so that stores fail at random points
  // and the stop window comes up.
  const bool fullDisk = GetParam() % 5 == 2;
  std::mt19937 random(seed);
  int lives = 0;
  const int openBefore = scr::openScreens();
  while (term.keysLeft() > 0 && lives < kKeysPerRun) {
    ++lives;
    const std::size_t before = term.keysLeft();
    std::optional<testing_support::DiskFull> full;
    if (fullDisk) full.emplace(static_cast<long>(random() % 120));
    const Outcome outcome = program.run(CORVIK10);
    full.reset();
    EXPECT_EQ(scr::openScreens(), openBefore) << "after start " << lives;
    state::reset();
    expectSoundFiles(lives);
    if (outcome == Outcome::ScriptEnded) break;
    if (term.keysLeft() == before) {
      ADD_FAILURE() << "start " << lives << " ended without reading a key";
      break;
    }
  }

  ++totals.runs;
  totals.keys += term.keysRead();
  totals.lives += lives;
  totals.launches += launches_;
  totals.refused += refused_;
  if (HasFailure()) ++totals.failures;
  for (std::size_t i = 0; i < kScreens.size(); ++i) totals.seen[i] += term.seen[i];
  std::cout << "seed " << seed << ": " << term.keysRead() << " keys, " << lives << " starts, " << launches_
            << " fake launches, " << refused_ << " refused\n";
}

INSTANTIATE_TEST_SUITE_P(, KeyStorm, ::testing::Range(0, stormRuns()));

}  // namespace
