// HTML5 pages judged by three checkers, each run once for a whole batch of pages: the Nu Html
// Checker (vnu.jar on Debian's Java, one JVM for the batch; errors and warnings), html-validate
// with its recommended rules, and axe-core's WCAG 2 A and AA rules in headless Chromium, where
// each page's links are also reached with Tab and must show their focus. The checkers are the
// npm packages pinned in tests/tools/ (installed by `make test-deps` through
// scripts/ensure-test-tools, into the user's cache): a test dependency, never skipped; a
// checker that is missing or cannot run is trouble the caller fails on.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct Html5Report {
  std::vector<std::string> nu;            // "line.col: error: message", "...: info warning: ..."
  std::vector<std::string> htmlValidate;  // "line:col: error [rule] message"
  std::vector<std::string> axe;           // "rule impact target: help"
  std::vector<std::string> axeRules;      // the axe rules broken, sorted, each once
  std::vector<std::string> focus;         // "href: what is wrong" for a link whose focus does not show
  long linksFocused = -1;                 // links Tab reached and that showed their focus
  std::vector<std::string> trouble;       // the page could not be checked
  // Nothing from any checker, axe aside: what `expectedAxeRules` names is allowed there.
  bool cleanBut(const std::vector<std::string>& expectedAxeRules) const;
  std::string describe() const;
};

struct Html5Results {
  std::map<std::filesystem::path, Html5Report> pages;
  std::vector<std::string> trouble;  // a checker that could not run, or said what no page explains
  const Html5Report& of(const std::filesystem::path& page) const;
};

// Runs the three checkers on `pages` (absolute paths).
Html5Results checkHtml5(const std::vector<std::filesystem::path>& pages);

// tests/tools/, where the scripts that drive the browser and the checkers' settings are.
std::filesystem::path testToolsDir();
// Where scripts/ensure-test-tools installs the checkers: the folder holding their node_modules.
std::filesystem::path installedToolsDir();

// Runs `program` (found on PATH) with `args`, standard input from /dev/null, standard output
// and error together into *output; gives up after `seconds`, killing it and its children.
// Returns its exit status, or -1 with *output saying why it did not start or finish.
int runProgram(const std::string& program, const std::vector<std::string>& args, std::string* output,
               int seconds = 300);

}  // namespace testing_support
