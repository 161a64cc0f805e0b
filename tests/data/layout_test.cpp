// The three record layouts as stored bytes: one golden record of each, written out byte by
// byte, that packing must give and unpacking read back; the three kinds of clearing, on every
// field and every group; and the file kinds built on them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "data/records.h"

namespace {

using namespace std::string_view_literals;

enum class Kind { Text, Short, Long };

// One field of a golden record: its name and its stored bytes.
struct Piece {
  const char* name;
  Kind kind;
  std::string bytes;
};

std::string text(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, ' ');
  return out;
}

// A record as the files store it, written out byte by byte, field after field: what pack()
// must give for the record below, and what unpack() must read back into it. Every value is
// distinct, and every number has distinct bytes, so a field out of place or of the wrong
// width or byte order shows.
std::string joined(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) out += p.bytes;
  return out;
}

const std::vector<Piece> kGoldenScheme{
    {"DESCRIPTION", Kind::Text, text("Harbour Walk", 65)},
    {"SWITCH", Kind::Text, text("Create", 8)},
    {"FILENAME", Kind::Text, text("GALLERY.HTM", 12)},
    {"TITLE", Kind::Text, text("The Old Town", 45)},
    {"BGCOLOR", Kind::Text, text("#FFFFFF", 7)},
    {"TEXT", Kind::Text, text("#000000", 7)},
    {"LINK", Kind::Text, text("blue", 7)},
    {"ALINK", Kind::Text, text("red", 7)},
    {"VLINK", Kind::Text, text("purple", 7)},
    {"BGIMAGE", Kind::Text, text("back.gif", 12)},
    {"BORDER", Kind::Short, std::string("\xFE\xFF"sv)},       // -2
    {"CELLPADDING", Kind::Short, std::string("\x04\x03"sv)},  // 0x0304
    {"CELLSPACING", Kind::Short, std::string("\x06\x05"sv)},  // 0x0506
    {"TBGCOLOR", Kind::Text, text("navy", 7)},
    {"TBCOLOR", Kind::Text, text("silver", 7)},
    {"WIDTH", Kind::Short, std::string("\x64\x00"sv)},                 // 100
    {"HEIGHT", Kind::Long, std::string("\x70\x11\x01\x00"sv)},       // 70000, past a short
    {"ACROSS", Kind::Short, std::string("\x04\x00"sv)},                // 4
    {"DOWN", Kind::Short, std::string("\x34\x12"sv)},                  // 0x1234
    {"LINKS", Kind::Text, text("YES", 3)},
    {"URL", Kind::Text, text("http://example.org/", 45)},
    {"PATH", Kind::Text, text("pics/", 45)},
    {"MASK", Kind::Text, text("*.JPG", 5)},
};

SchemeRecord goldenScheme() {
  SchemeRecord r;
  r.DESCRIPTION = "Harbour Walk";
  r.SWITCH = "Create";
  r.FILENAME = "GALLERY.HTM";
  r.TITLE = "The Old Town";
  r.BGCOLOR = "#FFFFFF";
  r.TEXT = "#000000";
  r.LINK = "blue";
  r.ALINK = "red";
  r.VLINK = "purple";
  r.BGIMAGE = "back.gif";
  r.BORDER = -2;
  r.CELLPADDING = 0x0304;
  r.CELLSPACING = 0x0506;
  r.TBGCOLOR = "navy";
  r.TBCOLOR = "silver";
  r.WIDTH = 100;
  r.HEIGHT = 70000;
  r.ACROSS = 4;
  r.DOWN = 0x1234;
  r.LINKS = "YES";
  r.URL = "http://example.org/";
  r.PATH = "pics/";
  r.MASK = "*.JPG";
  return r;
}

// The scheme fields without SWITCH.
const std::vector<Piece> kGoldenDefaults = [] {
  std::vector<Piece> pieces = kGoldenScheme;
  pieces.erase(pieces.begin() + 1);
  return pieces;
}();

DefaultsRecord goldenDefaults() {
  const SchemeRecord s = goldenScheme();
  DefaultsRecord r;
  r.DESCRIPTION = s.DESCRIPTION;
  r.FILENAME = s.FILENAME;
  r.TITLE = s.TITLE;
  r.BGCOLOR = s.BGCOLOR;
  r.TEXT = s.TEXT;
  r.LINK = s.LINK;
  r.ALINK = s.ALINK;
  r.VLINK = s.VLINK;
  r.BGIMAGE = s.BGIMAGE;
  r.BORDER = s.BORDER;
  r.CELLPADDING = s.CELLPADDING;
  r.CELLSPACING = s.CELLSPACING;
  r.TBGCOLOR = s.TBGCOLOR;
  r.TBCOLOR = s.TBCOLOR;
  r.WIDTH = s.WIDTH;
  r.HEIGHT = s.HEIGHT;
  r.ACROSS = s.ACROSS;
  r.DOWN = s.DOWN;
  r.LINKS = s.LINKS;
  r.URL = s.URL;
  r.PATH = s.PATH;
  r.MASK = s.MASK;
  return r;
}

