// What a worker does before its first job, before anything reads a picture.
#pragma once

#include <string>

namespace thumbnailer {

// Makes the process die (SIGKILL) when the process that started it ends. False when that one has
// already gone: the worker is then to end at once.
bool dieWithParent();

// Takes the arguments: each may be thumbs::kMemoryLimitOption and a number of bytes, which
// becomes the process's address-space limit (RLIMIT_AS, soft and hard). Under AddressSanitizer,
// which reserves terabytes of address space, the limit is read but not set. False, with `why`,
// for an argument of another kind or a limit that cannot be set.
bool takeArguments(int argc, char** argv, std::string& why);

// Whether the address-space limit is left unset in this build.
bool memoryLimitSkipped();

}  // namespace thumbnailer
