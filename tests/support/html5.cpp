// Runs the Nu Html Checker, html-validate and axe-core on a batch of pages and sorts what they
// say by page.
#include "tests/support/html5.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/support/harness.h"

// Each checker runs as a child process over the whole batch, and its text output is cut into lines
// that are filed under the page they name; what cannot be tied to a page becomes trouble of the
// batch. checkHtml5 gives two of the checkers threads and results of their own and merges them
// after the joins, so no map is shared between threads. A caller has to look at the batch's
// trouble as well as at each page's report, since a page's report does not show that a checker was
// missing.
extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Takes CRLF endings too; a line holding only "\r" becomes empty and is dropped with the other
    // blank ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Splits at tabs and keeps empty fields: "a\t\tb" gives three. There is at least one field even
// for an empty line, which is why runAxe may read f[0] unchecked.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    out.push_back(line.substr(from, tab - from));
  out.push_back(line.substr(from));
  return out;
}

// The page a checker's line is about: the longest page path it holds.
const fs::path* pageIn(const std::string& line, const std::vector<fs::path>& pages) {
  // Points into `pages`, so it is good only as long as that vector; null when the line names no
  // page.
  const fs::path* best = nullptr;
  for (const fs::path& p : pages) {
    const std::string s = p.string();
    // With pages /t/a.htm and /t/a.html, a line about the second holds both paths; the longer one
    // is the right one.
    if (line.find(s) != std::string::npos && (!best || s.size() > best->string().size())) best = &p;
  }
  return best;
}

std::string toolMissing(const fs::path& file) {
  return "missing " + file.string() + ": install the checkers with `make test-deps` (scripts/ensure-test-tools)";
}

// The Nu Html Checker, one JVM for every page; its gnu form: "file:PATH":L.C-L.C: error: text.
void runNu(const std::vector<fs::path>& pages, Html5Results* results) {
  const fs::path jar = installedToolsDir() / "node_modules/vnu-jar/build/dist/vnu.jar";
  if (!fs::exists(jar)) {
    results->trouble.push_back(toolMissing(jar));
    return;
  }
  std::vector<std::string> args = {"-jar", jar.string(), "--format", "gnu", "--stdout", "--exit-zero-always"};
  for (const fs::path& p : pages) args.push_back(p.string());
  std::string output;
  const int status = runProgram("java", args, &output);
  // --exit-zero-always keeps findings out of the status, so anything but 0 means the run itself
  // failed.
  if (status != 0) {
    results->trouble.push_back("the Nu Html Checker did not run (status " + std::to_string(status) + "): " + output);
    return;
  }
  for (const std::string& line : lines(output)) {
    const fs::path* page = pageIn(line, pages);
    const std::size_t close = line.find("\":");
    if (!page || close == std::string::npos) {
      results->trouble.push_back("Nu Html Checker: " + line);
      continue;
    }
    // Skips the closing quote and colon: "file:/t/a.html":3.1-3.9: error: x is kept as 3.1-3.9:
    // error: x.
    results->pages[*page].nu.push_back(line.substr(close + 2));
  }
}

// html-validate's text form: PATH:LINE:COL: error [rule] text.
void runHtmlValidate(const std::vector<fs::path>& pages, Html5Results* results) {
  const fs::path cli = installedToolsDir() / "node_modules/html-validate/bin/html-validate.mjs";
  if (!fs::exists(cli)) {
    results->trouble.push_back(toolMissing(cli));
    return;
  }
  std::vector<std::string> args = {cli.string(), "--config", (testToolsDir() / ".htmlvalidate.json").string(),
                                   "--formatter", "text"};
  for (const fs::path& p : pages) args.push_back(p.string());
  std::string output;
  const int status = runProgram("node", args, &output);
  if (status != 0 && status != 1) {  // 1: it found something, which its lines say
    results->trouble.push_back("html-validate did not run (status " + std::to_string(status) + "): " + output);
    return;
  }
  for (const std::string& line : lines(output)) {
    const fs::path* page = pageIn(line, pages);
    // pageIn finds a path anywhere in the line, but a finding has it at the very start, followed
    // by a colon.
    if (!page || line.rfind(page->string() + ":", 0) != 0) {
      results->trouble.push_back("html-validate: " + line);
      continue;
    }
    results->pages[*page].htmlValidate.push_back(line.substr(page->string().size() + 1));
  }
  // Status 1 promises findings. If none was filed under a page, the failure would otherwise pass
  // unseen.
  if (status == 1 && std::none_of(pages.begin(), pages.end(), [&](const fs::path& p) {
        return !results->pages[p].htmlValidate.empty();
      }))
    results->trouble.push_back("html-validate failed without naming a page: " + output);
}

