// Scheme fields from the command line and from JSON: named, converted to code page 437 and
// checked by the scheme form's rules.
#include "app/scheme_fields.h"

#include <cstdio>

#include "app/command_support.h"
#include "app/record_text.h"
#include "app/scheme_lookup.h"
#include "data/state.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace cli {

namespace {

// Pads to at least four hex digits and lets longer values grow: U+0041, U+20AC, U+1F600.
std::string codePoint(char32_t cp) {
  char out[16];
  std::snprintf(out, sizeof out, "U+%04X", static_cast<unsigned>(cp));
  return out;
}

// What a rule takes, as the usage says it.
std::string takes(const schemes::FieldRule& rule) {
  switch (rule.kind) {
    case schemes::FieldRule::Kind::Text: return "a text of at most " + std::to_string(rule.width) + " characters";
    case schemes::FieldRule::Kind::Number:
      return "a whole number from " + std::to_string(rule.lowest()) + " to " + std::to_string(rule.highest());
    case schemes::FieldRule::Kind::Choice: {
      std::string out;
      // Commas between the choices and "or" before the last: three of them read "A, B or C", and a
      // single one stands alone.
      for (std::size_t i = 0; i < rule.choices.size(); ++i)
        out += (i == 0 ? "" : i + 1 == rule.choices.size() ? " or " : ", ") + rule.choices[i];
      return out + (rule.required ? "" : ", or nothing");
    }
  }
  return {};
}

}  // namespace

// Tries the exact lookup first and measures distances only when that fails, so `error` is left
// alone on success.
const schemes::FieldRule* fieldNamed(std::string_view name, std::string& error) {
  if (const schemes::FieldRule* rule = schemes::ruleFor(name)) return rule;
  std::string nearest;
  std::size_t best = std::string::npos;
  for (const schemes::FieldRule& r : schemes::schemeFieldRules()) {
    const std::size_t d = editDistance(std::string(r.name()), std::string(name));
    // Strictly less, so among equally near names the first in the rules' order is suggested.
    if (d < best) {
      best = d;
      nearest = r.name();
    }
  }
  error = "no field '" + std::string(name) + "'";
  // Two edits still count as a slip of typing: "TITEL" is two substitutions from "TITLE". Anything
  // farther gets the general hint instead.
  if (best <= 2) error += "; did you mean " + nearest + "?";
  else error += " (the fields are those of list --json: DESCRIPTION, SWITCH, FILENAME, ... MASK)";
  return nullptr;
}

// Appends to `out` without clearing it and stops at the first error, so after false it holds the
// assignments read before that one.
bool readAssignments(std::span<const std::string> arguments, std::vector<Assignment>& out, std::string& error) {
  for (const std::string& a : arguments) {
    // Only the first "=" splits, so "TITLE=a=b" gives the value "a=b", and "TITLE=" gives an empty
    // value.
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) {
      error = "'" + a + "' is not FIELD=VALUE";
      return false;
    }
    const schemes::FieldRule* rule = fieldNamed(std::string_view(a).substr(0, eq), error);
    if (rule == nullptr) return false;
    for (const Assignment& earlier : out) {
      // Rules are compared by address, so two spellings of a name that lead to the same rule count
      // as one field.
      if (earlier.rule == rule) {
        error = std::string(rule->name()) + " is given twice";
        return false;
      }
    }
    out.push_back({rule, a.substr(eq + 1)});
  }
  return true;
}

// Converts the whole value before storing anything, so a character that code page 437 lacks is
// reported before the form's rule is asked.
std::string assign(const schemes::FieldRule& rule, std::string_view utf8, SchemeRecord& scheme) {
  const std::string field(rule.name());
  const rt::Cp437Text text = rt::utf8ToCp437Exactly(utf8);
  // The position counts characters from 0; the message counts from 1.
  if (text.notUtf8) return field + ": not UTF-8 text (at character " + std::to_string(text.at + 1) + ")";
  if (!text.ok) {
    // The character itself, cut out of the UTF-8 text by its position.
    std::size_t i = 0, n = 0;
    // Steps over text.at characters, each a lead byte and the continuation bytes after it (top
    // bits 10). For "a€b" refused at 1, i stops at byte 1 and end at byte 4, which cuts out the
    // three bytes of "€". This relies on valid UTF-8, which the check above has settled.
    while (i < utf8.size() && n < text.at) {
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) >> 6) == 2) ++i;
      ++n;
    }
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) >> 6) == 2) ++end;
    const std::string character(utf8.substr(i, end - i));
    return field + ": \"" + character + "\" (" + codePoint(text.refused) +
           ") is not in code page 437, the character set of the scheme file";
  }
  const std::string why = schemes::storeValue(rule, text.bytes, scheme);
  return why.empty() ? "" : field + ": " + why;
}

