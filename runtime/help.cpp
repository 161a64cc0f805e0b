// Help topics: the help file found along the search path, read afresh each time help is asked for.
#include "runtime/help.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "build_settings.h"
#include "runtime/posix_io.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

std::string& helpFileName() {
  static std::string name;
  return name;
}

bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The directories searched, in order: current, PATH (an empty entry is the current directory
// too), beside the executable, the installed data directory.
std::vector<fs::path> searchDirectories() {
  std::vector<fs::path> dirs{"."};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      dirs.emplace_back(dir.empty() ? fs::path(".") : fs::path(dir));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(exe.parent_path());
  dirs.emplace_back(build::kDataDir);
  return dirs;
}

std::optional<fs::path> findHelpFile() {
  const std::string& name = helpFileName();
  if (name.empty()) return std::nullopt;
  for (const fs::path& dir : searchDirectories()) {
    const fs::path candidate = joinPath(dir.string(), name);
    if (isRegularFile(candidate)) return candidate;
  }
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

}  // namespace

void nameHelpFile(std::string_view name) { helpFileName() = std::string(name); }

std::optional<std::vector<std::string>> helpTopic(std::string_view topic) {
  std::optional<fs::path> file = findHelpFile();
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;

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

}  // namespace rt
