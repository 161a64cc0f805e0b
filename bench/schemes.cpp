// The scheme list on a file of a million schemes: opening the list, PgDn, Ctrl-PgDn and a
// type-ahead locate, each timed beside the same number of indexed reads done directly with
// SQLite in the same run; and, with --memory, the peak memory of a browsing session.
//
//   bench_schemes --prepare --dir D --count N   creates D/N/CRVG.DAT with N schemes (kept)
//   bench_schemes --dir D --count N [benchmark flags]   times the list against SQLite
//   bench_schemes --memory --dir D --count N    runs each timed operation once and prints
//                                               "peak_rss_kb <n>" (--memory-pages: ten pages on
//                                               and five locates; --memory-long: a long browse)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/state.h"
#include "runtime/keys.h"
#include "runtime/script_terminal.h"
#include "schemes/browse.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

// The list's window as the scheme list lays it out, without its texts (the benchmark drives the
// browse mechanics directly, without the key loop).
int barRow = 1;
const browse::Look kLook{.help = "C2", .barWidth = 74, .switchColumn = 70, .listColour = 0x0F, .barColour = 0x70};

std::string description(std::mt19937& rng, long i) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string d;
  for (int k = 0; k < 10; ++k) d += letters[rng() % 52];
  d += " scheme " + std::to_string(i);
  return d;
}

std::string keyOf(const std::string& record) {
  std::string k = record.substr(kSchemeKeyOffset, kSchemeKeyLength);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

bool check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  std::exit(1);
}

