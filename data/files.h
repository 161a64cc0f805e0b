// The three record files, each bound to its record buffer: the runtime's record-file service
// in the terms of the records (fetch fills the buffer, add writes it).
#pragma once

#include <cstdint>
#include <string>

#include "data/records.h"
#include "runtime/record_file.h"

// What every bound file offers; the form protocol works through this.
class BoundFile {
 public:
  virtual ~BoundFile() = default;
  explicit BoundFile(rt::RecordFileKind kind) : file_(std::move(kind)) {}

  const std::string& name() const { return file_.name(); }
  bool isOpen() const { return file_.isOpen(); }
  bool open() { return file_.open(); }
  bool create() { return file_.create(); }
  bool build() { return file_.build(); }
  bool close() { return file_.close(); }
  // The buffer becomes the file's only record (see rt::RecordFile::replaceAll).
  rt::RecordFile::Replaced replaceAll() { return file_.replaceAll(bytes()); }

  // Fills the buffer; a failed fetch leaves it as it was. fetch(0) forgets the current record.
  bool fetch(std::int32_t recno);
  void set() { file_.set(); }
  void setFromBuffer() { file_.set(bytes()); }                       // set(key, key)
  void setFromBuffer(std::int32_t recno) { file_.set(bytes(), recno); }  // set(key, key, recno)
  bool next();
  bool previous();
  bool eof() { return file_.eof(); }
  bool bof() { return file_.bof(); }
  void skip(std::int32_t count) { file_.skip(count); }
  std::int32_t recordNumber() const { return file_.recordNumber(); }
  bool add() { return file_.add(bytes()); }
  bool rewrite() { return file_.rewrite(bytes()); }
  bool remove() { return file_.remove(); }
  bool duplicate() { return file_.duplicate(bytes()); }
  // A batch of writes kept or undone together (see rt::RecordFile::begin).
  bool begin() { return file_.begin(); }
  bool commit() { return file_.commit(); }
  bool rollback() { return file_.rollback(); }
  void cache(double fraction) { file_.cache(fraction); }
  void releaseCache() { file_.releaseCache(); }
  int errorCode() const { return file_.errorCode(); }
  const std::string& errorText() const { return file_.errorText(); }

  rt::RecordFile& raw() { return file_; }

 protected:
  virtual std::string bytes() const = 0;
  virtual void load(const std::string& bytes) = 0;

 private:
  rt::RecordFile file_;
};

template <class Record>
class DataFile : public BoundFile {
 public:
  DataFile(rt::RecordFileKind kind, Record& buffer) : BoundFile(std::move(kind)), buffer_(buffer) {}
  Record& buffer() { return buffer_; }

 protected:
  std::string bytes() const override { return pack(buffer_); }
  void load(const std::string& b) override { unpack(b, buffer_); }

 private:
  Record& buffer_;
};

using SchemeFile = DataFile<SchemeRecord>;
using DefaultsFile = DataFile<DefaultsRecord>;
using SystemFile = DataFile<SystemRecord>;

// What the user is told of a read that failed other than by a missing record, the file's
// name and the error text: "Cannot Read CRVG.DAT - DAMAGED RECORD 3".
std::string readFailure(const BoundFile& file);

// The kinds of the three files (names, lengths, application ids, the scheme key).
rt::RecordFileKind schemeFileKind();
rt::RecordFileKind defaultsFileKind();
rt::RecordFileKind systemFileKind();
