// Record files as SQLite databases: one table of fixed-length records, optionally one unique key.
#include "runtime/record_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/posix_io.h"
#include "runtime/replace_file.h"

namespace rt {

namespace {

// Stored in user_version. Raise it when the key's definition (range, folding) changes: files
// with an older value then report 46 and get their key rebuilt.
constexpr int kKeyVersion = 1;
constexpr const char* kIndexSql = "CREATE UNIQUE INDEX records_key ON records(key)";
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
constexpr int kDefaultCacheKiB = 2000;  // SQLite's own default cache_size

std::string tableSql(const RecordFileKind& kind) {
  std::string sql = "CREATE TABLE records(recno INTEGER PRIMARY KEY, data BLOB NOT NULL CHECK(length(data) = " +
                    std::to_string(kind.recordLength) + ")";
  if (kind.key) sql += ", key BLOB NOT NULL";
  return sql + ")";
}

// Our code for what SQLite reported.
int codeFor(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return err::kAccessDenied;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return err::kInvalidDataFile;
    case SQLITE_NOMEM:
      return err::kInsufficientMemory;
    case SQLITE_CONSTRAINT:
      return (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) ? err::kDuplicateKey
                                                                                   : err::kInvalidData;
    default:
      return err::kOther;
  }
}

// Our code for a failed stat/open of the file itself.
int codeForErrno(int e) {
  switch (e) {
    case ENOENT: return err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return err::kAccessDenied;
    case EMFILE:
    case ENFILE: return err::kTooManyOpenFiles;
    case ENOMEM: return err::kInsufficientMemory;
    case ENAMETOOLONG: return err::kInvalidFilename;
    default: return err::kOther;
  }
}

// Writable for us and not marked read-only. The mode bits count even for root, so that a
// file or directory the user marked read-only is refused in the same way for everyone.
bool writable(const std::string& path, const struct stat& st) {
  return access(path.c_str(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The new name survives a crash. A folder that cannot be synced leaves nothing better to do:
// the rename itself has happened.
void syncFolderOf(const std::string& path) { (void)syncFolder(folderOf(path)); }

// A prepared statement, finalized with its owner.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare(sqlite3* db, const std::string& sql) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the step that uses it is over, so that none stays open across writes.
class Use {
 public:
  explicit Use(const Statement& s) : stmt_(s.get()) {}
  ~Use() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

void bindBlob(sqlite3_stmt* s, int index, const std::string& bytes) {
  // Never a null pointer: that would bind NULL instead of an empty blob.
  static const char kEmpty = 0;
  sqlite3_bind_blob(s, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::string columnBlob(sqlite3_stmt* s, int column) {
  const void* p = sqlite3_column_blob(s, column);
  int n = sqlite3_column_bytes(s, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Settings of every connection before it reads anything: nothing in a file can run code.
void harden(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_busy_timeout(db, 0);
}

// One integer from a query such as "PRAGMA user_version".
int queryInt(sqlite3* db, const char* sql, std::int64_t& value) {
  Statement s;
  int rc = s.prepare(db, sql);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_int64(s.get(), 0);
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
}

// A position in key order: (key value, record number). Files without a key use the number only.
struct Bound {
  std::string key;
  std::int64_t recno = kLowest;
};

struct Row {
  std::int64_t recno = 0;
  std::string key;
  std::string data;
};

}  // namespace

struct RecordFile::Impl {
  RecordFileKind kind;
  sqlite3* db = nullptr;
  ErrorState error;
  std::int64_t current = 0;
  bool writeFailed = false;  // the last write met a full disk or an I/O error
  bool batch = false;        // begin() opened a transaction that the writes join
  // next() reads the first record after `after`; previous() the first before `before`.
  Bound after;
  Bound before;

  Statement fetchStmt, nextStmt, prevStmt, stepNextStmt, stepPrevStmt;
  Statement insertStmt, updateStmt, deleteStmt, duplicateStmt;

  explicit Impl(RecordFileKind k) : kind(std::move(k)) {}
  ~Impl() { finish(); }

  bool keyed() const { return kind.key.has_value(); }

  // The key value of a record's bytes: the one computation behind add, rewrite, positioning,
  // the rebuild and the check of every record read.
  std::string keyOf(std::string_view record) const {
    if (!kind.key) return {};
    const std::size_t offset = std::min(kind.key->offset, record.size());
    std::string key(record.substr(offset, kind.key->length));
    key.resize(kind.key->length, ' ');
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
  }

  void beforeFirst() {
    after = {std::string(), kLowest};
    before = after;
  }
  void afterLast() {
    // Longer than any key value, so above all of them.
    after = {std::string(kind.key ? kind.key->length + 1 : 0, '\xFF'), kHighest};
    before = after;
  }
  void on(const std::string& key, std::int64_t recno) {
    after = {key, recno};
    before = after;
  }

  bool fail(int rc) { return failOn(db, rc); }
  bool failOn(sqlite3* d, int rc) {
    const int code = codeFor(rc);
    if (code == err::kOther) return error.set(code, d ? sqlite3_errmsg(d) : sqlite3_errstr(rc));
    return error.set(code);
  }

  void disconnect() {
    for (Statement* s : {&fetchStmt, &nextStmt, &prevStmt, &stepNextStmt, &stepPrevStmt, &insertStmt,
                         &updateStmt, &deleteStmt, &duplicateStmt}) {
      s->finalize();
    }
    if (db) sqlite3_close_v2(db);  // rolls back a batch left open
    db = nullptr;
    batch = false;
    current = 0;
    beforeFirst();
  }

  // Closes after use. A write that failed leaves its spent journal beside the file, where
  // SQLite ignores it; one good write lets SQLite remove it when the connection closes. A
  // batch left open is undone first.
  void finish() {
    if (db && batch && !sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    batch = false;
    if (db && writeFailed) {
      const std::string sql = "PRAGMA user_version = " + std::to_string(kKeyVersion);
      exec(db, sql.c_str());
    }
    writeFailed = false;
    disconnect();
  }

  // Gives up a connection to a file that is not ours without letting it write anything.
  void reject() {
    if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    disconnect();
  }

  bool failErrno(int e) {
    const int code = codeForErrno(e);
    if (code == err::kOther) return error.set(code, kind.fileName + ": " + std::strerror(e));
    return error.set(code);
  }

  // Refuses what SQLite should not be given: a missing file, something that is not a regular
  // file, a file or directory that cannot be written.
  bool precheck() {
    const std::string& name = kind.fileName;
    const std::string dirName = folderOf(name);
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
      const int e = errno;
      struct stat dir {};
      if (e == ENOENT && (stat(dirName.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))) {
        return error.set(err::kPathNotFound);
      }
      return failErrno(e);
    }
    if (!S_ISREG(st.st_mode)) return error.set(err::kInvalidDataFile);  // a directory, a device, a pipe
    if (!writable(name, st)) return error.set(err::kAccessDenied);
    // The journal is made beside the file, so the directory must take new files.
    struct stat dir {};
    if (stat(dirName.c_str(), &dir) != 0 || !writable(dirName, dir)) return error.set(err::kAccessDenied);
    return true;
  }

  // Opens a connection and takes the file's lock for as long as it stays open.
  int connect(const std::string& path, int flags, sqlite3*& out) {
    out = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &out, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) return rc;
    harden(out);
    if (sqlite3_db_readonly(out, "main") == 1) return SQLITE_READONLY;
    rc = exec(out, "PRAGMA locking_mode=EXCLUSIVE");
    if (rc != SQLITE_OK) return rc;
    // Takes the lock now (a second instance fails here) and rolls back a hot journal.
    rc = exec(out, "BEGIN EXCLUSIVE");
    if (rc != SQLITE_OK) return rc;
    return exec(out, "ROLLBACK");
  }

  int settle(sqlite3* d) {
    for (const char* sql : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA trusted_schema=OFF"}) {
      int rc = exec(d, sql);
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  }

  // Checks that the connected file is one of ours, reading only its header and its schema.
  // Returns 0, 36 (not ours) or 46 (key to rebuild; accepted when `forBuild`); sets `rc`
  // when SQLite failed.
  int validate(bool forBuild, int& rc) {
    std::int64_t applicationId = 0, userVersion = 0;
    rc = queryInt(db, "PRAGMA application_id", applicationId);
    if (rc != SQLITE_OK) return -1;
    if (applicationId != static_cast<std::int64_t>(kind.applicationId)) return err::kInvalidDataFile;
    rc = queryInt(db, "PRAGMA user_version", userVersion);
    if (rc != SQLITE_OK) return -1;

    Statement schema;
    rc = schema.prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
    if (rc != SQLITE_OK) return -1;
    bool table = false, index = false, foreign = false, otherIndex = false;
    const std::string wantTable = tableSql(kind);
    for (;;) {
      rc = sqlite3_step(schema.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return -1;
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(schema.get(), c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      const std::string type = text(0), name = text(1), tbl = text(2), sql = text(3);
      if (type == "table" && name == "records" && sql == wantTable) {
        table = true;
      } else if (keyed() && type == "index" && name == "records_key" && tbl == "records") {
        index = sql == kIndexSql;
        otherIndex = !index;
      } else {
        foreign = true;  // anything else (a table, view, trigger, index) is not ours
      }
    }
    rc = SQLITE_OK;
    if (foreign || !table || userVersion > kKeyVersion || userVersion < 0) return err::kInvalidDataFile;
    if (forBuild) return 0;
    if (userVersion < kKeyVersion || (keyed() && !index) || otherIndex) return err::kKeyMustBeRebuilt;
    return 0;
  }

  int prepareAll() {
    const std::string keyCol = keyed() ? "key" : "x''";
    const std::string order = keyed() ? "(key, recno) > (?1, ?2) ORDER BY key, recno" : "recno > ?2 ORDER BY recno";
    const std::string reverse =
        keyed() ? "(key, recno) < (?1, ?2) ORDER BY key DESC, recno DESC" : "recno < ?2 ORDER BY recno DESC";
    const std::string cols = "SELECT recno, " + keyCol;
    struct {
      Statement& s;
      std::string sql;
    } all[] = {
        {fetchStmt, cols + ", data FROM records WHERE recno = ?1"},
        {nextStmt, cols + ", data FROM records WHERE " + order + " LIMIT 1"},
        {prevStmt, cols + ", data FROM records WHERE " + reverse + " LIMIT 1"},
        {stepNextStmt, cols + " FROM records WHERE " + order + " LIMIT 1"},
        {stepPrevStmt, cols + " FROM records WHERE " + reverse + " LIMIT 1"},
        {insertStmt, keyed() ? "INSERT INTO records(data, key) VALUES(?1, ?2)" : "INSERT INTO records(data) VALUES(?1)"},
        {updateStmt, keyed() ? "UPDATE records SET data = ?1, key = ?2 WHERE recno = ?3"
                             : "UPDATE records SET data = ?1 WHERE recno = ?3"},
        {deleteStmt, "DELETE FROM records WHERE recno = ?1"},
        {duplicateStmt, keyed() ? "SELECT 1 FROM records WHERE key = ?1 AND recno <> ?2 LIMIT 1" : "SELECT 1 WHERE 0"},
    };
    for (auto& one : all) {
      int rc = one.s.prepare(db, one.sql);
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  }

  // Connects to an existing file and checks it. On failure nothing stays open.
  bool openExisting(bool forBuild) {
    finish();
    error.clear();
    if (!precheck()) return false;
    int rc = connect(kind.fileName, SQLITE_OPEN_READWRITE, db);
    if (rc != SQLITE_OK) {
      const int e = db ? sqlite3_system_errno(db) : 0;
      if ((rc & 0xFF) == SQLITE_CANTOPEN && (e == EMFILE || e == ENFILE)) {
        error.set(err::kTooManyOpenFiles);
      } else {
        fail(rc);
      }
      reject();
      return false;
    }
    return finishOpen(forBuild);
  }

  bool finishOpen(bool forBuild) {
    int rc = SQLITE_OK;
    const int verdict = validate(forBuild, rc);
    if (verdict != 0) {
      if (verdict < 0) {
        fail(rc);
      } else {
        error.set(verdict);
      }
      reject();
      return false;
    }
    rc = settle(db);
    if (rc == SQLITE_OK) rc = prepareAll();
    if (rc != SQLITE_OK) {
      fail(rc);
      disconnect();
      return false;
    }
    current = 0;
    beforeFirst();
    return true;
  }

  // Makes an empty file of this kind at `path` (which must not hold a database) and returns
  // the connection to it, locked. `made` tells whether the file at `path` is the one this call
  // made (not one another instance holds), so that a failure may remove it.
  int makeEmpty(const std::string& path, sqlite3*& out, bool* made = nullptr) {
    int rc = connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, out);
    if (made) {
      const int primary = rc & 0xFF;
      *made = primary != SQLITE_BUSY && primary != SQLITE_LOCKED && primary != SQLITE_CANTOPEN;
    }
    if (rc == SQLITE_OK) rc = settle(out);
    if (rc != SQLITE_OK) return rc;
    const std::string sql = "BEGIN IMMEDIATE; PRAGMA application_id = " + std::to_string(kind.applicationId) +
                            "; PRAGMA user_version = " + std::to_string(kKeyVersion) + "; " + tableSql(kind) + "; " +
                            (keyed() ? std::string(kIndexSql) + "; " : std::string()) + "COMMIT;";
    rc = exec(out, sql.c_str());
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(out)) exec(out, "ROLLBACK");
    return rc;
  }
  // Makes the empty file at `path` (a temporary of ours, just made) an empty file of this kind
  // and leaves it open. On failure nothing stays open; the file is the caller's to remove.
  bool createIn(const std::string& path) {
    finish();
    error.clear();
    const int rc = makeEmpty(path, db);
    if (rc != SQLITE_OK) {
      fail(rc);
      disconnect();
      return false;
    }
    return finishOpen(false);
  }


  // Runs one prepared search for a row after/before `from`.
  int search(const Statement& stmt, const Bound& from, Row& row, bool withData) {
    Use use(stmt);
    if (keyed()) bindBlob(*use, 1, from.key);
    sqlite3_bind_int64(*use, 2, from.recno);
    int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW) {
      row.recno = sqlite3_column_int64(*use, 0);
      row.key = columnBlob(*use, 1);
      if (withData) row.data = columnBlob(*use, 2);
    }
    return rc;
  }

  // A stored record is sound when it has the file's length and, in a keyed file, the key
  // stored beside it is the one keyOf() gives for its bytes. Checked on every read: a compare
  // of what the read fetched anyway, never a scan of the file.
  bool sound(const std::string& data, const std::string& storedKey) const {
    return data.size() == kind.recordLength && (!keyed() || storedKey == keyOf(data));
  }
  // Always false: the error names the damaged record.
  bool failDamaged(std::int64_t recno) {
    return error.set(err::kDamagedRecord, errorTextFor(err::kDamagedRecord) + " " + std::to_string(recno));
  }

  // Whether the file is open for an operation: 37 when not, else the error cleared for it.
  bool ready() {
    if (!db) return error.set(err::kFileNotOpen);
    error.clear();
    return true;
  }

  bool read(bool forward, std::string& record) {
    if (!ready()) return false;
    Row row;
    int rc = search(forward ? nextStmt : prevStmt, forward ? after : before, row, true);
    if (rc == SQLITE_DONE) return error.set(err::kRecordNotAvailable);
    if (rc != SQLITE_ROW) return fail(rc);
    if (!sound(row.data, row.key)) return failDamaged(row.recno);
    record = std::move(row.data);
    current = row.recno;
    on(row.key, row.recno);
    return true;
  }

  // Whether a record lies beyond the position in that direction (true also on failure).
  bool exhausted(bool forward) {
    if (!ready()) return true;
    Row row;
    int rc = search(forward ? stepNextStmt : stepPrevStmt, forward ? after : before, row, false);
    if (rc == SQLITE_ROW) return false;
    if (rc != SQLITE_DONE) fail(rc);
    return true;
  }

  // Runs one write statement, a transaction of its own.
  int write(const Statement& stmt, const std::string* data, const std::string* key, std::int64_t recno) {
    Use use(stmt);
    if (data) bindBlob(*use, 1, *data);
    if (key && keyed()) bindBlob(*use, 2, *key);
    if (recno) sqlite3_bind_int64(*use, data ? 3 : 1, recno);
    const int rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) {
      writeFailed = false;
    } else if ((rc & 0xFF) != SQLITE_CONSTRAINT) {
      writeFailed = true;
    }
    return rc;
  }

  bool checkRecord(std::string_view record) {
    if (!mayWrite()) return false;
    return record.size() == kind.recordLength || error.set(err::kInvalidData);
  }

  // Whether a write may run now: the file is open and no failure has ended the batch's
  // transaction under it (after which a write would commit on its own).
  bool mayWrite() {
    if (!ready()) return false;
    if (batch && sqlite3_get_autocommit(db)) return error.set(err::kOther, "the batch was undone by an earlier failure");
    return true;
  }

  // Undoes the batch's transaction if it still stands, and forgets where reading was.
  void undoBatch() {
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    batch = false;
    current = 0;
    beforeFirst();
  }
};

RecordFile::RecordFile(RecordFileKind kind) : impl_(std::make_unique<Impl>(std::move(kind))) {}
RecordFile::~RecordFile() = default;

const std::string& RecordFile::name() const { return impl_->kind.fileName; }
std::size_t RecordFile::recordLength() const { return impl_->kind.recordLength; }
bool RecordFile::isOpen() const { return impl_->db != nullptr; }
int RecordFile::errorCode() const { return impl_->error.code; }
const std::string& RecordFile::errorText() const { return impl_->error.text; }
std::int32_t RecordFile::recordNumber() const { return static_cast<std::int32_t>(impl_->current); }

bool RecordFile::open() { return impl_->openExisting(false); }

bool RecordFile::create() {
  Impl& m = *impl_;
  m.finish();
  m.error.clear();
  const std::string& name = m.kind.fileName;
  // A directory that cannot take new files is refused here as open() refuses it, for root as
  // well: otherwise root would make a file in a read-only directory that no open accepts.
  const std::string dirName = folderOf(name);
  struct stat dir {};
  if (stat(dirName.c_str(), &dir) != 0) return errno == ENOENT ? m.error.set(err::kPathNotFound) : m.failErrno(errno);
  if (!S_ISDIR(dir.st_mode)) return m.error.set(err::kPathNotFound);
  if (!writable(dirName, dir)) return m.error.set(err::kAccessDenied);
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return m.error.set(err::kAccessDenied);
    // Refuse to pull the file from under another instance that holds it.
    sqlite3* probe = nullptr;
    const int rc = m.connect(name, SQLITE_OPEN_READWRITE, probe);
    if (probe) {
      sqlite3_db_config(probe, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      sqlite3_close_v2(probe);
    }
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return m.error.set(err::kAccessDenied);
    // With the old file gone, SQLite discards a journal left beside it (a journal of an
    // empty database is never rolled back).
    if (unlink(name.c_str()) != 0) return m.failErrno(errno);
  } else if (errno != ENOENT) {
    return m.failErrno(errno);
  }
  bool made = false;
  const int rc = m.makeEmpty(name, m.db, &made);
  if (rc != SQLITE_OK) {
    m.fail(rc);
    m.disconnect();
    // A half-made file would read as a foreign one at the next open; without it the next
    // start sees no file and creates it again.
    if (made) unlink(name.c_str());
    return false;
  }
  syncFolderOf(name);
  return m.finishOpen(false);
}

bool RecordFile::build() {
  Impl& m = *impl_;
  if (!m.openExisting(true)) return false;
  const std::string& name = m.kind.fileName;
  ReplaceFile fresh(name);
  if (!fresh.made()) {
    const int e = fresh.error();
    m.disconnect();
    return m.error.set(err::kOther, "Cannot rebuild " + name + ": " + std::strerror(e));
  }
  const std::string& freshName = fresh.temporary();
  auto abandon = [&](sqlite3* out) {
    if (out && !sqlite3_get_autocommit(out)) exec(out, "ROLLBACK");
    sqlite3_close_v2(out);
    fresh.abandon();
    unlink((freshName + "-journal").c_str());
    m.disconnect();
    return false;
  };

  sqlite3* out = nullptr;
  int rc = m.makeEmpty(freshName, out);
  if (rc == SQLITE_OK) rc = exec(out, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    m.failOn(out, rc);
    return abandon(out);
  }
  Statement read, insert;
  rc = read.prepare(m.db, "SELECT recno, data FROM records ORDER BY recno");
  if (rc != SQLITE_OK) {
    m.fail(rc);
    return abandon(out);
  }
  rc = insert.prepare(out, m.keyed() ? "INSERT INTO records(recno, data, key) VALUES(?1, ?2, ?3)"
                                     : "INSERT INTO records(recno, data) VALUES(?1, ?2)");
  if (rc != SQLITE_OK) {
    m.failOn(out, rc);
    return abandon(out);
  }
  for (;;) {
    rc = sqlite3_step(read.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      m.fail(rc);
      return abandon(out);
    }
    const std::int64_t recno = sqlite3_column_int64(read.get(), 0);
    const std::string data = columnBlob(read.get(), 1);
    // The stored keys are what is being rebuilt; a record of the wrong length cannot be.
    if (data.size() != m.kind.recordLength) {
      m.failDamaged(recno);
      return abandon(out);
    }
    const std::string key = m.keyOf(data);
    Use use(insert);
    sqlite3_bind_int64(*use, 1, recno);
    bindBlob(*use, 2, data);
    if (m.keyed()) bindBlob(*use, 3, key);
    rc = sqlite3_step(*use);
    if (rc == SQLITE_DONE) continue;
    if (rc == SQLITE_CONSTRAINT_UNIQUE) {
      Statement holder;
      std::int64_t other = 0;
      if (holder.prepare(out, "SELECT recno FROM records WHERE key = ?1") == SQLITE_OK) {
        Use find(holder);
        bindBlob(*find, 1, key);
        if (sqlite3_step(*find) == SQLITE_ROW) other = sqlite3_column_int64(*find, 0);
      }
      m.error.set(err::kDuplicateKey, "CREATES DUPLICATE KEY: records " + std::to_string(other) + " and " +
                                          std::to_string(recno) + " have the same key; the key was not rebuilt");
    } else {
      m.failOn(out, rc);
    }
    return abandon(out);
  }
  read.finalize();
  insert.finalize();
  rc = exec(out, "COMMIT");
  if (rc != SQLITE_OK) {
    m.failOn(out, rc);
    return abandon(out);
  }
  sqlite3_close_v2(out);
  // The old connection goes before the new file takes its name: no lock is left on either.
  m.disconnect();
  if (const int e = fresh.commit(); e != 0) return m.error.set(err::kOther, "Cannot replace " + name + ": " + std::strerror(e));
  return m.openExisting(false);
}

RecordFile::Replaced RecordFile::replaceAll(std::string_view record) {
  using Failed = Replaced::Failed;
  Impl& m = *impl_;
  const std::string& name = m.kind.fileName;
  ReplaceFile replacement(name);
  if (!replacement.made()) {
    m.failErrno(replacement.error());
    return {Failed::Create};
  }
  const std::string& freshName = replacement.temporary();
  {
    RecordFileKind freshKind = m.kind;
    freshKind.fileName = freshName;
    RecordFile fresh(std::move(freshKind));
    // An abandoned replacement goes, and with it any journal SQLite left beside it.
    const auto abandon = [&](Failed step) {
      m.error = fresh.impl_->error;
      fresh.close();
      replacement.abandon();
      unlink((freshName + "-journal").c_str());
      return Replaced{step};
    };
    if (!fresh.impl_->createIn(freshName)) return abandon(Failed::Create);
    if (!fresh.add(record)) return abandon(Failed::Add);
    fresh.close();
  }
  const bool wasOpen = isOpen();
  // This file's connection goes before the new file takes its name: no lock is left on either.
  m.finish();
  if (const int e = replacement.commit(); e != 0) {
    unlink((freshName + "-journal").c_str());
    if (wasOpen) m.openExisting(false);
    m.error.set(err::kOther, "Cannot replace " + name + ": " + std::strerror(e));
    return {Failed::Rename};
  }
  if (!m.openExisting(false)) return {Failed::Reopen};
  return {};
}

bool RecordFile::close() {
  impl_->finish();
  impl_->error.clear();
  return true;
}

bool RecordFile::fetch(std::int32_t recno, std::string& record) {
  Impl& m = *impl_;
  if (!m.ready()) return false;
  if (recno == 0) {
    m.current = 0;
    return true;
  }
  Use use(m.fetchStmt);
  sqlite3_bind_int64(*use, 1, recno);
  const int rc = sqlite3_step(*use);
  if (rc == SQLITE_DONE) return m.error.set(err::kRecordNotFound);
  if (rc != SQLITE_ROW) return m.fail(rc);
  std::string data = columnBlob(*use, 2), key = columnBlob(*use, 1);
  if (!m.sound(data, key)) return m.failDamaged(recno);
  record = std::move(data);
  m.current = recno;
  m.on(key, recno);
  return true;
}

void RecordFile::set() {
  Impl& m = *impl_;
  if (!m.ready()) return;
  m.beforeFirst();
}

void RecordFile::set(std::string_view record) {
  Impl& m = *impl_;
  set();
  if (!m.db || !m.keyed()) return;
  const std::string key = m.keyOf(record);
  m.after = {key, kLowest};
  m.before = {key, kHighest};
}

void RecordFile::set(std::string_view record, std::int32_t recno) {
  Impl& m = *impl_;
  set();
  if (!m.db) return;
  const std::string key = m.keyOf(record);
  m.after = {key, static_cast<std::int64_t>(recno) - 1};
  m.before = {key, static_cast<std::int64_t>(recno) + 1};
}

bool RecordFile::next(std::string& record) { return impl_->read(true, record); }
bool RecordFile::previous(std::string& record) { return impl_->read(false, record); }
bool RecordFile::eof() { return impl_->exhausted(true); }
bool RecordFile::bof() { return impl_->exhausted(false); }

void RecordFile::skip(std::int32_t count) {
  Impl& m = *impl_;
  if (!m.ready()) return;
  const bool forward = count > 0;
  for (std::int64_t left = std::abs(static_cast<std::int64_t>(count)); left > 0; --left) {
    Row row;
    const int rc = m.search(forward ? m.stepNextStmt : m.stepPrevStmt, forward ? m.after : m.before, row, false);
    if (rc == SQLITE_DONE) {
      if (forward) {
        m.afterLast();
      } else {
        m.beforeFirst();
      }
      return;
    }
    if (rc != SQLITE_ROW) {
      m.fail(rc);
      return;
    }
    m.on(row.key, row.recno);
  }
}

bool RecordFile::add(std::string_view record) {
  Impl& m = *impl_;
  if (!m.checkRecord(record)) return false;
  const std::string data(record), key = m.keyOf(record);
  const int rc = m.write(m.insertStmt, &data, &key, 0);
  if (rc != SQLITE_DONE) return m.fail(rc);
  m.current = sqlite3_last_insert_rowid(m.db);
  m.on(key, m.current);
  return true;
}

bool RecordFile::rewrite(std::string_view record) {
  Impl& m = *impl_;
  if (!m.checkRecord(record)) return false;
  if (m.current == 0) return m.error.set(err::kRecordNotAvailable);
  const std::string data(record), key = m.keyOf(record);
  const int rc = m.write(m.updateStmt, &data, &key, m.current);
  if (rc != SQLITE_DONE) return m.fail(rc);
  if (sqlite3_changes(m.db) == 0) return m.error.set(err::kRecordNotFound);
  m.on(key, m.current);
  return true;
}

bool RecordFile::remove() {
  Impl& m = *impl_;
  if (!m.mayWrite()) return false;
  if (m.current == 0) return m.error.set(err::kRecordNotAvailable);
  const int rc = m.write(m.deleteStmt, nullptr, nullptr, m.current);
  if (rc != SQLITE_DONE) return m.fail(rc);
  if (sqlite3_changes(m.db) == 0) return m.error.set(err::kRecordNotFound);
  m.current = 0;  // the position stays: next() reads the record that followed it
  return true;
}

bool RecordFile::duplicate(std::string_view record) {
  Impl& m = *impl_;
  if (!m.ready()) return false;
  if (!m.keyed()) return false;
  Use use(m.duplicateStmt);
  const std::string key = m.keyOf(record);
  bindBlob(*use, 1, key);
  sqlite3_bind_int64(*use, 2, m.current);
  const int rc = sqlite3_step(*use);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) m.fail(rc);
  return false;
}

bool RecordFile::begin() {
  Impl& m = *impl_;
  if (!m.ready()) return false;
  if (m.batch) return m.error.set(err::kOther, "a batch is open already");
  const int rc = exec(m.db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return m.fail(rc);
  m.batch = true;
  return true;
}

bool RecordFile::commit() {
  Impl& m = *impl_;
  if (!m.ready()) return false;
  if (!m.batch) return m.error.set(err::kOther, "no batch is open");
  if (!m.mayWrite()) {
    const ErrorState why = m.error;
    m.undoBatch();
    m.error = why;
    return false;
  }
  const int rc = exec(m.db, "COMMIT");
  if (rc != SQLITE_OK) {
    m.writeFailed = true;
    m.fail(rc);
    const ErrorState why = m.error;
    m.undoBatch();
    m.error = why;
    return false;
  }
  m.batch = false;
  return true;
}

bool RecordFile::rollback() {
  Impl& m = *impl_;
  if (!m.ready()) return false;
  if (m.batch) m.undoBatch();
  return true;
}

bool RecordFile::inBatch() const { return impl_->batch; }

void RecordFile::cache(double fraction) {
  Impl& m = *impl_;
  if (!m.ready()) return;
  // The fraction is of the key's index, not of the whole file: estimate the index from the
  // highest record number (a rowid lookup, no scan) and the bytes one index entry takes.
  std::int64_t rows = 0;
  if (queryInt(m.db, "SELECT coalesce(max(recno), 0) FROM records", rows) != SQLITE_OK) return;
  if (!(fraction > 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  const double keyBytes = m.kind.key ? static_cast<double>(m.kind.key->length) : 0.0;
  const double indexBytes = static_cast<double>(rows) * (keyBytes + 12.0) * 1.25;  // entry + cell overhead, page fill
  const auto kib = static_cast<std::int64_t>(std::ceil(indexBytes * fraction / 1024.0));
  const std::string sql = "PRAGMA cache_size = -" + std::to_string(std::max<std::int64_t>(kib, kDefaultCacheKiB));
  exec(m.db, sql.c_str());
}

void RecordFile::releaseCache() {
  Impl& m = *impl_;
  if (!m.ready()) return;
  const std::string sql = "PRAGMA cache_size = -" + std::to_string(kDefaultCacheKiB);
  exec(m.db, sql.c_str());
  sqlite3_db_release_memory(m.db);
}

}  // namespace rt
