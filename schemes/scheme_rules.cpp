// The scheme form's rules, read off its declaration, and a new scheme's start from the defaults.
#include "schemes/scheme_rules.h"

#include <cstring>
#include <type_traits>
#include <variant>

#include "build_settings.h"
#include "data/state.h"
#include "schemes/scheme_form.h"

namespace schemes {

namespace {

// The scheme record's field that a form variable edits (the form is bound to CRV).
const FieldLayout* fieldAt(const scr::Var& var) {
  const auto* at = static_cast<const char*>(var.address());
  const auto* base = reinterpret_cast<const char*>(&CRV);
  // The form variable is recognised by its address: the field whose offset from the start of CRV
  // matches is the one edited. Groups are passed over because a group can start at the same offset
  // as its first field and would be found in its place.
  for (const FieldLayout& f : layoutOf(&CRV).fields)
    if (f.type != FieldType::Group && at == base + f.member) return &f;
  return nullptr;
}

// Works in two passes: the first collects a rule from each entry and menu in screen order, the
// second sorts them by the record's layout.
std::vector<FieldRule> readRules() {
  std::vector<FieldRule> byForm;
  for (const scr::Element& e : schemeForm().elements) {
    std::visit(
        [&](const auto& element) {
          using T = std::decay_t<decltype(element)>;
          // Texts, boxes, controls and the other element types match neither branch and give no
          // rule.
          if constexpr (std::is_same_v<T, scr::Entry>) {
            const bool number = element.picture.kind == scr::Picture::Number;
            byForm.push_back({fieldAt(element.var), number ? FieldRule::Kind::Number : FieldRule::Kind::Text,
                              static_cast<std::size_t>(element.picture.width), {}, false});
          } else if constexpr (std::is_same_v<T, scr::Menu>) {
            // The width starts at 0 and grows to the longest item: "Create" makes it 6, "NoCreate"
            // then 8.
            FieldRule rule{fieldAt(element.var), FieldRule::Kind::Choice, 0, {}, element.attr.required};
            for (const scr::Item& item : element.items) {
              rule.choices.push_back(item.text);
              rule.width = std::max(rule.width, item.text.size());
            }
            byForm.push_back(rule);
          }
        },
        e);
  }
  // In the record's order: the order the commands name and write the fields in.
  std::vector<FieldRule> rules;
  // Comparing pointers works because fieldAt took them from this same table. A rule whose variable
  // was not found in CRV has a null field, matches nothing and drops out, so the rules returned
  // have a field.
  for (const FieldLayout& f : layoutOf(&CRV).fields)
    for (const FieldRule& r : byForm)
      if (r.field == &f) rules.push_back(r);
  return rules;
}

// Only a to z are folded; accented letters of the code page must match exactly.
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// The result is 32 bits wide, so n may be at most 9; the form's number pictures go up to 4.
std::int32_t tenTo(std::size_t n) {
  std::int32_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Plain decimal: an optional minus and digits, nothing else.
bool parseWhole(std::string_view text, std::int64_t& value) {
  std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // Refuses an empty text and a lone minus, which also makes text[0] valid below. At most ten
  // digits, leading zeros included, keep the sum far inside 64 bits.
  if (i == text.size() || text.size() - i > 10) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (text[0] == '-') value = -value;
  return true;
}

// Joins the choices for a message: two give "YES or NO", three would give "A, B or C".
std::string alternatives(const FieldRule& rule) {
  std::string out;
  for (std::size_t i = 0; i < rule.choices.size(); ++i)
    out += (i == 0 ? "" : i + 1 == rule.choices.size() ? " or " : ", ") + rule.choices[i];
  return out;
}

}  // namespace

// Without a colon find returns npos, and adding 1 wraps it to 0, so the whole name comes back.
std::string_view FieldRule::name() const { return field->name.substr(field->name.find(':') + 1); }
// The minus sign takes one of the characters: width 4 gives -(1000 - 1) = -999, and width 1 leaves
// no room for a negative number.
std::int32_t FieldRule::lowest() const { return width > 1 ? -(tenTo(width - 1) - 1) : 0; }
std::int32_t FieldRule::highest() const { return tenTo(width) - 1; }

// The rules are read on the first call and kept, so references to them and the pointers from
// ruleFor stay valid while the program runs.
const std::vector<FieldRule>& schemeFieldRules() {
  static const std::vector<FieldRule> rules = readRules();
  return rules;
}

const FieldRule* ruleFor(std::string_view name) {
  for (const FieldRule& r : schemeFieldRules())
    if (sameLetters(r.name(), name)) return &r;
  return nullptr;
}

// Each check comes before the first write to the record, which is what leaves it unchanged on a
// refusal.
std::string storeValue(const FieldRule& rule, std::string_view value, SchemeRecord& scheme) {
  const std::string text = clip(value);
  char* at = reinterpret_cast<char*>(&scheme) + rule.field->member;
  switch (rule.kind) {
    case FieldRule::Kind::Choice: {
      // A blank optional choice goes to the blank fill at the end; a blank required one matches no
      // choice and gets the message.
      if (text.empty() && !rule.required) break;
      for (const std::string& choice : rule.choices) {
        if (!sameLetters(choice, text)) continue;
        // Blanks go in first, or "Create" stored over "NoCreate" would leave "Createte".
        std::memset(at, ' ', rule.field->width);
        std::memcpy(at, choice.data(), choice.size());
        return "";
      }
      return "takes " + alternatives(rule) + (rule.required ? "" : ", or nothing");
    }
    case FieldRule::Kind::Text:
      if (text.size() > rule.width)
        return "takes at most " + std::to_string(rule.width) + " characters; this value has " +
               std::to_string(text.size());
      break;
    case FieldRule::Kind::Number: {
      std::int64_t v = 0;
      // An empty text skips the parsing and keeps v at 0. In three characters -99 passes and -100
      // is refused.
      if (!text.empty() && (!parseWhole(text, v) || v < rule.lowest() || v > rule.highest()))
        return "takes a whole number from " + std::to_string(rule.lowest()) + " to " + std::to_string(rule.highest());
      if (rule.field->type == FieldType::Short) {
        // The range check has to keep v within 16 bits; four characters reach 9999 at most. memcpy
        // is used because the field is reached as raw bytes at an offset.
        const auto n = static_cast<std::int16_t>(v);
        std::memcpy(at, &n, sizeof n);
      } else {
        const auto n = static_cast<std::int32_t>(v);
        std::memcpy(at, &n, sizeof n);
      }
      return "";
    }
  }
  // Reached by accepted texts and by a blank optional choice. The copy has no bound of its own: it
  // relies on the width check and on a record field at least as wide as its picture.
  std::memset(at, ' ', rule.field->width);
  std::memcpy(at, text.data(), text.size());
  return "";
}

// Goes by the stored type, not by the rule's kind, and shows a number as it stands without
// checking its range.
std::string fieldValue(const FieldRule& rule, const SchemeRecord& scheme) {
  const char* at = reinterpret_cast<const char*>(&scheme) + rule.field->member;
  switch (rule.field->type) {
    case FieldType::Short: {
      std::int16_t v = 0;
      std::memcpy(&v, at, sizeof v);
      return std::to_string(v);
    }
    case FieldType::Long: {
      std::int32_t v = 0;
      std::memcpy(&v, at, sizeof v);
      return std::to_string(v);
    }
    default: return clip(std::string_view(at, rule.field->width));
  }
}

bool fileNameMissing(const SchemeRecord& scheme) { return scheme.FILENAME.blank(); }

void copyDefaults(const DefaultsRecord& defaults, SchemeRecord& scheme) {
  // Replaces any description the scheme already had.
  scheme.DESCRIPTION = build::kPlaceholderDescription;
  scheme.FILENAME = defaults.FILENAME;
  scheme.TITLE = defaults.TITLE;
  scheme.BGCOLOR = defaults.BGCOLOR;
  scheme.TEXT = defaults.TEXT;
  scheme.LINK = defaults.LINK;
  scheme.ALINK = defaults.ALINK;
  scheme.VLINK = defaults.VLINK;
  scheme.WIDTH = defaults.WIDTH;
  scheme.HEIGHT = defaults.HEIGHT;
  scheme.ACROSS = defaults.ACROSS;
  scheme.DOWN = defaults.DOWN;
  scheme.BORDER = defaults.BORDER;
  scheme.CELLPADDING = defaults.CELLPADDING;
  scheme.CELLSPACING = defaults.CELLSPACING;
  scheme.TBGCOLOR = defaults.TBGCOLOR;
  scheme.TBCOLOR = defaults.TBCOLOR;
  scheme.LINKS = defaults.LINKS;
  scheme.URL = defaults.URL;
  scheme.PATH = defaults.PATH;
  scheme.MASK = defaults.MASK;
  // The background image and the switch are not copied.
}

}  // namespace schemes
