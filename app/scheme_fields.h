// Scheme fields as the commands take them: FIELD=VALUE arguments and JSON members, in UTF-8,
// checked by the scheme form's rules (schemes/scheme_rules.h) and stored in code page 437.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "schemes/scheme_rules.h"

namespace cli {

// The rule of the field named so (letter case ignored); null, with `error` naming the
// nearest field, when there is none.
const schemes::FieldRule* fieldNamed(std::string_view name, std::string& error);

// One field to set and its value as given.
struct Assignment {
  const schemes::FieldRule* rule = nullptr;
  std::string value;  // UTF-8
};
// Reads FIELD=VALUE arguments (split at the first "="). False for a usage error, with `error`:
// an argument without "=", a field that does not exist, a field given twice.
bool readAssignments(std::span<const std::string> arguments, std::vector<Assignment>& out, std::string& error);

// Stores a UTF-8 value in the field of `scheme` when the form's rule takes it and code page 437
// holds every character; returns "" then. Otherwise leaves `scheme` unchanged and returns why,
// starting with the field's name: "TITLE: \"\u20ac\" (U+20AC) is not in code page 437, ...".
std::string assign(const schemes::FieldRule& rule, std::string_view utf8, SchemeRecord& scheme);

// The form's file-name check as a command makes it: a page needs a name, and one the page's
// file can have. "" when the name is good; otherwise why, with "Invalid File Name".
std::string checkFileName(const SchemeRecord& scheme);

// The checks of a scheme about to be added: the file name, and every field not in `given`
// (those came from the defaults) against its rule. One line for each problem; none when good.
std::vector<std::string> checkNewScheme(const SchemeRecord& scheme, const std::set<const schemes::FieldRule*>& given);

// The start of a new scheme: the defaults record of CDEF.DAT copied as the scheme form copies
// it, or a blank scheme when there is none. False, with the reason printed, when CDEF.DAT is
// there but cannot be read.
bool newScheme(SchemeRecord& scheme);

// The fields and what each takes, for the usage of add and set.
std::string fieldsHelp();
// The form of the file import reads, for its usage.
std::string importHelp();

}  // namespace cli
