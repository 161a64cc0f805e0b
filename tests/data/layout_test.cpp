// The three record layouts as stored bytes: every field at its offset, the record lengths,
// the three kinds of clearing, and the file kinds built on them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/records.h"

namespace {

// Where a field lives in the struct, reached without the layout table under test.
struct Slot {
  // Exactly one of the three pointers is set, and it says what kind of field this is. mark() tests
  // text, then shortValue, and otherwise writes through longValue, so a slot with all three null
  // would be dereferenced.
  char* text = nullptr;
  std::int16_t* shortValue = nullptr;
  std::int32_t* longValue = nullptr;
};

// One row of the hand-written tables below. slot takes the record as an argument, so the same row
// serves the blank, marked and cleared records, and the pointers it returns last only as long as
// that record.
template <class R>
struct Expected {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::function<Slot(R&)> slot;
};

// #F turns the member's name into the row's name, so the name in the record table must be spelled
// as the struct member is. The integer forms fix the width at 2 and 4 bytes.
#define STR(R, F, OFF, W) Expected<R>{#F, OFF, W, [](R& r) { return Slot{r.F.data(), nullptr, nullptr}; }}
#define SHORT(R, F, OFF) Expected<R>{#F, OFF, 2, [](R& r) { return Slot{nullptr, &r.F, nullptr}; }}
#define LONG(R, F, OFF) Expected<R>{#F, OFF, 4, [](R& r) { return Slot{nullptr, nullptr, &r.F}; }}

// The stored layouts, written out from the record definitions.
const std::vector<Expected<SchemeRecord>> kScheme{
    STR(SchemeRecord, DESCRIPTION, 0, 65), STR(SchemeRecord, SWITCH, 65, 8),   STR(SchemeRecord, FILENAME, 73, 12),
    STR(SchemeRecord, TITLE, 85, 45),      STR(SchemeRecord, BGCOLOR, 130, 7), STR(SchemeRecord, TEXT, 137, 7),
    STR(SchemeRecord, LINK, 144, 7),       STR(SchemeRecord, ALINK, 151, 7),   STR(SchemeRecord, VLINK, 158, 7),
    STR(SchemeRecord, BGIMAGE, 165, 12),   SHORT(SchemeRecord, BORDER, 177),   SHORT(SchemeRecord, CELLPADDING, 179),
    SHORT(SchemeRecord, CELLSPACING, 181), STR(SchemeRecord, TBGCOLOR, 183, 7), STR(SchemeRecord, TBCOLOR, 190, 7),
    SHORT(SchemeRecord, WIDTH, 197),       LONG(SchemeRecord, HEIGHT, 199),    SHORT(SchemeRecord, ACROSS, 203),
    SHORT(SchemeRecord, DOWN, 205),        STR(SchemeRecord, LINKS, 207, 3),   STR(SchemeRecord, URL, 210, 45),
    STR(SchemeRecord, PATH, 255, 45),      STR(SchemeRecord, MASK, 300, 5),
};
// Like the scheme without SWITCH, so from FILENAME on each offset is 8 lower: FILENAME 73 becomes
// 65, MASK 300 becomes 292. There is no padding: WIDTH at 189 takes 2 bytes, HEIGHT starts at 191,
// ACROSS at 195.
const std::vector<Expected<DefaultsRecord>> kDefaults{
    STR(DefaultsRecord, DESCRIPTION, 0, 65),  STR(DefaultsRecord, FILENAME, 65, 12),  STR(DefaultsRecord, TITLE, 77, 45),
    STR(DefaultsRecord, BGCOLOR, 122, 7),     STR(DefaultsRecord, TEXT, 129, 7),      STR(DefaultsRecord, LINK, 136, 7),
    STR(DefaultsRecord, ALINK, 143, 7),       STR(DefaultsRecord, VLINK, 150, 7),     STR(DefaultsRecord, BGIMAGE, 157, 12),
    SHORT(DefaultsRecord, BORDER, 169),       SHORT(DefaultsRecord, CELLPADDING, 171), SHORT(DefaultsRecord, CELLSPACING, 173),
    STR(DefaultsRecord, TBGCOLOR, 175, 7),    STR(DefaultsRecord, TBCOLOR, 182, 7),   SHORT(DefaultsRecord, WIDTH, 189),
    LONG(DefaultsRecord, HEIGHT, 191),        SHORT(DefaultsRecord, ACROSS, 195),     SHORT(DefaultsRecord, DOWN, 197),
    STR(DefaultsRecord, LINKS, 199, 3),       STR(DefaultsRecord, URL, 202, 45),      STR(DefaultsRecord, PATH, 247, 45),
    STR(DefaultsRecord, MASK, 292, 5),
};
const std::vector<Expected<SystemRecord>> kSystem{
    STR(SystemRecord, CWORKING, 0, 78),    STR(SystemRecord, CBROWSER, 78, 78), STR(SystemRecord, CBROWSER2, 156, 78),
    STR(SystemRecord, CBROWSER3, 234, 78), STR(SystemRecord, CVIEWER, 312, 78),
};

// A named span over neighbouring fields, with no bytes of its own. In the scheme, BODY runs from
// BGCOLOR at 130 to the end of BGIMAGE at 177, which is 47 bytes.
struct Group {
  const char* name;
  std::size_t offset, width;
};

// Matches the full name, prefix included. The result points into the layout's own list, and is
// null when no entry has that name.
const FieldLayout* find(const RecordLayout& layout, const std::string& name) {
  for (const FieldLayout& f : layout.fields)
    if (f.name == name) return &f;
  return nullptr;
}

// Sets one field to a value that shows its exact place: a string of distinct letters, or
// integers whose bytes all differ.
std::string mark(const Slot& s, std::size_t width) {
  std::string bytes;
  if (s.text) {
    // The letters start over every 26 bytes, so a 45-byte field holds A to Z and then A to S.
    for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>('A' + i % 26);
    std::copy(bytes.begin(), bytes.end(), s.text);
  } else if (s.shortValue) {
    *s.shortValue = 0x1234;
    // Low byte first, as the record is stored.
    bytes = "\x34\x12";
  } else {
    *s.longValue = 0x12345678;
    bytes = "\x78\x56\x34\x12";
  }
  return bytes;
}

// Marks one field at a time and compares the packed record with a blank one, then holds the layout
// table to the same offsets and widths.
template <class R>
void checkLayout(const std::vector<Expected<R>>& fields, const std::vector<Group>& groups, std::size_t length) {
  R blank;
  clear(blank);
  const RecordLayout& layout = layoutOf(&blank);
  const std::string base = pack(blank);
  // Fatal, because the substr and replace calls below rely on the record having its full length.
  ASSERT_EQ(base.size(), length);
  ASSERT_EQ(layout.length, length);

  std::size_t covered = 0;
  for (const auto& f : fields) {
    // A fresh copy for each field, so that only one field differs from the blank record.
    R r = blank;
    const std::string bytes = mark(f.slot(r), f.width);
    const std::string packed = pack(r);
    ASSERT_EQ(packed.size(), length);
    EXPECT_EQ(packed.substr(f.offset, f.width), bytes) << f.name;
    // With the field's own bytes put back to blank, any difference left is a byte written
    // elsewhere.
    std::string rest = packed;
    rest.replace(f.offset, f.width, base.substr(f.offset, f.width));
    EXPECT_EQ(rest, base) << f.name << " touched bytes outside its own";

    R back;
    unpack(packed, back);
    EXPECT_TRUE(back == r) << f.name << " did not unpack to the same value";

    const std::string full = std::string(layout.prefix) + ":" + f.name;
    const FieldLayout* entry = find(layout, full);
    ASSERT_NE(entry, nullptr) << full;
    EXPECT_EQ(entry->offset, f.offset) << full;
    EXPECT_EQ(entry->width, f.width) << full;
    covered += f.width;
  }
  // Groups stay out of this sum, as they cover bytes already counted. For the system record it is
  // 5 x 78 = 390.
  EXPECT_EQ(covered, length) << "the fields fill the record exactly";
  for (const Group& g : groups) {
    const std::string full = std::string(layout.prefix) + ":" + g.name;
    const FieldLayout* entry = find(layout, full);
    ASSERT_NE(entry, nullptr) << full;
    EXPECT_EQ(entry->type, FieldType::Group);
    EXPECT_EQ(entry->offset, g.offset) << full;
    EXPECT_EQ(entry->width, g.width) << full;
  }
  // Catches a table entry missing from the lists above: the scheme needs 23 fields and 4 groups,
  // 27 entries.
  EXPECT_EQ(layout.fields.size(), fields.size() + groups.size()) << "a field of the table is not checked";
}

TEST(RecordLayout, SchemeRecordIs305Bytes) {
  checkLayout(kScheme, {{"BODY", 130, 47}, {"TABLE", 177, 20}, {"IMAGE", 197, 13}, {"PATHWAY", 210, 95}}, 305);
}
TEST(RecordLayout, DefaultsRecordIs297Bytes) {
  checkLayout(kDefaults, {{"BODY", 122, 47}, {"TABLE", 169, 20}, {"IMAGE", 189, 13}, {"PATHWAY", 202, 95}}, 297);
}
TEST(RecordLayout, SystemRecordIs390Bytes) { checkLayout(kSystem, {}, 390); }

// What clearing stores, as bytes at each field's offset.
template <class R>
void checkCleared(const std::vector<Expected<R>>& fields, ClearMode mode, char text, std::string_view shortBytes,
                  std::string_view longBytes) {
  R r;
  // Without this a clear() that skipped a field could pass on bytes that were already right.
  clear(r, mode == ClearMode::Highest ? ClearMode::Lowest : ClearMode::Highest);  // start from other bytes
  clear(r, mode);
  const std::string packed = pack(r);
  for (const auto& f : fields) {
    const Slot s = f.slot(r);
    const std::string want = s.text ? std::string(f.width, text) : std::string(s.shortValue ? shortBytes : longBytes);
    EXPECT_EQ(packed.substr(f.offset, f.width), want) << f.name;
  }
}

TEST(RecordClearing, ThreeForms) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes, where a plain C string would end at the first one.
  checkCleared(kScheme, ClearMode::Blank, ' ', "\0\0"sv, "\0\0\0\0"sv);
  // The lowest integers are one above the type's minimum: 0x8001 is -32767, stored as 01 80.
  checkCleared(kScheme, ClearMode::Lowest, '\0', "\x01\x80"sv, "\x01\0\0\x80"sv);
  checkCleared(kScheme, ClearMode::Highest, '\xFF', "\xFF\x7F"sv, "\xFF\xFF\xFF\x7F"sv);
  checkCleared(kDefaults, ClearMode::Lowest, '\0', "\x01\x80"sv, "\x01\0\0\x80"sv);
  // The system record has no integer fields, so the two empty views are not used.
  checkCleared(kSystem, ClearMode::Highest, '\xFF', ""sv, ""sv);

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
