// The three record layouts, each listed once in a layout table that drives packing and clearing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/str.h"

enum class FieldType { String, Short, Long, Group };

// One field of a stored record: where it lies in the stored bytes and in the C++ struct.
struct FieldLayout {
  std::string_view name;    // "CRV:TITLE"
  FieldType type;
  std::size_t offset;       // in the stored record
  std::size_t width;        // bytes stored (a group: the bytes of its run of fields)
  std::size_t member;       // offsetof in the struct (unused for groups)
};

struct RecordLayout {
  std::string_view prefix;  // "CRV"
  std::size_t length;       // 305, 297, 390
  std::span<const FieldLayout> fields;
};

enum class ClearMode { Blank, Lowest, Highest };

// Scheme file CRVG.DAT: one record per scheme, keyed on the description.
struct SchemeRecord {
  Str<65> DESCRIPTION;
  Str<8> SWITCH;
  Str<12> FILENAME;
  Str<45> TITLE;
  Str<7> BGCOLOR, TEXT, LINK, ALINK, VLINK;
  Str<12> BGIMAGE;
  std::int16_t BORDER = 0, CELLPADDING = 0, CELLSPACING = 0;
  Str<7> TBGCOLOR, TBCOLOR;
  std::int16_t WIDTH = 0;
  std::int32_t HEIGHT = 0;
  std::int16_t ACROSS = 0, DOWN = 0;
  Str<3> LINKS;
  Str<45> URL, PATH;
  Str<5> MASK;
  bool operator==(const SchemeRecord&) const = default;
};

// Defaults file CDEF.DAT: record 1 only; the scheme fields without SWITCH.
struct DefaultsRecord {
  Str<65> DESCRIPTION;
  Str<12> FILENAME;
  Str<45> TITLE;
  Str<7> BGCOLOR, TEXT, LINK, ALINK, VLINK;
  Str<12> BGIMAGE;
  std::int16_t BORDER = 0, CELLPADDING = 0, CELLSPACING = 0;
  Str<7> TBGCOLOR, TBCOLOR;
  std::int16_t WIDTH = 0;
  std::int32_t HEIGHT = 0;
  std::int16_t ACROSS = 0, DOWN = 0;
  Str<3> LINKS;
  Str<45> URL, PATH;
  Str<5> MASK;
  bool operator==(const DefaultsRecord&) const = default;
};

// System file CSYS.DAT: record 1 only; the working directory and four programs.
struct SystemRecord {
  Str<78> CWORKING, CBROWSER, CBROWSER2, CBROWSER3, CVIEWER;
  bool operator==(const SystemRecord&) const = default;
};

const RecordLayout& layoutOf(const SchemeRecord*);
const RecordLayout& layoutOf(const DefaultsRecord*);
const RecordLayout& layoutOf(const SystemRecord*);

// Packs the struct into exactly layout.length stored bytes (little-endian, no padding), and back.
std::string packRecord(const RecordLayout& layout, const void* record);
void unpackRecord(const RecordLayout& layout, std::string_view bytes, void* record);
// Clears the whole record, or one field or group named like "CRV:TABLE".
void clearRecord(const RecordLayout& layout, void* record, ClearMode mode, std::string_view field = {});

template <class R>
std::string pack(const R& r) { return packRecord(layoutOf(&r), &r); }
template <class R>
void unpack(std::string_view bytes, R& r) { unpackRecord(layoutOf(&r), bytes, &r); }
template <class R>
void clear(R& r, ClearMode mode = ClearMode::Blank, std::string_view field = {}) {
  clearRecord(layoutOf(&r), &r, mode, field);
}

// The scheme key CRV:KEY1: the 65 description bytes with a-z turned to A-Z.
inline constexpr std::size_t kSchemeKeyOffset = 0;
inline constexpr std::size_t kSchemeKeyLength = 65;
