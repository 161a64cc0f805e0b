// The commands on every scheme at once: list and export read them all, import writes many.
//
// list and export write nothing to any record file and print only once every record was read.
// import checks every scheme of its file before it writes one, then writes them all in one
// batch of the record file: the scheme file holds all of them or, after any failure or a
// crash, none.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/json_reader.h"
#include "app/record_text.h"
#include "app/scheme_fields.h"
#include "data/state.h"

namespace cli {

namespace {

// Every scheme in key order, read whole before anything is printed; false when one cannot be.
bool readAll(std::vector<SchemeRecord>& schemes) {
  if (!openSchemes()) return false;
  const bool read = readSchemes(schemes);
  CRVG.close();
  return read;
}

void printJson(const std::vector<SchemeRecord>& schemes) {
  std::fputs(schemes.empty() ? "[" : "[\n", stdout);
  for (std::size_t i = 0; i < schemes.size(); ++i)
    std::printf("  %s%s\n", jsonObject(schemes[i]).c_str(), i + 1 < schemes.size() ? "," : "");
  std::fputs("]\n", stdout);
}

// The whole of a file, or of standard input for "-"; false with the reason printed.
bool slurp(const std::string& path, std::string& text) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return fail("cannot read " + path + ": " + std::strerror(errno));
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  const bool bad = std::ferror(in) != 0;
  const int e = errno;
  if (in != stdin) std::fclose(in);
  return !bad || fail("cannot read " + path + ": " + std::strerror(e));
}

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string keyOf(const SchemeRecord& s) {
  std::string key(s.DESCRIPTION.full());
  for (char& c : key) c = folded(c);
  return key;
}

// One scheme of the file, made and checked.
struct Incoming {
  SchemeRecord scheme;
  json::Place at;
  std::int32_t existing = 0;  // the record it replaces; 0 for a new one
};

class Importer {
 public:
  Importer(std::string source, bool replace) : source_(std::move(source)), replace_(replace) {}

  // Makes the schemes of `array`'s items from `start`, collecting every problem.
  void take(const json::Value& array, const SchemeRecord& start) {
    for (std::size_t i = 0; i < array.items.size(); ++i) takeOne(i + 1, array.items[i], start);
  }
  // Checks each new scheme against the file: a description there is replaced or refused.
  void lookUp() {
    for (std::size_t i = 0; i < incoming_.size(); ++i) {
      Incoming& in = incoming_[i];
      const std::int32_t recno = recordWithKey(std::string(in.scheme.DESCRIPTION.full()));
      if (recno < 0) {
        problem(in.at, numbers_[i], in.scheme, readFailure(CRVG));
      } else if (recno > 0 && !replace_) {
        problem(in.at, numbers_[i], in.scheme,
                std::string(schemes::kDuplicateEntry) + ": " + CRVG.name() +
                    " has a scheme of this description (--replace replaces it)");
      }
      in.existing = recno;
    }
  }
  // Prints the problems (the first ones, when there are many); whether there were none.
  bool good() const {
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < problems_.size() && i < kShown; ++i) fail(problems_[i]);
    if (problems_.size() > kShown) fail("... and " + std::to_string(problems_.size() - kShown) + " more");
    return problems_.empty();
  }
  // Writes every scheme in one batch; false, with the file as it was, when one fails.
  bool write(int& added, int& replaced) {
    added = replaced = 0;
    if (!CRVG.begin()) return fail(CRVG.name() + " - Error: " + CRVG.errorText() + "; nothing was imported");
    for (const Incoming& in : incoming_) {
      bool ok = true;
      if (in.existing > 0) {
        ok = CRVG.fetch(in.existing);
        CRV = in.scheme;
        ok = ok && CRVG.rewrite();
        ++replaced;
      } else {
        CRVG.fetch(0);
        CRV = in.scheme;
        ok = CRVG.add();
        ++added;
      }
      if (!ok) {
        const std::string why = CRVG.errorText();
        CRVG.rollback();
        return fail(CRVG.name() + " - Error: " + why + " " + (in.existing > 0 ? "Changing CRVG" : "Adding to CRVG") +
                    " (\"" + utf8Text(in.scheme.DESCRIPTION.clip()) + "\"); nothing was imported");
      }
    }
    if (!CRVG.commit()) return fail(CRVG.name() + " - Error: " + CRVG.errorText() + "; nothing was imported");
    return true;
  }
  std::size_t count() const { return incoming_.size(); }

 private:
  std::string source_;
  bool replace_;
  std::vector<Incoming> incoming_;
  std::vector<std::size_t> numbers_;  // each incoming scheme's place in the file, from 1
  std::vector<std::string> problems_;

  void problem(const json::Place& at, std::size_t number, const SchemeRecord* scheme, const std::string& what) {
    std::string line = source_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": scheme " +
                       std::to_string(number);
    if (scheme != nullptr) line += " (\"" + utf8Text(scheme->DESCRIPTION.clip()) + "\")";
    problems_.push_back(line + ": " + what);
  }
  void problem(const json::Place& at, std::size_t number, const SchemeRecord& scheme, const std::string& what) {
    problem(at, number, &scheme, what);
  }

