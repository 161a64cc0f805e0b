// Layout tables of the three records, and the packing and clearing they drive.
#include "data/records.h"

#include <cstring>

namespace {

// The field name is used twice, as text for the entry's name and as a member for its width and
// struct position, so only the stored offset is typed by hand. That offset must be where the
// previous field ends: DESCRIPTION takes bytes 0 to 64, so SWITCH starts at 65.
#define STRING_FIELD(R, P, F, OFF) FieldLayout{P ":" #F, FieldType::String, OFF, decltype(R::F)::width, offsetof(R, F)}
#define SHORT_FIELD(R, P, F, OFF) FieldLayout{P ":" #F, FieldType::Short, OFF, 2, offsetof(R, F)}
#define LONG_FIELD(R, P, F, OFF) FieldLayout{P ":" #F, FieldType::Long, OFF, 4, offsetof(R, F)}
// A group has no struct member of its own, so its last value is a placeholder 0 that must not be
// used as an address.
#define GROUP(P, F, OFF, LEN) FieldLayout{P ":" #F, FieldType::Group, OFF, LEN, 0}

// Group lengths are the sum of the fields they span: BODY is five colours of 7 bytes plus
// BGIMAGE's 12, hence 47, and ends at 177 where TABLE begins. Inserting or widening a field shifts
// every later offset, the group around it and the record length.
const FieldLayout kSchemeFields[] = {
    STRING_FIELD(SchemeRecord, "CRV", DESCRIPTION, 0),
    STRING_FIELD(SchemeRecord, "CRV", SWITCH, 65),
    STRING_FIELD(SchemeRecord, "CRV", FILENAME, 73),
    STRING_FIELD(SchemeRecord, "CRV", TITLE, 85),
    GROUP("CRV", BODY, 130, 47),
    STRING_FIELD(SchemeRecord, "CRV", BGCOLOR, 130),
    STRING_FIELD(SchemeRecord, "CRV", TEXT, 137),
    STRING_FIELD(SchemeRecord, "CRV", LINK, 144),
    STRING_FIELD(SchemeRecord, "CRV", ALINK, 151),
    STRING_FIELD(SchemeRecord, "CRV", VLINK, 158),
    STRING_FIELD(SchemeRecord, "CRV", BGIMAGE, 165),
    GROUP("CRV", TABLE, 177, 20),
    SHORT_FIELD(SchemeRecord, "CRV", BORDER, 177),
    SHORT_FIELD(SchemeRecord, "CRV", CELLPADDING, 179),
    SHORT_FIELD(SchemeRecord, "CRV", CELLSPACING, 181),
    STRING_FIELD(SchemeRecord, "CRV", TBGCOLOR, 183),
    STRING_FIELD(SchemeRecord, "CRV", TBCOLOR, 190),
    GROUP("CRV", IMAGE, 197, 13),
    SHORT_FIELD(SchemeRecord, "CRV", WIDTH, 197),
    LONG_FIELD(SchemeRecord, "CRV", HEIGHT, 199),
    SHORT_FIELD(SchemeRecord, "CRV", ACROSS, 203),
    SHORT_FIELD(SchemeRecord, "CRV", DOWN, 205),
    STRING_FIELD(SchemeRecord, "CRV", LINKS, 207),
    GROUP("CRV", PATHWAY, 210, 95),
    STRING_FIELD(SchemeRecord, "CRV", URL, 210),
    STRING_FIELD(SchemeRecord, "CRV", PATH, 255),
    STRING_FIELD(SchemeRecord, "CRV", MASK, 300),
};

// With no 8-byte SWITCH, each offset after DESCRIPTION is 8 lower than its scheme counterpart, for
// example TITLE at 77 against 85.
const FieldLayout kDefaultsFields[] = {
    STRING_FIELD(DefaultsRecord, "CDE", DESCRIPTION, 0),
    STRING_FIELD(DefaultsRecord, "CDE", FILENAME, 65),
    STRING_FIELD(DefaultsRecord, "CDE", TITLE, 77),
    GROUP("CDE", BODY, 122, 47),
    STRING_FIELD(DefaultsRecord, "CDE", BGCOLOR, 122),
    STRING_FIELD(DefaultsRecord, "CDE", TEXT, 129),
    STRING_FIELD(DefaultsRecord, "CDE", LINK, 136),
    STRING_FIELD(DefaultsRecord, "CDE", ALINK, 143),
    STRING_FIELD(DefaultsRecord, "CDE", VLINK, 150),
    STRING_FIELD(DefaultsRecord, "CDE", BGIMAGE, 157),
    GROUP("CDE", TABLE, 169, 20),
    SHORT_FIELD(DefaultsRecord, "CDE", BORDER, 169),
    SHORT_FIELD(DefaultsRecord, "CDE", CELLPADDING, 171),
    SHORT_FIELD(DefaultsRecord, "CDE", CELLSPACING, 173),
    STRING_FIELD(DefaultsRecord, "CDE", TBGCOLOR, 175),
    STRING_FIELD(DefaultsRecord, "CDE", TBCOLOR, 182),
    GROUP("CDE", IMAGE, 189, 13),
    SHORT_FIELD(DefaultsRecord, "CDE", WIDTH, 189),
    LONG_FIELD(DefaultsRecord, "CDE", HEIGHT, 191),
    SHORT_FIELD(DefaultsRecord, "CDE", ACROSS, 195),
    SHORT_FIELD(DefaultsRecord, "CDE", DOWN, 197),
    STRING_FIELD(DefaultsRecord, "CDE", LINKS, 199),
    GROUP("CDE", PATHWAY, 202, 95),
    STRING_FIELD(DefaultsRecord, "CDE", URL, 202),
    STRING_FIELD(DefaultsRecord, "CDE", PATH, 247),
    STRING_FIELD(DefaultsRecord, "CDE", MASK, 292),
};

const FieldLayout kSystemFields[] = {
    STRING_FIELD(SystemRecord, "CSY", CWORKING, 0),
    STRING_FIELD(SystemRecord, "CSY", CBROWSER, 78),
    STRING_FIELD(SystemRecord, "CSY", CBROWSER2, 156),
    STRING_FIELD(SystemRecord, "CSY", CBROWSER3, 234),
    STRING_FIELD(SystemRecord, "CSY", CVIEWER, 312),
};

// Each length is the end of the last field (MASK at 300 plus 5 gives 305) and must agree with the
// length in the matching file kind.
const RecordLayout kScheme{"CRV", 305, kSchemeFields};
const RecordLayout kDefaults{"CDE", 297, kDefaultsFields};
const RecordLayout kSystem{"CSY", 390, kSystemFields};

// Shifting fixes the stored order whatever the host's own byte order: 300 in two bytes becomes 2C
// 01.
void putLittleEndian(char* out, std::uint32_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t getLittleEndian(const char* in, std::size_t bytes) {
  std::uint32_t v = 0;
  // Going through unsigned char stops a byte such as 0xFF from being sign-extended and setting all
  // the higher bits.
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

void clearField(const FieldLayout& f, char* base, ClearMode mode) {
  char* p = base + f.member;
  switch (f.type) {
    case FieldType::String:
      // Compared as unsigned bytes, 0x00 fill sorts before and 0xFF fill after any other content.
      std::memset(p, mode == ClearMode::Blank ? ' ' : mode == ClearMode::Lowest ? 0x00 : 0xFF, f.width);
      break;
    case FieldType::Short: {
      // Lowest is the negative of Highest, one above the type's true minimum of -32768.
      std::int16_t v = mode == ClearMode::Blank ? 0 : mode == ClearMode::Lowest ? -32767 : 32767;
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldType::Long: {
      std::int32_t v = mode == ClearMode::Blank ? 0 : mode == ClearMode::Lowest ? -2147483647 : 2147483647;
      std::memcpy(p, &v, sizeof v);
      break;
    }
    // The fields inside a group have entries of their own and are cleared through those, each by
    // its type.
    case FieldType::Group:
      break;
  }
}

}  // namespace

// The pointer only selects the overload and is never read.
const RecordLayout& layoutOf(const SchemeRecord*) { return kScheme; }
const RecordLayout& layoutOf(const DefaultsRecord*) { return kDefaults; }
const RecordLayout& layoutOf(const SystemRecord*) { return kSystem; }

std::string packRecord(const RecordLayout& layout, const void* record) {
  // Group entries write nothing here; the plain fields between them cover every byte of the
  // record.
  std::string out(layout.length, ' ');
  const char* base = static_cast<const char*>(record);
  for (const FieldLayout& f : layout.fields) {
    if (f.type == FieldType::String) {
      std::memcpy(out.data() + f.offset, base + f.member, f.width);
    } else if (f.type == FieldType::Short) {
      std::int16_t v;
      std::memcpy(&v, base + f.member, sizeof v);
      // The unsigned cast keeps the bit pattern, so -2 is stored as FE FF.
      putLittleEndian(out.data() + f.offset, static_cast<std::uint16_t>(v), 2);
    } else if (f.type == FieldType::Long) {
      std::int32_t v;
      std::memcpy(&v, base + f.member, sizeof v);
      putLittleEndian(out.data() + f.offset, static_cast<std::uint32_t>(v), 4);
    }
  }
  return out;
}

void unpackRecord(const RecordLayout& layout, std::string_view bytes, void* record) {
  // Bytes of any other length leave the struct as it was, and the caller gets no sign of it. Past
  // this check, every table offset lies inside the input.
  if (bytes.size() != layout.length) return;
  char* base = static_cast<char*>(record);
  for (const FieldLayout& f : layout.fields) {
    if (f.type == FieldType::String) {
      std::memcpy(base + f.member, bytes.data() + f.offset, f.width);
    } else if (f.type == FieldType::Short) {
      // Narrowing to 16 bits before the signed cast restores negatives: FE FF reads as 65534 and
      // becomes -2.
      auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(getLittleEndian(bytes.data() + f.offset, 2)));
      std::memcpy(base + f.member, &v, sizeof v);
    } else if (f.type == FieldType::Long) {
      auto v = static_cast<std::int32_t>(getLittleEndian(bytes.data() + f.offset, 4));
      std::memcpy(base + f.member, &v, sizeof v);
    }
  }
}

void clearRecord(const RecordLayout& layout, void* record, ClearMode mode, std::string_view field) {
  char* base = static_cast<char*>(record);
  std::size_t from = 0, to = layout.length;  // the stored byte range to clear
  if (!field.empty()) {
    bool found = false;
    for (const FieldLayout& f : layout.fields) {
      if (f.name == field) {
        from = f.offset;
        to = f.offset + f.width;
        found = true;
        break;
      }
    }
    // An unknown name clears nothing instead of falling through to the whole record.
    if (!found) return;
  }
  for (const FieldLayout& f : layout.fields) {
    // A field is cleared only if it lies wholly inside the range. "CRV:TABLE" gives 177 to 197, so
    // BORDER through TBCOLOR are cleared, while WIDTH, from 197 to 199, is kept.
    if (f.type != FieldType::Group && f.offset >= from && f.offset + f.width <= to) clearField(f, base, mode);
  }
}
