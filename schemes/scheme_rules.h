// The scheme form's rules, kept once for the form and for the commands that change schemes
// without it: what each field holds, the two checks and their messages, and a new scheme's
// start from the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

namespace schemes {

// The form's own words.
inline constexpr std::string_view kDuplicateEntry = "CREATES DUPLICATE ENTRY";
inline constexpr std::string_view kInvalidFileName = "Invalid File Name";

// What the scheme form lets one field of the scheme record hold, read off the form's
// declaration (its entry's picture, its choice field's items): a text of at most `width`
// characters, a whole number typed in at most `width` characters (a minus sign counts), or one
// of `choices`, which may stay blank unless the choice is required.
struct FieldRule {
  enum class Kind { Text, Number, Choice };
  const FieldLayout* field = nullptr;  // in the scheme record's layout table
  Kind kind = Kind::Text;
  std::size_t width = 0;
  std::vector<std::string> choices;
  bool required = false;

  std::string_view name() const;  // the record field without its prefix: "WIDTH"
  // The numbers a number field takes: -99 to 999 in three characters.
  std::int32_t lowest() const;
  std::int32_t highest() const;
};

// One rule for each field of the scheme record, in the layout's order.
const std::vector<FieldRule>& schemeFieldRules();
// The rule of the field named so ("WIDTH", letter case ignored); null when there is none.
const FieldRule* ruleFor(std::string_view name);

// Stores `value` (code page 437) into the field of `scheme` when the rule takes it, and returns
// ""; otherwise leaves `scheme` unchanged and returns why, as a sentence without the field's
// name ("takes at most 12 characters; this value has 14"). Trailing blanks are the field's
// padding and never count. A text that is too long is refused, never cut; a choice is matched
// without regard to letter case and stored as the form spells it; a number is plain decimal
// ("" stores 0, as a blank number field does).
std::string storeValue(const FieldRule& rule, std::string_view value, SchemeRecord& scheme);

// The field as the rule shows it, for a FIELD=VALUE line: a text clipped, a number in decimal.
std::string fieldValue(const FieldRule& rule, const SchemeRecord& scheme);

// The form's check of the Output Filename: blank, trailing blanks removed.
bool fileNameMissing(const SchemeRecord& scheme);

// A new scheme started from the defaults, as answering Y to "Do You wish To Set Default
// Values" starts it: the placeholder description and every field of the defaults but the
// background image; the background image and the switch stay as `scheme` has them.
void copyDefaults(const DefaultsRecord& defaults, SchemeRecord& scheme);

}  // namespace schemes