  void takeOne(std::size_t number, const json::Value& item, const SchemeRecord& start) {
    if (item.type != json::Value::Type::Object) {
      problem(item.at, number, nullptr, std::string(json::typeName(item.type)) + ", not an object of fields");
      return;
    }
    SchemeRecord scheme = start;
    const std::size_t before = problems_.size();
    // Each member's field; the description first, so that every problem of this scheme can
    // name it.
    const schemes::FieldRule* descriptionRule = schemes::ruleFor("DESCRIPTION");
    std::vector<std::pair<const schemes::FieldRule*, const json::Value*>> fields;
    std::set<const schemes::FieldRule*> given;
    const json::Value* description = nullptr;
    for (const auto& [name, value] : item.members) {
      std::string error;
      const schemes::FieldRule* rule = fieldNamed(name, error);
      if (rule == nullptr) {
        problem(value.at, number, nullptr, error);
      } else if (!given.insert(rule).second) {
        problem(value.at, number, nullptr, std::string(rule->name()) + " is given twice");
      } else if (rule == descriptionRule) {
        description = &value;
      } else {
        fields.emplace_back(rule, &value);
      }
    }
    if (description == nullptr) problem(item.at, number, nullptr, "no DESCRIPTION");
    if (problems_.size() != before || !field(number, *descriptionRule, *description, scheme, nullptr)) return;
    for (const auto& [rule, value] : fields) field(number, *rule, *value, scheme, &scheme);
    if (problems_.size() != before) return;
    for (const std::string& p : checkNewScheme(scheme, given)) problem(item.at, number, scheme, p);
    for (std::size_t i = 0; i < incoming_.size(); ++i) {
      if (keyOf(incoming_[i].scheme) == keyOf(scheme)) {
        problem(item.at, number, scheme,
                "has the description of scheme " + std::to_string(numbers_[i]) + " (line " +
                    std::to_string(incoming_[i].at.line) + ")");
        return;
      }
    }
    if (problems_.size() != before) return;
    incoming_.push_back({scheme, item.at, 0});
    numbers_.push_back(number);
  }

  // One member into its field; false with the problem noted. `named` is the scheme the problem
  // names (null before its description is known).
  bool field(std::size_t number, const schemes::FieldRule& rule, const json::Value& value, SchemeRecord& scheme,
             const SchemeRecord* named) {
    const bool numeric = rule.kind == schemes::FieldRule::Kind::Number;
    const json::Value::Type wanted = numeric ? json::Value::Type::Number : json::Value::Type::String;
    std::string why;
    if (value.type != wanted) {
      why = std::string(rule.name()) + ": takes " + std::string(json::typeName(wanted)) + ", not " +
            std::string(json::typeName(value.type));
    } else {
      why = assign(rule, value.text, scheme);
    }
    if (why.empty()) return true;
    problem(value.at, number, named, why);
    return false;
  }
};

}  // namespace

int listCommand(const Invocation& invocation) {
  std::vector<SchemeRecord> schemes;
  if (!readAll(schemes)) return kFailed;
  if (invocation.has(kJson)) {
    printJson(schemes);
  } else {
    for (const SchemeRecord& s : schemes)
      std::printf("%s\t%s\n", utf8Text(s.DESCRIPTION.clip()).c_str(), utf8Text(s.FILENAME.clip()).c_str());
  }
  return finish(true);
}

int exportCommand(const Invocation&) {
  std::vector<SchemeRecord> schemes;
  if (!readAll(schemes)) return kFailed;
  printJson(schemes);
  return finish(true);
}

int importCommand(const Invocation& invocation) {
  const std::string& path = invocation.arguments.front();
  const std::string source = path == "-" ? "standard input" : path;
  std::string text;
  if (!slurp(path, text)) return kFailed;
  const json::Reading reading = json::read(text);
  if (!reading.ok) {
    fail(source + ":" + std::to_string(reading.at.line) + ":" + std::to_string(reading.at.column) + ": " +
         reading.error + "; nothing was imported");
    return kFailed;
  }
  if (reading.value.type != json::Value::Type::Array) {
    fail(source + ": holds " + std::string(json::typeName(reading.value.type)) +
         ", not an array of schemes; nothing was imported");
    return kFailed;
  }

  bool missing = false;
  if (!openSchemes(&missing)) return kFailed;
  SchemeRecord start;
  if (!newScheme(start)) return kFailed;
  Importer importer(source, invocation.has(kReplace));
  importer.take(reading.value, start);
  if (!missing) importer.lookUp();
  if (!importer.good()) {
    fail("nothing was imported");
    return kFailed;
  }
  if (missing && !createSchemes()) return kFailed;
  int added = 0, replaced = 0;
  if (!importer.write(added, replaced)) return kFailed;
  CRVG.close();
  std::printf("%s: %zu scheme%s, %d added, %d replaced\n", source.c_str(), importer.count(),
              importer.count() == 1 ? "" : "s", added, replaced);
  return finish(true);
}

}  // namespace cli