// The missing name is tested first, so that it gets its own message and not the one about
// characters.
std::string checkFileName(const SchemeRecord& scheme) {
  if (schemes::fileNameMissing(scheme))
    return "FILENAME: " + std::string(schemes::kInvalidFileName) + " (a scheme needs the file name of its page)";
  const std::string name = scheme.FILENAME.clip();
  if (!rt::validTextFileName(name))
    return "FILENAME: " + std::string(schemes::kInvalidFileName) + ": " + quoted(name) +
           " (a page's file name holds letters, digits and # $ % & ' ( ) ! - . : @ \\ _ ` { } alone)";
  return "";
}

// Fields in `given` are passed over because assign has already put them through their rules; the
// others still hold what newScheme left there. `given` must hold addresses from the same rules
// table, as they are looked up by pointer.
std::vector<std::string> checkNewScheme(const SchemeRecord& scheme, const std::set<const schemes::FieldRule*>& given) {
  std::vector<std::string> problems;
  for (const schemes::FieldRule& rule : schemes::schemeFieldRules()) {
    if (given.count(&rule) != 0) continue;
    SchemeRecord copy = scheme;
    // Checks a value by storing it back through its own rule, into a copy so that `scheme` stays
    // as it is.
    const std::string why = schemes::storeValue(rule, schemes::fieldValue(rule, scheme), copy);
    if (!why.empty()) {
      const std::string value = schemes::fieldValue(rule, scheme);
      problems.push_back(std::string(rule.name()) + ": " + why + " (" +
                         (value.empty() ? "none is given, nor in the defaults of CDEF.DAT"
                                        : "the defaults of CDEF.DAT give " + quoted(value)) +
                         ")");
    }
  }
  // Made even when FILENAME was given, since assign does not make this check itself.
  if (const std::string why = checkFileName(scheme); !why.empty()) problems.push_back(why);
  return problems;
}

// The scheme is cleared first, so the returns of true without defaults leave it blank.
bool newScheme(SchemeRecord& scheme) {
  clear(scheme);
  if (!CDEF.open()) {
    if (CDEF.errorCode() == rt::err::kFileNotFound) return true;  // no defaults: a blank scheme
    if (CDEF.errorCode() == rt::err::kAccessDenied)
      return fail(CDEF.name() + " is in use by a running Corvik or cannot be written; nothing was done");
    return fail("Cannot Open " + CDEF.name() + " - Error: " + CDEF.errorText());
  }
  // The defaults are record 1 of the file.
  const bool read = CDEF.fetch(1);
  // The code and the message are taken before the close, so that closing cannot replace the
  // outcome of the fetch.
  const int code = CDEF.errorCode();
  const std::string failure = readFailure(CDEF);
  CDEF.close();
  if (read) {
    schemes::copyDefaults(CDE, scheme);
    return true;
  }
  // The file is there but has no record 1, which counts as having no defaults and is no failure.
  if (code == rt::err::kRecordNotFound) return true;
  return fail(failure);
}

// The list is built from the same rules that check the values, so a new or changed rule shows up
// here by itself.
std::string fieldsHelp() {
  std::string out = "Fields, named as list --json names them (letter case does not count):\n";
  for (const schemes::FieldRule& rule : schemes::schemeFieldRules()) {
    std::string line = "  " + std::string(rule.name());
    // Pads the name to a fixed column: "DESCRIPTION" takes 13 characters with its indent and gets
    // 4 blanks. resize also cuts, so a name must stay under 15 characters to be shown whole with a
    // blank after it.
    line.resize(17, ' ');
    out += line + takes(rule) + "\n";
  }
  out +=
      "A value is given in UTF-8 and stored in code page 437; a value too long for\n"
      "its field is refused, never cut. FILENAME must name the page: blank, or with a\n"
      "character a page's name cannot hold, it is an \"Invalid File Name\".\n";
  return out;
}

// Fixed text, unlike the field list: a change to how the import checks or writes its schemes has
// to be repeated here by hand.
std::string importHelp() {
  return "The file holds one JSON array of objects, one for each scheme, as export and\n"
         "list --json write them: each member a field (DESCRIPTION is needed), texts as\n"
         "strings, numbers as numbers. A field left out is taken from the defaults, as add\n"
         "takes it. Every scheme is checked as add checks it before anything is written;\n"
         "then all are written in one transaction, or none.\n";
}

}  // namespace cli
