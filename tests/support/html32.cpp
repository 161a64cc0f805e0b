// Runs onsgmls on a page and keeps what it says, less what the page's fixed form always makes.
#include "tests/support/html32.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "tests/support/harness.h"

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const char* kOnsgmls = "/usr/bin/onsgmls";
const char* kCatalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/sgml.soc";

// Runs onsgmls on the page; returns what it wrote on standard error, or a line saying why it
// could not run.
std::string runOnsgmls(const fs::path& page) {
  if (!fs::exists(kOnsgmls)) return "onsgmls is missing: install opensp";
  if (!fs::exists(kCatalog)) return std::string("the catalog ") + kCatalog + " is missing: install w3c-sgml-lib";
  char log[] = "/tmp/corvik-onsgmls-XXXXXX";
  const int fd = ::mkstemp(log);
  if (fd < 0) return std::string("no file for onsgmls' messages: ") + std::strerror(errno);
  ::close(fd);

  std::vector<std::string> args = {"onsgmls", "-s", "-c", kCatalog, page.string()};  // its name starts each line
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log, O_WRONLY | O_TRUNC, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kOnsgmls, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string said;
  if (rc != 0) {
    said = std::string("onsgmls could not start: ") + std::strerror(rc);
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    said = readFile(log);
    // Exit status 1 means it found errors, which are in its messages; anything else is trouble.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) said += "onsgmls ended abnormally (" + std::to_string(status) + ")\n";
  }
  ::unlink(log);
  return said;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The page's fixed form writes colours unquoted and a blank colour as the name and "=" alone.
// onsgmls then complains at the value, or at what follows a blank one: the text before the
// column is the colour attribute, its "=", and at most the next attribute's name.
bool unquotedColour(const std::string& message, std::string_view before) {
  const bool valueMessage = message == "an attribute value must be a literal unless it contains only name characters" ||
                            message == "an attribute specification must start with a name or name token" ||
                            message == "an attribute value specification must start with a literal or a name character";
  if (!valueMessage) return false;
  std::size_t k = before.size();
  while (k > 0 && std::isalpha(static_cast<unsigned char>(before[k - 1]))) --k;
  if (k < before.size() && k >= 2 && before.substr(k - 2, 2) == "= ") before = before.substr(0, k - 1);
  if (before.empty() || before.back() != '=') return false;
  before.remove_suffix(1);
  for (const std::string_view name : {"BGCOLOR", "TEXT", "LINK", "ALINK", "VLINK", "BORDERCOLOR"}) {
    if (!before.ends_with(name)) continue;
    const std::size_t at = before.size() - name.size();
    if (at == 0 || before[at - 1] == ' ' || before[at - 1] == '<') return true;
  }
  return false;
}

// "LINE:COLUMN:TYPE: message" into its parts; false for a line of another form.
bool parseLocated(const std::string& text, std::size_t* row, std::size_t* column, char* type, std::string* message) {
  const std::size_t first = text.find(':'), second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos || second + 3 >= text.size()) return false;
  const std::string rowText = text.substr(0, first), columnText = text.substr(first + 1, second - first - 1);
  auto digits = [](const std::string& d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(rowText) || !digits(columnText) || text[second + 2] != ':' || text[second + 3] != ' ') return false;
  *row = std::stoul(rowText);
  *column = std::stoul(columnText);
  *type = text[second + 1];
  *message = text.substr(second + 4);
  return true;
}

bool missingAttributeOfTheForm(const std::string& message) {
  return message == "there is no attribute \"TARGET\"" || message == "there is no attribute \"BGCOLOR\"" ||
         message == "there is no attribute \"BORDERCOLOR\"";
}

}  // namespace

std::vector<std::string> html32Complaints(const fs::path& page, const std::vector<std::string>& alsoAllowed) {
  const std::vector<std::string> pageLines = lines(readFile(page));
  const std::string prefix = "onsgmls:" + page.string() + ":";
  std::vector<std::string> complaints;
  for (const std::string& line : lines(runOnsgmls(page))) {
    if (line.rfind(prefix, 0) != 0) {
      complaints.push_back(line);  // not about the page: onsgmls itself, the DTD, the catalog
      continue;
    }
    const std::string rest = line.substr(prefix.size());
    std::size_t row = 0, column = 0;
    char type = 0;
    std::string message;
    if (!parseLocated(rest, &row, &column, &type, &message)) continue;  // a note to the line before
    if (type != 'E' && type != 'W' && type != 'X') continue;
    const std::string text = row >= 1 && row <= pageLines.size() ? pageLines[row - 1] : "";
    const std::string before = text.substr(0, std::min(column, text.size()));
    if (missingAttributeOfTheForm(message) || unquotedColour(message, before)) continue;
    bool expected = false;
    for (const std::string& allowed : alsoAllowed) expected = expected || message == allowed;
    if (!expected) complaints.push_back(rest + "   [line: " + text.substr(0, 160) + "]");
  }
  return complaints;
}

std::string joined(const std::vector<std::string>& complaints) {
  std::string out;
  for (const std::string& c : complaints) out += c + "\n";
  return out;
}

}  // namespace testing_support