// axe-core and the focus walk in headless Chromium (tests/tools/check-pages.mjs).
void runAxe(const std::vector<fs::path>& pages, Html5Results* results) {
  const fs::path axe = installedToolsDir() / "node_modules/axe-core/axe.min.js";
  if (!fs::exists(axe)) {
    results->trouble.push_back(toolMissing(axe));
    return;
  }
  std::vector<std::string> args = {(testToolsDir() / "check-pages.mjs").string(), installedToolsDir().string()};
  for (const fs::path& p : pages) args.push_back(p.string());
  std::string output;
  const int status = runProgram("node", args, &output);
  const std::vector<std::string> said = lines(output);
  // Exit status 0 is not enough: the script must also have printed DONE. Without it nothing is
  // parsed, so linksFocused stays -1 and cleanBut fails every page.
  if (status != 0 || std::find(said.begin(), said.end(), "DONE") == said.end()) {
    results->trouble.push_back("axe in the browser did not finish (status " + std::to_string(status) + "): " + output);
    return;
  }
  // The page that the lines after a PAGE line belong to, until the next PAGE or DONE. Map entries
  // do not move when others are added, so the pointer stays good.
  Html5Report* current = nullptr;
  for (const std::string& line : said) {
    const std::vector<std::string> f = fields(line);
    if (f[0] == "PAGE" && f.size() == 2) {
      current = &results->pages[fs::path(f[1])];
    } else if (f[0] == "DONE") {
      current = nullptr;
    } else if (!current) {
      results->trouble.push_back("axe in the browser: " + line);
    } else if (f[0] == "AXE" && f.size() == 5) {
      current->axe.push_back(f[1] + " " + f[2] + " " + f[3] + ": " + f[4]);
      // A rule broken at three targets gives three entries in `axe` but one here.
      if (std::find(current->axeRules.begin(), current->axeRules.end(), f[1]) == current->axeRules.end())
        current->axeRules.push_back(f[1]);
    } else if (f[0] == "FOCUS" && f.size() == 3) {
      current->focus.push_back(f[1] + ": " + f[2]);
    } else if (f[0] == "LINKS" && f.size() == 2) {
      current->linksFocused = std::stol(f[1]);
    } else {
      current->trouble.push_back("axe in the browser: " + line);
    }
  }
  // cleanBut compares this list with a sorted one, element by element.
  for (auto& [page, report] : results->pages) std::sort(report.axeRules.begin(), report.axeRules.end());
}

void appendAll(std::string& out, const char* what, const std::vector<std::string>& items) {
  for (const std::string& item : items) out += std::string(what) + ": " + item + "\n";
}

}  // namespace

bool Html5Report::cleanBut(const std::vector<std::string>& expectedAxeRules) const {
  std::vector<std::string> expected = expectedAxeRules;
  std::sort(expected.begin(), expected.end());
  // The rules must match exactly: an expected rule that the page no longer breaks fails it too, as
  // does one listed twice. A page without links passes with linksFocused 0; -1 means no count
  // came.
  return nu.empty() && htmlValidate.empty() && focus.empty() && trouble.empty() && axeRules == expected &&
         linksFocused >= 0;
}

std::string Html5Report::describe() const {
  std::string out;
  appendAll(out, "Nu Html Checker", nu);
  appendAll(out, "html-validate", htmlValidate);
  appendAll(out, "axe", axe);
  appendAll(out, "focus", focus);
  appendAll(out, "trouble", trouble);
  if (linksFocused < 0) out += "the browser never reached the page's links\n";
  return out;
}

// An unknown page gets a shared report that already holds trouble, so it can never count as clean.
// Otherwise the reference points into `pages` and lives no longer than these results.
const Html5Report& Html5Results::of(const fs::path& page) const {
  static const Html5Report none = [] {
    Html5Report r;
    r.trouble.push_back("no checker reported on the page");
    return r;
  }();
  const auto it = pages.find(page);
  return it == pages.end() ? none : it->second;
}

Html5Results checkHtml5(const std::vector<fs::path>& pages) {
  Html5Results results;
  // Gives every page an entry beforehand, so that one no checker mentions is still found, with
  // linksFocused at -1.
  for (const fs::path& p : pages) results.pages[p];
  // The JVM and the browser take a core each: run the three side by side.
  Html5Results nu, validate;
  std::thread nuRun([&] { runNu(pages, &nu); });
  std::thread validateRun([&] { runHtmlValidate(pages, &validate); });
  runAxe(pages, &results);
  nuRun.join();
  validateRun.join();
  // Moves only the one list this checker fills; assigning the whole report would wipe what axe
  // found.
  for (auto& [page, report] : nu.pages) results.pages[page].nu = std::move(report.nu);
  for (auto& [page, report] : validate.pages) results.pages[page].htmlValidate = std::move(report.htmlValidate);
  for (Html5Results* r : {&nu, &validate})
    results.trouble.insert(results.trouble.end(), r->trouble.begin(), r->trouble.end());
  return results;
}

fs::path testToolsDir() { return sourceDir() / "tests" / "tools"; }

fs::path installedToolsDir() { return CORVIK_TEST_TOOLS_INSTALLED; }

int runProgram(const std::string& program, const std::vector<std::string>& args, std::string* output, int seconds) {
  // The output goes to a file, not a pipe: the loop below reads nothing while it waits, and a full
  // pipe would block the child.
  char log[] = "/tmp/corvik-checker-XXXXXX";
  const int fd = ::mkstemp(log);
  if (fd < 0) {
    *output = std::string("no file for its output: ") + std::strerror(errno);
    return -1;
  }
  ::close(fd);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of `all`, which must not change or go away before the spawn.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log, O_WRONLY | O_TRUNC, 0);
  // Must come after the open of standard output, whose file it shares; with one common offset the
  // two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);  // its children go with it if it must be stopped
  // Without this flag the group set above is ignored, and the kill of -pid below would not reach a
  // group led by the child.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
  if (rc != 0) {
    ::unlink(log);
    *output = program + " could not start: " + std::strerror(rc);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  bool late = false;
  while (true) {
    // Returns 0 at once while the child still runs; an interrupted call is simply tried again.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      late = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *output = readFile(log);
  ::unlink(log);
  if (late) {
    *output = program + " did not finish in " + std::to_string(seconds) + " s: " + *output;
    return -1;
  }
  // Exit status 3 gives 3; a child ended by a signal gives -1, with *output holding just what it
  // had printed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
