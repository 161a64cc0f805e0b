// Help topics: the help file found along the search path, read afresh each time help is asked for.
#include "runtime/help.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "build_settings.h"
#include "runtime/posix_io.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOverrideVariable = "CORVIK_HELP";

std::string& helpFileName() {
  static std::string name;
  return name;
}

bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The running program's own file with every link resolved, so that a link in a directory of
// PATH still leads to the install tree the program came with.
fs::path executablePath() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// Where the help file of an executable at EXE is installed.
fs::path installedHelpFile(const fs::path& exe, const std::string& name) {
  return fs::path(joinPath(joinPath(exe.parent_path().string(), build::kHelpDirFromBinary), name)).lexically_normal();
}

// The help file to read: the override when set, else the first candidate that exists. When
// none can be read, MISSING tells where one was expected.
std::optional<fs::path> findHelpFile(std::string& missing) {
  if (const char* chosen = std::getenv(kOverrideVariable); chosen && *chosen) {
    if (isRegularFile(chosen)) return fs::path(chosen);
    missing = chosen;
    return std::nullopt;
  }
  const std::string& name = helpFileName();
  if (name.empty()) return std::nullopt;
  const fs::path exe = executablePath();
  for (const fs::path& candidate : helpCandidates(exe))
    if (isRegularFile(candidate)) return candidate;
  missing = exe.empty() ? name : installedHelpFile(exe, name).string();
  return std::nullopt;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The topic a line opens: "[NAME]" with NAME of letters, digits and underscores, blanks around
// allowed. Nothing for any other line.
std::optional<std::string_view> topicOpened(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string_view name = line.substr(1, line.size() - 2);
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  return name;
}

// The lines of TOPIC in an open help file, nothing when the file has no such topic.
std::optional<std::vector<std::string>> readTopic(std::istream& in, std::string_view topic) {
  std::optional<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto opened = topicOpened(line)) {
      if (lines) break;  // the next topic ends ours
      if (sameName(*opened, topic)) lines.emplace();
      continue;
    }
    if (lines) lines->push_back(line);
  }
  if (lines) {
    while (!lines->empty() && lines->back().find_first_not_of(" \t") == std::string::npos) lines->pop_back();
  }
  return lines;
}

}  // namespace

void nameHelpFile(std::string_view name) { helpFileName() = std::string(name); }

std::vector<fs::path> helpCandidates(const fs::path& exe) {
  const std::string& name = helpFileName();
  std::vector<fs::path> files{joinPath(".", name)};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);  // an empty entry is the current directory
      files.push_back(joinPath(dir.empty() ? std::string_view(".") : dir, name));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!exe.empty()) {
    files.push_back(installedHelpFile(exe, name));
    files.push_back(joinPath(exe.parent_path().string(), name));
  }
  return files;
}

HelpLookup lookUpHelp(std::string_view topic) {
  HelpLookup found;
  std::optional<fs::path> file = findHelpFile(found.missingFile);
  if (!file) return found;
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    found.missingFile = file->string();
    return found;
  }
  found.lines = readTopic(in, topic);
  return found;
}

std::optional<std::vector<std::string>> helpTopic(std::string_view topic) { return lookUpHelp(topic).lines; }

}  // namespace rt
