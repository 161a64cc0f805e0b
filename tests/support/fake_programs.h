// Programs made at run time for the finder to find and the launchers to start, so that the
// project ships no file named like a program a user might have.
#pragma once

#include <filesystem>

namespace testing_support {

// Writes an executable stub at `path` (mode 0755, its folder 0755, folders made as needed
// 0755 too, so that the trust rule passes it)
// that appends one line to `log`, its own path and then " [argument]" for each argument, and
// ends.
void writeFakeProgram(const std::filesystem::path& path, const std::filesystem::path& log);

// A tree of fakes under `root`, one for each of the finder's default names (the browsers under
// apps/, the viewer under tools/), all logging to root/launches.log, beside a file that is no
// program. Returns the path of the first browser's fake.
std::filesystem::path makeFakePrograms(const std::filesystem::path& root);

}  // namespace testing_support
