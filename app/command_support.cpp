// What the commands share: failures, the folder, the scheme file and finding a scheme in it.
#include "app/command_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/record_text.h"
#include "app/scheme_lookup.h"
#include "data/state.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"

namespace cli {

namespace {

// Writable as the record-file service requires of a file it opens: then a refused open
// means that another program holds the file's lock.
bool writableByUs(const char* path) {
  struct stat st {};
  // The mode bits are tested besides access() because access() grants root writing even on a file
  // that carries no write bit at all.
  return ::stat(path, &st) == 0 && ::access(path, W_OK) == 0 && (st.st_mode & 0222) != 0;
}

// The numbers in `which` are places in `descriptions`, so both must come from the same lookup.
std::string joined(const std::vector<std::string>& descriptions, const std::vector<std::size_t>& which) {
  std::string out;
  for (const std::size_t i : which) out += (out.empty() ? "" : ", ") + quoted(descriptions[i]);
  return out;
}

// Why `wanted` (UTF-8, as given) names none of `descriptions`; false.
bool notThere(const std::vector<std::string>& descriptions, const std::string& wanted, const Lookup& found,
              bool exact) {
  const std::string asked = "no scheme \"" + wanted + "\"";
  if (found.prefixed) {
    // Unsigned subtraction: it relies on the candidates being among those counted in `starting`.
    // With 7 starting and 3 candidates the text ends in " and 4 more"; with equal numbers nothing
    // is added.
    const std::size_t more = found.starting - found.candidates.size();
    const std::string which = joined(descriptions, found.candidates) + (more > 0 ? " and " + std::to_string(more) + " more" : "");
    if (exact)
      return fail(asked + " (its exact description is needed here); " +
                  (found.starting == 1 ? "one description starts with it: " : std::to_string(found.starting) + " descriptions start with it: ") +
                  which);
    return fail(asked + ", and " + std::to_string(found.starting) + " descriptions start with it: " + which);
  }
  if (found.candidates.empty()) return fail(asked + ": " + CRVG.name() + " holds no schemes");
  return fail(asked + "; the nearest: " + joined(descriptions, found.candidates));
}

// Folds the letters a to z by their codes, whatever the locale; accented letters of code page 437
// stay as they are and must match byte for byte.
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameKey(const std::string& a, const std::string& b) {
  const std::string x = clip(a), y = clip(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (folded(x[i]) != folded(y[i])) return false;
  return true;
}

}  // namespace

// The constant false lets a caller print and give up in one statement, "return fail(...)".
bool fail(const std::string& message) {
  std::fprintf(stderr, "corvik: %s\n", message.c_str());
  return false;
}

int finish(bool ok) {
  // Output may still sit in the stdio buffer, so a full disk can show up as late as this flush.
  // ferror() adds the writes that failed earlier, which a flush with nothing left to write would
  // not report. Either one turns a successful command into kFailed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    fail(std::string("cannot write standard output: ") + std::strerror(errno));
    return kFailed;
  }
  return ok ? kDone : kFailed;
}

bool enter(const std::string& directory) {
  // An empty name skips chdir() altogether, which would refuse it.
  if (directory.empty() || ::chdir(directory.c_str()) == 0) return true;
  return fail("cannot work in " + directory + ": " + std::strerror(errno));
}

bool createSchemes() {
  return CRVG.create() || fail("Cannot Create " + CRVG.name() + " - Error: " + CRVG.errorText());
}

bool openSchemes(bool* missing) {
  if (missing != nullptr) *missing = false;
  if (CRVG.open()) return true;
  const std::string& name = CRVG.name();
  switch (CRVG.errorCode()) {
    case rt::err::kFileNotFound: {
      // Sets the flag and returns true at once: with `missing` given, true does not yet mean an
      // open file, so the caller has to look at the flag before it reads.
      if (missing != nullptr) return *missing = true;
      char here[4096];
      const std::string folder = ::getcwd(here, sizeof here) ? here : ".";
      return fail("no " + name + " in " + folder + ": Corvik makes its record files when it is first started there");
    }
    case rt::err::kAccessDenied:
      // A refused open can come from permissions or from a lock. When both the file and the folder
      // are writable, permissions are ruled out and the lock is named; otherwise the general
      // message below gives the file's own error text.
      if (writableByUs(name.c_str()) && writableByUs("."))
        return fail(name + " is in use by a running Corvik; nothing was done");
      break;
    case rt::err::kKeyMustBeRebuilt:
      return fail(name + " - " + CRVG.errorText() + ": start Corvik in this folder once to rebuild it");
    default: break;
  }
  return fail("Cannot Open " + name + " - Error: " + CRVG.errorText());
}

bool readSchemes(std::vector<SchemeRecord>& schemes) {
  // Starts again from the first record in key order, wherever earlier reads left the file. Records
  // are appended, so `schemes` should come in empty, and after a failure it still holds those read
  // before the damaged one.
  CRVG.set();
  while (!CRVG.eof()) {
    if (!CRVG.next()) return fail(readFailure(CRVG));
    schemes.push_back(CRV);
  }
  return true;
}

std::string quoted(const std::string& cp437) { return "\"" + utf8Text(cp437) + "\""; }

bool choose(const std::vector<SchemeRecord>& schemes, const std::string& wanted, bool exact, SchemeRecord& chosen) {
  std::vector<std::string> descriptions;
  // One description for each scheme, in the same order, so that the index the lookup returns fits
  // `schemes` as well.
  for (const SchemeRecord& s : schemes) descriptions.push_back(s.DESCRIPTION.clip());
  const Lookup found = lookUp(descriptions, rt::utf8ToCp437(wanted), exact);
  if (found.found) {
    chosen = schemes[found.index];
    return true;
  }
  return notThere(descriptions, wanted, found, exact);
}

std::int32_t recordWithKey(const std::string& description) {
  // Clears what the previous record left in the buffer before the key is filled in, since the
  // position is set from this buffer.
  clear(CRV);
  CRV.DESCRIPTION = description;
  CRVG.setFromBuffer();
  // The record met at that place may belong to another description when the key does not exist, so
  // it is compared before it counts as found. Running past the last record also means not found,
  // 0; another error gives -1.
  if (CRVG.next()) return sameKey(CRV.DESCRIPTION.clip(), description) ? CRVG.recordNumber() : 0;
  return CRVG.errorCode() == rt::err::kRecordNotAvailable ? 0 : -1;
}

bool findExactly(const std::string& wanted) {
  // A description that code page 437 cannot spell, or longer than the field, is no scheme's.
  const rt::Cp437Text key = rt::utf8ToCp437Exactly(wanted);
  if (key.ok && clip(key.bytes).size() <= decltype(CRV.DESCRIPTION)::width) {
    const std::int32_t recno = recordWithKey(key.bytes);
    if (recno > 0) return true;
    if (recno < 0) return fail(readFailure(CRVG));
  }
  // Not there: the nearest are named when every description can be read.
  std::vector<std::string> descriptions;
  // This second pass overwrites CRV, so after a failure the buffer holds no scheme the caller may
  // use.
  CRVG.set();
  while (!CRVG.eof()) {
    // A damaged record costs just the list of nearest names: that the scheme is missing is known
    // already, so that is what gets reported.
    if (!CRVG.next()) return fail("no scheme \"" + wanted + "\"");
    descriptions.push_back(CRV.DESCRIPTION.clip());
  }
  return notThere(descriptions, wanted, lookUp(descriptions, rt::utf8ToCp437(wanted), true), true);
}

}  // namespace cli
