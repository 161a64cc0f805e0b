// Record files: fixed-length records in an SQLite database, optionally with one unique key.
//
// Every operation sets errorCode()/errorText() (0 and "" on success). Records are passed as
// byte strings of exactly the file's record length. Key order is (key value, record number),
// where the key value is a byte range of the record with a-z turned to A-Z, compared as bytes.
// Files without a key read in record-number order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace rt {

struct KeySpec {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// What a record file is: its name, record length, the application id that marks files of
// this kind, and its key (if any).
struct RecordFileKind {
  std::string fileName;
  std::size_t recordLength = 0;
  std::uint32_t applicationId = 0;
  std::optional<KeySpec> key;
};

class RecordFile {
 public:
  explicit RecordFile(RecordFileKind kind);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& name() const;  // the operating-system name, as opened
  std::size_t recordLength() const;
  bool isOpen() const;

  // Opens an existing file for reading and writing (never creates). Fails with 2 (missing),
  // 5 (no permission, read-only, held by another instance), 36 (not a file of this kind,
  // damaged), 46 (key index missing or out of date).
  bool open();
  // Creates the file empty, with its key, replacing an existing one, and leaves it open.
  bool create();
  // Rebuilds the key from the records (into a new file beside it, an rt::ReplaceFile, renamed
  // over the old one); leaves it open.
  // A record of the wrong length fails it with 91 and leaves the file as it was; keys stored
  // beside the records are not trusted here but computed afresh.
  bool build();
  bool close();

  // What replaceAll() came to.
  struct Replaced {
    enum class Failed { Nothing, Create, Add, Rename, Reopen };
    Failed failed = Failed::Nothing;
    bool ok() const { return failed == Failed::Nothing; }
    // Whether the file holds the one new record (so too when reopening it then failed).
    bool inPlace() const { return failed == Failed::Nothing || failed == Failed::Reopen; }
  };
  // Makes `record` the file's only record, number 1, whatever the file held or whether it
  // opens at all. The record goes into a new file beside this one (an rt::ReplaceFile, under a
  // name of this process's own), renamed over it once whole: after a crash at any moment the file is the
  // old one or the new one, whole. On success the file is open at no record. A failure to
  // create, fill or rename the new file removes it and leaves this file as it was (open again
  // if it was open); Reopen: the new file is in place but did not open. errorCode() and
  // errorText() tell why.
  Replaced replaceAll(std::string_view record);

  // Fetch by record number into `record`. Number 0 reads nothing and forgets the current
  // record (the lists do it before an add). 35 when there is no such record; `record` unchanged.
  // Every record read here or by next()/previous() is checked: one whose stored bytes are not
  // the record length, or whose stored key is not the one its bytes give, fails with 91 and
  // the text "DAMAGED RECORD <number>", leaving `record`, the current record and the position
  // as they were (skip() steps over it).
  bool fetch(std::int32_t recno, std::string& record);

  // Positioning for next/previous. set(): before the first record. set(record): at the first
  // key value at or after the record's key. set(record, recno): at that key value and number.
  // After a set, next() reads the first record at or after the position and previous() the
  // first at or before it; after a read, next/previous move on from the record read.
  void set();
  void set(std::string_view record);
  void set(std::string_view record, std::int32_t recno);
  bool next(std::string& record);
  bool previous(std::string& record);
  bool eof();  // no record left for next()
  bool bof();  // no record left for previous()
  // Moves count records forward (negative: backward) without fetching.
  void skip(std::int32_t count);
  std::int32_t recordNumber() const;  // the current record, 0 when none

  // Each write is one durable transaction, committed before the call returns, unless a batch
  // is open (begin()): then it joins the batch.
  bool add(std::string_view record);      // becomes the current record; 40 on a duplicate key
  bool rewrite(std::string_view record);  // the current record; 40 if the key is another's
  bool remove();                          // the current record
  // Whether another record than the current one holds this record's key value.
  bool duplicate(std::string_view record);

  // A batch: the adds, rewrites and removes between begin() and commit() are one transaction,
  // so that after a crash at any moment the file holds all of them or none. Inside a batch a
  // write that fails (40 on a duplicate key) changes nothing and leaves the batch open with the
  // writes before it; one whose failure ended the transaction itself (a full disk, an I/O
  // error) makes every later write and the commit fail too, so nothing of the batch can be
  // committed piecemeal. Reads inside a batch see its writes.
  //
  // begin(): 37 when the file is not open, 90 when a batch is open already. commit(): makes
  // the batch durable before it returns; on failure the batch is undone and closed, and the
  // file is as it was before begin(). rollback(): undoes the batch and closes it; always
  // succeeds on an open file. After a failed commit or a rollback there is no current record
  // and reading starts again before the first record. close() undoes an open batch.
  bool begin();
  bool commit();
  bool rollback();
  bool inBatch() const;

  // Keeps about this fraction of the key's index in memory (SQLite's page cache).
  void cache(double fraction);
  void releaseCache();

  int errorCode() const;
  const std::string& errorText() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt
