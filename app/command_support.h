// What the commands share: their failures on standard error, the folder they work in, the
// scheme file opened as the interactive program opens it, and a scheme found by description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"

namespace cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // the reason is on standard error
inline constexpr int kUsage = 2;

// Prints "corvik: message" on standard error; false.
bool fail(const std::string& message);
// Standard output that could not take everything (a full disk, a closed pipe) is a failure.
// The exit status of a command that went as `ok` says.
int finish(bool ok);
// Works in `directory` ("" for the current folder); false, with the reason printed, when it
// cannot.
bool enter(const std::string& directory);

// Opens the scheme file as the interactive program does, which takes its lock: a running
// Corvik keeps the command out, and the command keeps Corvik out until it closes the file.
// A missing file is a failure, unless `missing` is given: then it is set and the file stays
// closed, for createSchemes() once there is something to write. False with the reason printed.
bool openSchemes(bool* missing = nullptr);
// Creates the scheme file empty, as a first start of Corvik creates it, and leaves it open.
bool createSchemes();
// Every scheme in key order; false, with the damaged record named, when one cannot be read.
bool readSchemes(std::vector<SchemeRecord>& schemes);

// A stored text (code page 437) in double quotes, in UTF-8.
std::string quoted(const std::string& cp437);

// The scheme asked for among `schemes` (in key order): the one of this description, letter
// case and trailing blanks aside, or unless `exact`, the only one starting with it. False,
// with the nearest descriptions named, when it is not there.
bool choose(const std::vector<SchemeRecord>& schemes, const std::string& wanted, bool exact, SchemeRecord& chosen);

// The record number of the scheme whose description (code page 437) has the key of
// `description`, 0 when there is none, -1 when the record met on the way cannot be read
// (CRVG's error says why). A scheme found is in CRV, as the file's current record.
std::int32_t recordWithKey(const std::string& description);

// The scheme of exactly this description (a to z taken as A to Z, trailing blanks aside)
// through the key, read into CRV as the file's current record. False, with the reason printed
// (no such scheme and the nearest ones, or its record damaged), when it is not there.
bool findExactly(const std::string& wanted);

}  // namespace cli
