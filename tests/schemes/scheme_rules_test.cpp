// The scheme form's rules as the commands use them: read off the form's declaration, and
// applied to values without cutting one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/scheme_rules.h"

namespace {

using Kind = schemes::FieldRule::Kind;

// Comparing the whole vector pins the order of schemeFieldRules() as well as its names, so a form
// field added, dropped or moved fails here first.
TEST(SchemeRules, EveryFieldOfTheRecordHasTheRuleOfItsFormField) {
  std::vector<std::string> names;
  for (const schemes::FieldRule& r : schemes::schemeFieldRules()) names.emplace_back(r.name());
  EXPECT_EQ(names, (std::vector<std::string>{"DESCRIPTION", "SWITCH", "FILENAME", "TITLE", "BGCOLOR", "TEXT", "LINK",
                                             "ALINK", "VLINK", "BGIMAGE", "BORDER", "CELLPADDING", "CELLSPACING",
                                             "TBGCOLOR", "TBCOLOR", "WIDTH", "HEIGHT", "ACROSS", "DOWN", "LINKS", "URL",
                                             "PATH", "MASK"}));
  // The first row asks for "description" in small letters, so the lookup must ignore case. The
  // width of a number field counts its sign: BORDER, 3 wide, runs from -99 to 999.
  struct Case {
    const char* name;
    Kind kind;
    std::size_t width;
    std::vector<std::string> choices;
    bool required;
  } cases[] = {
      {"description", Kind::Text, 65, {}, false}, {"FILENAME", Kind::Text, 12, {}, false},
      {"MASK", Kind::Text, 5, {}, false},         {"BORDER", Kind::Number, 3, {}, false},
      {"HEIGHT", Kind::Number, 4, {}, false},     {"ACROSS", Kind::Number, 2, {}, false},
      {"SWITCH", Kind::Choice, 8, {"Create", "NoCreate"}, false},
      {"LINKS", Kind::Choice, 3, {"YES", "NO"}, true},
  };
  // The null check is an ASSERT because the lines after it read through r; an unknown name ends
  // the test instead of crashing it.
  for (const Case& c : cases) {
    const schemes::FieldRule* r = schemes::ruleFor(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->kind, c.kind) << c.name;
    EXPECT_EQ(r->width, c.width) << c.name;
    EXPECT_EQ(r->choices, c.choices) << c.name;
    EXPECT_EQ(r->required, c.required) << c.name;
  }
  // A name must match a field exactly: neither a group such as BODY nor a name with the "CRV:"
  // prefix finds a rule.
  EXPECT_EQ(schemes::ruleFor("KEY1"), nullptr);
  EXPECT_EQ(schemes::ruleFor("BODY"), nullptr) << "a group is no field";
  EXPECT_EQ(schemes::ruleFor("CRV:WIDTH"), nullptr);
  // Four columns hold "-999" or "9999", so the minus sign costs the lower bound a digit; ACROSS
  // with two columns runs from -9 to 99.
  EXPECT_EQ(schemes::ruleFor("WIDTH")->lowest(), -999);
  EXPECT_EQ(schemes::ruleFor("ACROSS")->highest(), 99);
}

// Each row starts from the same filled record, stores one value through the field's rule and
// compares the reason given; a value is either stored in full or changes nothing, never cut to
// fit.
TEST(SchemeRules, ValuesAreTakenWholeOrRefusedLeavingTheRecord) {
  struct Case {
    const char* field;
    std::string value;
    std::string stored;  // as fieldValue shows it afterwards; "" with a reason means unchanged
    std::string reason;  // "" when taken
  } cases[] = {
      {"FILENAME", "GALLERY.HTM", "GALLERY.HTM", ""},
      {"FILENAME", "GALLERY1.HTML", "", "takes at most 12 characters; this value has 13"},
      {"FILENAME", "GALLERY.HTM     ", "GALLERY.HTM", ""},  // trailing blanks are padding
      {"MASK", "  *.J", "  *.J", ""},                     // leading ones are kept
      {"DESCRIPTION", std::string(65, 'x'), std::string(65, 'x'), ""},
      {"DESCRIPTION", std::string(66, 'x'), "", "takes at most 65 characters; this value has 66"},
      {"WIDTH", "9999", "9999", ""},
      {"WIDTH", "-999", "-999", ""},
      {"WIDTH", "10000", "", "takes a whole number from -999 to 9999"},
      {"WIDTH", "-1000", "", "takes a whole number from -999 to 9999"},
      {"HEIGHT", "0075", "75", ""},
      {"HEIGHT", "", "0", ""},  // blank, as an emptied number field
      {"BORDER", "1e2", "", "takes a whole number from -99 to 999"},
      {"BORDER", "+1", "", "takes a whole number from -99 to 999"},
      {"BORDER", "1.0", "", "takes a whole number from -99 to 999"},
      {"BORDER", "-", "", "takes a whole number from -99 to 999"},
      {"ACROSS", "99999999999999999999", "", "takes a whole number from -9 to 99"},
      {"LINKS", "no", "NO", ""},
      {"LINKS", "", "", "takes YES or NO"},
      {"LINKS", "maybe", "", "takes YES or NO"},
      {"SWITCH", "nocreate", "NoCreate", ""},
      {"SWITCH", "", "", ""},
      {"SWITCH", "Off", "", "takes Create or NoCreate, or nothing"},
  };
  for (const Case& c : cases) {
    // The starting values differ from the results expected below, so a value that was accepted but
    // not stored shows up: HEIGHT goes from 7 to 75, LINKS from YES to NO.
    SchemeRecord s;
    s.FILENAME = "OLD.HTM";
    s.DESCRIPTION = "Old";
    s.MASK = "*.X";
    s.WIDTH = 7;
    s.HEIGHT = 7;
    s.BORDER = 7;
    s.ACROSS = 7;
    s.LINKS = "YES";
    s.SWITCH = "Create";
    // The copy covers the whole record, so a refusal that altered some other field would be
    // noticed too.
    const SchemeRecord before = s;
    // The result is dereferenced at once, so a row added to the table must name a field that
    // ruleFor knows.
    const schemes::FieldRule& rule = *schemes::ruleFor(c.field);
    EXPECT_EQ(schemes::storeValue(rule, c.value, s), c.reason) << c.field << "=" << c.value;
    // An empty `stored` is compared only when no reason is expected. For SWITCH with "" it means
    // the field really became blank.
    if (c.reason.empty()) {
      EXPECT_EQ(schemes::fieldValue(rule, s), c.stored) << c.field << "=" << c.value;
    } else {
      EXPECT_EQ(s, before) << c.field << "=" << c.value;
    }
  }
}

}  // namespace
