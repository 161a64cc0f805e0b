// The commands on one scheme: show, add, set and remove.
//
// Each opens the scheme file as the interactive program does, which takes its lock, and
// writes at most one record, in one transaction: it is done whole or not at all. A scheme is
// changed or removed only by its exact description; show finds it as page does.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/record_text.h"
#include "app/scheme_fields.h"
#include "data/state.h"
#include "runtime/errors.h"

namespace cli {

namespace {

// A usage error found by the command itself; the status of one.
int usageFailed(const Invocation& invocation, const std::string& error) {
  std::fputs(usageError(std::string(invocation.command->name) + ": " + error, invocation.command).c_str(), stderr);
  return kUsage;
}

// Each problem on a line of its own, after the description (UTF-8) of the scheme it is of.
void refused(const std::string& description, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) fail("\"" + description + "\": " + p);
}

// The form's duplicate check on CRV, the scheme about to be written: another record than the
// file's current one holds its description. False with the form's message when one does.
bool unique() {
  if (!CRVG.duplicate()) return CRVG.errorCode() == 0 || fail(readFailure(CRVG));
  return fail(quoted(CRV.DESCRIPTION.clip()) + ": " + std::string(schemes::kDuplicateEntry) +
              " (another scheme has this description, letter case aside)");
}

// The write just tried failed: why, with the form's operation text; false.
bool writeFailed(const char* operation) {
  if (CRVG.errorCode() == rt::err::kDuplicateKey)
    return fail(quoted(CRV.DESCRIPTION.clip()) + ": " + CRVG.errorText() + "; nothing was done");
  return fail(CRVG.name() + " - Error: " + CRVG.errorText() + " " + operation + "; nothing was done");
}

}  // namespace

int showCommand(const Invocation& invocation) {
  std::vector<SchemeRecord> schemes;
  SchemeRecord chosen;
  if (!openSchemes()) return kFailed;
  const bool found = readSchemes(schemes) && choose(schemes, invocation.arguments.front(), invocation.has(kExact), chosen);
  CRVG.close();
  if (!found) return kFailed;
  if (invocation.has(kJson)) {
    std::printf("%s\n", jsonObject(chosen).c_str());
  } else {
    for (const schemes::FieldRule& rule : schemes::schemeFieldRules())
      std::printf("%s=%s\n", std::string(rule.name()).c_str(), utf8Text(schemes::fieldValue(rule, chosen)).c_str());
  }
  return finish(true);
}

int addCommand(const Invocation& invocation) {
  std::vector<Assignment> fields;
  std::string error;
  const std::span<const std::string> rest(invocation.arguments.begin() + 1, invocation.arguments.end());
  if (!readAssignments(rest, fields, error)) return usageFailed(invocation, error);
  for (const Assignment& a : fields)
    if (a.rule->name() == "DESCRIPTION")
      return usageFailed(invocation, "the description is add's first argument, not DESCRIPTION=");

  bool missing = false;
  if (!openSchemes(&missing)) return kFailed;
  SchemeRecord scheme;
  if (!newScheme(scheme)) return kFailed;
  const std::string& description = invocation.arguments.front();
  std::vector<std::string> problems;
  std::set<const schemes::FieldRule*> given;
  const schemes::FieldRule* descriptionRule = schemes::ruleFor("DESCRIPTION");
  if (std::string why = assign(*descriptionRule, description, scheme); !why.empty()) problems.push_back(why);
  given.insert(descriptionRule);
  for (const Assignment& a : fields) {
    if (std::string why = assign(*a.rule, a.value, scheme); !why.empty()) problems.push_back(why);
    given.insert(a.rule);
  }
  if (problems.empty()) problems = checkNewScheme(scheme, given);
  if (!problems.empty()) {
    refused(description, problems);
    return kFailed;
  }

  if (missing && !createSchemes()) return kFailed;
  CRV = scheme;
  CRVG.fetch(0);  // a new record: no current one
  if (!unique()) return kFailed;
  if (!CRVG.add()) {
    writeFailed("Adding to CRVG");
    return kFailed;
  }
  CRVG.close();
  return finish(true);
}

int setCommand(const Invocation& invocation) {
  std::vector<Assignment> fields;
  std::string error;
  const std::span<const std::string> rest(invocation.arguments.begin() + 1, invocation.arguments.end());
  if (!readAssignments(rest, fields, error)) return usageFailed(invocation, error);

  if (!openSchemes() || !findExactly(invocation.arguments.front())) return kFailed;
  SchemeRecord scheme = CRV;
  std::vector<std::string> problems;
  bool renamed = false, fileNamed = false;
  for (const Assignment& a : fields) {
    if (std::string why = assign(*a.rule, a.value, scheme); !why.empty()) problems.push_back(why);
    renamed = renamed || a.rule->name() == "DESCRIPTION";
    fileNamed = fileNamed || a.rule->name() == "FILENAME";
  }
  if (problems.empty() && fileNamed)
    if (std::string why = checkFileName(scheme); !why.empty()) problems.push_back(why);
  if (!problems.empty()) {
    refused(utf8Text(CRV.DESCRIPTION.clip()), problems);
    return kFailed;
  }

  CRV = scheme;  // the scheme found stays the file's current record
  if (renamed && !unique()) return kFailed;
  if (!CRVG.rewrite()) {
    writeFailed("Changing CRVG");
    return kFailed;
  }
  CRVG.close();
  return finish(true);
}

int removeCommand(const Invocation& invocation) {
  if (!openSchemes() || !findExactly(invocation.arguments.front())) return kFailed;
  if (!CRVG.remove()) {
    writeFailed("Deleting from CRVG");
    return kFailed;
  }
  CRVG.close();
  return finish(true);
}

}  // namespace cli
