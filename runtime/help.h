// The help service: topics of the help file, a plain text in which a line "[C1]" opens topic C1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Names the help file ("CORVIK10.AST"). It is looked for, when help is asked for, in the
// current directory, then each directory of PATH, then beside the executable, then in the
// installed data directory.
void nameHelpFile(std::string_view name);
// The lines of a topic, or nothing when the file or the topic cannot be found.
std::optional<std::vector<std::string>> helpTopic(std::string_view topic);

}  // namespace rt
