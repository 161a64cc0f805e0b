// The help service: topics of the help file, a plain text in which a line "[C1]" opens topic C1.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Names the help file ("CORVIK10.AST"). When help is asked for, the file named by the
// environment variable CORVIK_HELP is used if that is set; otherwise the named file is looked
// for in the current directory, each directory of PATH, the data directory of the install
// tree the executable lies in, and beside the executable (the build tree).
void nameHelpFile(std::string_view name);

// What a request for a topic found.
struct HelpLookup {
  std::optional<std::vector<std::string>> lines;  // the topic's lines, when it was found
  std::string missingFile;                         // no help file could be read: where one belongs
};
HelpLookup lookUpHelp(std::string_view topic);

// The lines of a topic, or nothing when the file or the topic cannot be found.
std::optional<std::vector<std::string>> helpTopic(std::string_view topic);

// The files the named help file may be, in the order they are tried when CORVIK_HELP is not
// set, for an executable whose real path is EXE (empty when it is not known).
std::vector<std::filesystem::path> helpCandidates(const std::filesystem::path& exe);

}  // namespace rt