const std::vector<Piece> kGoldenSystem{
    {"CWORKING", Kind::Text, text("/home/ann/pictures/", 78)},
    {"CBROWSER", Kind::Text, text("/usr/bin/lynx", 78)},
    {"CBROWSER2", Kind::Text, text("/usr/bin/links", 78)},
    {"CBROWSER3", Kind::Text, text("/usr/bin/w3m", 78)},
    {"CVIEWER", Kind::Text, text("/usr/bin/less", 78)},
};

SystemRecord goldenSystem() {
  SystemRecord r;
  r.CWORKING = "/home/ann/pictures/";
  r.CBROWSER = "/usr/bin/lynx";
  r.CBROWSER2 = "/usr/bin/links";
  r.CBROWSER3 = "/usr/bin/w3m";
  r.CVIEWER = "/usr/bin/less";
  return r;
}

// The groups a field may be cleared by, with the fields each one runs over.
struct Group {
  const char* name;
  std::set<std::string> fields;
};
const std::vector<Group> kSchemeGroups{
    {"BODY", {"BGCOLOR", "TEXT", "LINK", "ALINK", "VLINK", "BGIMAGE"}},
    {"TABLE", {"BORDER", "CELLPADDING", "CELLSPACING", "TBGCOLOR", "TBCOLOR"}},
    {"IMAGE", {"WIDTH", "HEIGHT", "ACROSS", "DOWN", "LINKS"}},
    {"PATHWAY", {"URL", "PATH", "MASK"}},
};

// The bytes a clearing stores in a field of each kind.
std::string cleared(const Piece& p, ClearMode mode) {
  switch (mode) {
    case ClearMode::Blank: return p.kind == Kind::Text ? std::string(p.bytes.size(), ' ') : std::string(p.bytes.size(), '\0');
    case ClearMode::Lowest:
      return p.kind == Kind::Text ? std::string(p.bytes.size(), '\0')
             : p.kind == Kind::Short ? std::string("\x01\x80"sv) : std::string("\x01\0\0\x80"sv);
    case ClearMode::Highest:
      return p.kind == Kind::Text ? std::string(p.bytes.size(), '\xFF')
             : p.kind == Kind::Short ? std::string("\xFF\x7F"sv) : std::string("\xFF\xFF\xFF\x7F"sv);
  }
  return {};
}

// The golden record with the named fields cleared.
std::string goldenCleared(const std::vector<Piece>& pieces, ClearMode mode, const std::set<std::string>& fields) {
  std::string out;
  for (const Piece& p : pieces) out += fields.count(p.name) ? cleared(p, mode) : p.bytes;
  return out;
}

std::set<std::string> allOf(const std::vector<Piece>& pieces) {
  std::set<std::string> names;
  for (const Piece& p : pieces) names.insert(p.name);
  return names;
}

// Packing gives the golden bytes, unpacking them gives the record, the layout table lists
// every field of them and no other, and each group clears exactly its fields.
template <class R>
void checkGolden(const R& record, const std::vector<Piece>& pieces, const std::vector<Group>& groups,
                 std::size_t length) {
  const std::string golden = joined(pieces);
  ASSERT_EQ(golden.size(), length) << "the golden record itself";
  EXPECT_EQ(pack(record), golden);
  R back;
  clear(back, ClearMode::Highest);
  unpack(golden, back);
  EXPECT_TRUE(back == record) << "the golden bytes did not unpack to the record";

  const RecordLayout& layout = layoutOf(&record);
  EXPECT_EQ(layout.length, length);
  EXPECT_EQ(layout.fields.size(), pieces.size() + groups.size()) << "a field of the table is not in the golden record";
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.name);
    R r = record;
    clear(r, ClearMode::Highest, std::string(layout.prefix) + ":" + p.name);
    EXPECT_EQ(pack(r), goldenCleared(pieces, ClearMode::Highest, {p.name}));
  }
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    R r = record;
    clear(r, ClearMode::Lowest, std::string(layout.prefix) + ":" + g.name);
    EXPECT_EQ(pack(r), goldenCleared(pieces, ClearMode::Lowest, g.fields));
  }
}

TEST(RecordLayout, SchemeRecordIs305Bytes) { checkGolden(goldenScheme(), kGoldenScheme, kSchemeGroups, 305); }
TEST(RecordLayout, DefaultsRecordIs297Bytes) { checkGolden(goldenDefaults(), kGoldenDefaults, kSchemeGroups, 297); }
TEST(RecordLayout, SystemRecordIs390Bytes) { checkGolden(goldenSystem(), kGoldenSystem, {}, 390); }

// What each of the three clearings stores in every field, whatever it held.
TEST(RecordClearing, ThreeForms) {
  for (const ClearMode mode : {ClearMode::Blank, ClearMode::Lowest, ClearMode::Highest}) {
    SchemeRecord scheme = goldenScheme();
    clear(scheme, mode);
    EXPECT_EQ(pack(scheme), goldenCleared(kGoldenScheme, mode, allOf(kGoldenScheme)));
    DefaultsRecord defaults = goldenDefaults();
    clear(defaults, mode);
    EXPECT_EQ(pack(defaults), goldenCleared(kGoldenDefaults, mode, allOf(kGoldenDefaults)));
    SystemRecord system = goldenSystem();
    clear(system, mode);
    EXPECT_EQ(pack(system), goldenCleared(kGoldenSystem, mode, allOf(kGoldenSystem)));
  }

  SchemeRecord r;
  clear(r, ClearMode::Lowest);
  EXPECT_EQ(r.BORDER, -32767);
  EXPECT_EQ(r.HEIGHT, -2147483647);
  clear(r, ClearMode::Highest);
  EXPECT_EQ(r.WIDTH, 32767);
  EXPECT_EQ(r.HEIGHT, 2147483647);
}

TEST(RecordClearing, OneGroupOrOneField) {
  SchemeRecord r;
  clear(r, ClearMode::Highest);
  const std::string before = pack(r);
  clear(r, ClearMode::Blank, "CRV:TABLE");
  const std::string after = pack(r);
  EXPECT_EQ(after.substr(0, 177), before.substr(0, 177));
  // TABLE is three shorts, 6 zero bytes, then two 7-byte strings, 14 blanks.
  EXPECT_EQ(after.substr(177, 20), std::string(6, '\0') + std::string(14, ' '));
  EXPECT_EQ(after.substr(197), before.substr(197));

  // WIDTH and ACROSS lie on either side of HEIGHT and must still hold the highest value from the
  // first clear().
  clear(r, ClearMode::Lowest, "CRV:HEIGHT");
  EXPECT_EQ(r.HEIGHT, -2147483647);
  EXPECT_EQ(r.WIDTH, 32767);
  EXPECT_EQ(r.ACROSS, 32767);
}

TEST(RecordLayout, HeightKeepsValuesAboveAShort) {
  SchemeRecord r;
  // 40000 is 0x9C40, above the 32767 a short can hold, so it comes back intact only if all four
  // bytes are kept.
  r.HEIGHT = 40000;
  const std::string packed = pack(r);
  // The length is given because the literal contains zero bytes.
  EXPECT_EQ(packed.substr(199, 4), std::string("\x40\x9C\x00\x00", 4));
  SchemeRecord back;
  unpack(packed, back);
  EXPECT_EQ(back.HEIGHT, 40000);
}

TEST(FileKinds, NamesLengthsKeyAndDistinctIds) {
  const rt::RecordFileKind kinds[] = {schemeFileKind(), defaultsFileKind(), systemFileKind()};
  EXPECT_EQ(kinds[0].fileName, "CRVG.DAT");
  EXPECT_EQ(kinds[0].recordLength, 305u);
  // Fatal, since the next lines read through the optional. The key is the first 65 bytes, the
  // DESCRIPTION field.
  ASSERT_TRUE(kinds[0].key.has_value());
  EXPECT_EQ(kinds[0].key->offset, 0u);
  EXPECT_EQ(kinds[0].key->length, 65u);
  EXPECT_EQ(kinds[1].fileName, "CDEF.DAT");
  EXPECT_EQ(kinds[1].recordLength, 297u);
  EXPECT_FALSE(kinds[1].key.has_value());
  EXPECT_EQ(kinds[2].fileName, "CSYS.DAT");
  EXPECT_EQ(kinds[2].recordLength, 390u);
  EXPECT_FALSE(kinds[2].key.has_value());
  // A set drops duplicates, so a size of 3 means the ids all differ. Zero must not be among them.
  std::set<std::uint32_t> ids{kinds[0].applicationId, kinds[1].applicationId, kinds[2].applicationId};
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.count(0u), 0u);
}

}  // namespace