// The schemes stored (numbered 1..n by prepare): max(recno) is one index step, where count(*)
// would scan the file and spoil the memory figure.
long storedCount() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2("CRVG.DAT", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  long n = -1;
  if (sqlite3_prepare_v2(db, "SELECT coalesce(max(recno), 0) FROM records", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// Creates the scheme file through the record-file service (so its kind and key are right),
// then fills it in one transaction, building the key index once at the end.
void prepare(long count) {
  if (fs::exists("CRVG.DAT") && storedCount() == count) return;
  fs::remove("CRVG.DAT");
  if (!CRVG.create()) {
    std::fprintf(stderr, "create: %s\n", CRVG.errorText().c_str());
    std::exit(1);
  }
  CRVG.close();

  sqlite3* db = nullptr;
  check(sqlite3_open_v2("CRVG.DAT", &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  std::string indexSql;
  {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type='index' AND name='records_key'", -1, &st,
                             nullptr),
          db, "index sql");
    if (sqlite3_step(st) == SQLITE_ROW) indexSql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db,
        "begin");
  if (!indexSql.empty()) check(sqlite3_exec(db, "DROP INDEX records_key", nullptr, nullptr, nullptr), db, "drop");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO records(recno, data, key) VALUES (?, ?, ?)", -1, &ins, nullptr), db,
        "insert");
  std::mt19937 rng(20261222);
  for (long i = 1; i <= count; ++i) {
    clear(CRV);
    CRV.DESCRIPTION = description(rng, i);
    CRV.SWITCH = i % 3 ? "Create" : "NoCreate";
    CRV.FILENAME = "PAGE.HTM";
    CRV.LINKS = "YES";
    const std::string data = pack(CRV);
    const std::string key = keyOf(data);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_blob(ins, 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 3, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db, "step");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  if (!indexSql.empty()) check(sqlite3_exec(db, indexSql.c_str(), nullptr, nullptr, nullptr), db, "index");
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  clear(CRV);
}

// ---- The baseline: key-order reads straight from SQLite --------------------------------------

class DirectReads {
 public:
  // Connected as the record-file service connects (the lock held, the same cache size), so that
  // the comparison is of the reads alone.
  DirectReads() {
    check(sqlite3_open_v2("CRVG.DAT", &db_, SQLITE_OPEN_READONLY, nullptr), db_, "open");
    check(sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr), db_, "locking");
    sqlite3_int64 pages = 0, pageSize = 0;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT * FROM pragma_page_count, pragma_page_size", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      pages = sqlite3_column_int64(q, 0);
      pageSize = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
    const sqlite3_int64 kib = std::max<sqlite3_int64>(pages * pageSize / 4 / 1024, 2000);
    check(sqlite3_exec(db_, ("PRAGMA cache_size=-" + std::to_string(kib)).c_str(), nullptr, nullptr, nullptr), db_,
          "cache");
    check(sqlite3_prepare_v2(db_,
                             "SELECT recno, data, key FROM records WHERE (key, recno) > (?, ?) "
                             "ORDER BY key, recno LIMIT 1",
                             -1, &forward_, nullptr),
          db_, "forward");
    check(sqlite3_prepare_v2(db_,
                             "SELECT recno, data, key FROM records WHERE (key, recno) < (?, ?) "
                             "ORDER BY key DESC, recno DESC LIMIT 1",
                             -1, &backward_, nullptr),
          db_, "backward");
  }
  ~DirectReads() {
    sqlite3_finalize(forward_);
    sqlite3_finalize(backward_);
    sqlite3_close(db_);
  }
  void releaseMemory() { sqlite3_db_release_memory(db_); }
  // `count` chained reads from a position (key value, record number), each one indexed step
  // with the service's own query; the position moves on to the last row read.
  int run(std::string& key, sqlite3_int64& recno, int count, bool backward) {
    int found = 0;
    sqlite3_stmt* st = backward ? backward_ : forward_;
    for (int i = 0; i < count; ++i) {
      sqlite3_bind_blob(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, recno);
      if (sqlite3_step(st) == SQLITE_ROW) {
        recno = sqlite3_column_int64(st, 0);
        benchmark::DoNotOptimize(sqlite3_column_blob(st, 1));
        key.assign(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st, 2)));
        ++found;
      }
      sqlite3_reset(st);
    }
    return found;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* forward_ = nullptr;
  sqlite3_stmt* backward_ = nullptr;
};

// ---- The list's operations ----------------------------------------------------------------

struct Session {
  rt::ScriptTerminal terminal;
  Session() {
    rt::setTerminal(&terminal);
    scr::resetScreens();
  }
  ~Session() { rt::setTerminal(nullptr); }
};

int randomLetter(std::mt19937& rng) { return "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rng() % 26]; }

// What one operation costs in reads, measured once before the timing.
std::map<std::string, int> readsPerOperation;

// Opening only; closing (which gives SQLite's cache back, so each opening starts cold) is
// left out of the time.
void openList(benchmark::State& state) {
  for (auto _ : state) {
    browse::Browser list(kLook, barRow);
    list.open();
    state.PauseTiming();
    list.close();
    state.ResumeTiming();
  }
}

void pageDown(benchmark::State& state) {
  browse::Browser list(kLook, barRow);
  list.open();
  long steps = 0;
  for (auto _ : state) {
    list.scrollKey(key::kPgDn);
    if (++steps % 20000 == 0) {  // stay well inside the file
      state.PauseTiming();
      list.scrollKey(key::kCtrlPgUp);
      state.ResumeTiming();
    }
  }
  list.close();
}

void lastPage(benchmark::State& state) {
  browse::Browser list(kLook, barRow);
  list.open();
  for (auto _ : state) list.scrollKey(key::kCtrlPgDn);
  list.close();
}

void locate(benchmark::State& state) {
  browse::Browser list(kLook, barRow);
  list.open();
  std::mt19937 rng(7);
  for (auto _ : state) {
    list.searchStep(randomLetter(rng));
    state.PauseTiming();
    list.searchStep(key::kBackspace);  // back to an empty search, no positioning
    state.ResumeTiming();
  }
  list.close();
}

// The record-file service holds its file exclusively, so its connection is closed while the
// baseline reads the same file through a connection of its own. Each baseline reads where its
// operation reads: from the start, onward page after page, back from the end, or from the
// start of a random letter (the same letters as the locate benchmark).
void direct(benchmark::State& state, const std::string& op) {
  CRVG.close();
  DirectReads reads;
  std::mt19937 rng(7);
  const int count = readsPerOperation[op];
  const std::string lowest;
  const std::string highest(kSchemeKeyLength, '\xFF');
  std::string key = lowest;
  sqlite3_int64 recno = 0;
  long steps = 0;
  for (auto _ : state) {
    if (op == "open") {
      state.PauseTiming();
      reads.releaseMemory();  // cold, as the list is after its last closing
      state.ResumeTiming();
      key = lowest, recno = 0;
      benchmark::DoNotOptimize(reads.run(key, recno, count, false));
    } else if (op == "pgdn") {
      benchmark::DoNotOptimize(reads.run(key, recno, count, false));
      if (++steps % 20000 == 0) key = lowest, recno = 0;
    } else if (op == "ctrl_pgdn") {
      key = highest, recno = INT64_MAX;
      benchmark::DoNotOptimize(reads.run(key, recno, count, true));
    } else {
      key = std::string(1, static_cast<char>(randomLetter(rng)));
      key.resize(kSchemeKeyLength, ' ');
      recno = 0;
      benchmark::DoNotOptimize(reads.run(key, recno, count, false));
    }
  }
}
void directThenReopen(benchmark::State& state, const std::string& op) {
  direct(state, op);
  CRVG.open();
}

// Counts the reads of each operation once.
void measureReads() {
  browse::Browser list(kLook, barRow);
  browse::resetCounts();
  list.open();
  readsPerOperation["open"] = static_cast<int>(browse::readCount());
  browse::resetCounts();
  list.scrollKey(key::kPgDn);
  readsPerOperation["pgdn"] = static_cast<int>(browse::readCount());
  browse::resetCounts();
  list.scrollKey(key::kCtrlPgDn);
  readsPerOperation["ctrl_pgdn"] = static_cast<int>(browse::readCount());
  browse::resetCounts();
  list.searchStep('M');
  readsPerOperation["locate"] = static_cast<int>(browse::readCount());
  list.searchStep(key::kBackspace);
  list.close();
}

// Keeps each benchmark's time per iteration (the median over repetitions when there are
// several) so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && !medians.count(name)) times[name] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedRealTime();
        medians.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

// The session whose peak memory is compared between file sizes: each timed operation once.
void operationsSession() {
  browse::Browser list(kLook, barRow);
  list.open();
  list.scrollKey(key::kPgDn);
  list.scrollKey(key::kCtrlPgDn);
  list.searchStep('M');
  list.close();
}

// Ten pages on, for information: every scheme read in key order brings one more table page
// into SQLite's cache, which the list lets grow to the size cache(0.25) asks for.
void pagesSession() {
  browse::Browser list(kLook, barRow);
  list.open();
  std::mt19937 rng(3);
  for (int i = 0; i < 10; ++i) list.scrollKey(key::kPgDn);
  list.scrollKey(key::kCtrlPgDn);
  for (int i = 0; i < 5; ++i) {
    list.searchStep(randomLetter(rng));
    list.searchStep(key::kBackspace);
  }
  list.close();
}

// A long browse, for information: SQLite keeps the pages it has read, up to the cache size the
// list asks for, so this one grows with the number of distinct pages touched.
void longSession() {
  browse::Browser list(kLook, barRow);
  list.open();
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) list.scrollKey(key::kPgDn);
  list.scrollKey(key::kCtrlPgDn);
  for (int i = 0; i < 100; ++i) list.scrollKey(key::kPgUp);
  for (int i = 0; i < 50; ++i) {
    list.searchStep(randomLetter(rng));
    list.searchStep(randomLetter(rng));
    list.searchStep(key::kDown);
    for (int k = 0; k < 20; ++k) list.scrollKey(key::kDown);
  }
  list.scrollKey(key::kCtrlPgUp);
  list.close();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "bench-data";
  long count = 1000000;
  bool memory = false, longMemory = false, pagesMemory = false, prepareOnly = false;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
    else if (!std::strcmp(argv[i], "--count") && i + 1 < argc) count = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--memory")) memory = true;
    else if (!std::strcmp(argv[i], "--memory-long")) memory = longMemory = true;
    else if (!std::strcmp(argv[i], "--memory-pages")) memory = pagesMemory = true;
    else if (!std::strcmp(argv[i], "--prepare")) prepareOnly = true;
    else rest.push_back(argv[i]);
  }
  const fs::path where = fs::path(dir) / std::to_string(count);
  fs::create_directories(where);
  fs::current_path(where);

  Session session;
  if (prepareOnly) {
    prepare(count);
    std::printf("%ld schemes in %s\n", storedCount(), (where / "CRVG.DAT").c_str());
    return 0;
  }
  if (storedCount() != count) {
    std::fprintf(stderr, "no file of %ld schemes in %s: run with --prepare first\n", count, where.c_str());
    return 1;
  }
  if (!CRVG.open()) {
    std::fprintf(stderr, "open: %s\n", CRVG.errorText().c_str());
    return 1;
  }
  if (memory) {
    if (longMemory) longSession();
    else if (pagesMemory) pagesSession();
    else operationsSession();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kb %ld\n", usage.ru_maxrss);
    CRVG.close();
    return 0;
  }

  measureReads();
  benchmark::RegisterBenchmark("list/open", openList);
  benchmark::RegisterBenchmark("list/pgdn", pageDown);
  benchmark::RegisterBenchmark("list/ctrl_pgdn", lastPage);
  benchmark::RegisterBenchmark("list/locate", locate);
  for (const char* op : {"open", "pgdn", "ctrl_pgdn", "locate"})
    benchmark::RegisterBenchmark((std::string("sqlite/") + op).c_str(),
                                 [op](benchmark::State& s) { directThenReopen(s, op); });
  int bargc = static_cast<int>(rest.size());
  benchmark::Initialize(&bargc, rest.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %6s %12s %12s %7s\n", "operation", "reads", "list ns", "sqlite ns", "ratio");
  bool within = true;
  for (const char* op : {"open", "pgdn", "ctrl_pgdn", "locate"}) {
    const double ours = reporter.times[std::string("list/") + op];
    const double base = reporter.times[std::string("sqlite/") + op];
    const double ratio = base > 0 ? ours / base : 0;
    within = within && ratio <= 2.0;
    std::printf("%-10s %6d %12.0f %12.0f %7.2f\n", op, readsPerOperation[op], ours, base, ratio);
  }
  std::printf("%s\n", within ? "every ratio is at most 2" : "A RATIO IS ABOVE 2");
  CRVG.close();
  benchmark::Shutdown();
  return within ? 0 : 2;
}
