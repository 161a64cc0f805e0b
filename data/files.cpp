// The bound record files.
#include "data/files.h"

bool BoundFile::fetch(std::int32_t recno) {
  std::string b;
  if (!file_.fetch(recno, b)) return false;
  if (recno != 0) load(b);
  return true;
}

bool BoundFile::next() {
  std::string b;
  if (!file_.next(b)) return false;
  load(b);
  return true;
}

bool BoundFile::previous() {
  std::string b;
  if (!file_.previous(b)) return false;
  load(b);
  return true;
}

std::string readFailure(const BoundFile& file) { return "Cannot Read " + file.name() + " - " + file.errorText(); }

// Application ids tell our three kinds of file apart from each other and from foreign databases.
rt::RecordFileKind schemeFileKind() {
  return {"CRVG.DAT", 305, 0x43525647, rt::KeySpec{kSchemeKeyOffset, kSchemeKeyLength}};
}
rt::RecordFileKind defaultsFileKind() { return {"CDEF.DAT", 297, 0x43444546, std::nullopt}; }
rt::RecordFileKind systemFileKind() { return {"CSYS.DAT", 390, 0x43535953, std::nullopt}; }
