// The helper program of bench/generator.sh: makes directories of empty files fast, and runs
// the listing, the page writing and the whole generation on its own, with the terminal drawn
// into nothing, reporting the peak resident memory of the process.
//
//   bench_generator_tool make DIR COUNT [THREADS] COUNT empty picture files in DIR
//   bench_generator_tool list DIR OUT            the listing of DIR/*.JPG into OUT
//   bench_generator_tool page DIR                the page of 24 x 9999 from CIN.TXT as it stands
//                                                (read into a listing, then the page from it)
//   bench_generator_tool whole DIR               the listing and the page, as Alt-C does
// Each of the last three prints "peak_kib N" on standard error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/procedures.h"
#include "runtime/interpreter.h"
#include "runtime/keys.h"
#include "runtime/terminal.h"
#include "runtime/text_file.h"

namespace {

class NullTerminal : public rt::Terminal {
 public:
  void present(const rt::CellBuffer& cells, const rt::Cursor&) override {
    last_ = cells;
    ++presents;
  }
  // Only a message box asks for a key here: the run failed.
  int readKey() override {
    askedForKey = true;
    return key::kEsc;
  }
  int peekKey(int) override { return 0; }
  void beep() override {}
  void suspend() override {}
  void resume() override {}
  int keyWhileHandedOver(const std::vector<std::string>&) override { return 0; }
  std::int64_t clockMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  long presents = 0;
  bool askedForKey = false;

 private:
  rt::CellBuffer last_;
};

unsigned kMakers = 1;

int makeFiles(const std::string& dir, long count) {
  ::mkdir(dir.c_str(), 0755);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd < 0) {
    std::perror(dir.c_str());
    return 1;
  }
  // Creators all take the one directory's lock: more than one or two threads only contend.
  const unsigned threads = std::max(1u, std::min(kMakers, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([=] {
      char name[64];
      for (long i = t; i < count; i += threads) {
        // Camera-like names in both cases, so the sort has real work to do.
        std::snprintf(name, sizeof name, (i % 2) ? "img_%07ld.jpg" : "IMG_%07ld.JPG", (i * 7919) % count);
        const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  for (auto& t : pool) t.join();
  ::close(dirFd);
  return 0;
}

void scheme(const std::string& dir) {
  CRV.SWITCH = "";
  CRV.FILENAME = "PAGE.HTM";
  CRV.TITLE = "Benchmark pictures";
  CRV.BGCOLOR = "#FFFFFF";
  CRV.TEXT = "#000000";
  CRV.LINK = "#0000FF";
  CRV.ALINK = "#FF0000";
  CRV.VLINK = "#800080";
  CRV.BGIMAGE = "back.gif";
  CRV.BORDER = 1;
  CRV.WIDTH = 100;
  CRV.HEIGHT = 75;
  CRV.ACROSS = 24;
  CRV.DOWN = 9999;
  CRV.LINKS = "YES";
  CRV.URL = "";
  CRV.PATH = dir + "/";
  CRV.MASK = "*.JPG";
}

// CIN.TXT as it stands, as a listing; false when it cannot be read. Room is made for it at
// once: a listing from a folder grows in the same block as it is read.
bool readListing(rt::Listing& listing) {
  rt::TextFile file;
  if (!file.open("CIN.TXT")) return false;
  struct stat st {};
  if (::stat("CIN.TXT", &st) == 0 && st.st_size > 0) {
    const auto bytes = static_cast<std::size_t>(st.st_size);
    listing.reserve(bytes / 16, bytes);  // camera names and CR LF: about 17 bytes a line
  }
  std::string_view line;
  if (file.set())
    while (!file.eof() && file.next(line)) listing.add(line);
  return file.errorCode() == 0 || file.errorCode() == rt::err::kEndOfFile;
}

void reportPeak() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak_kib %ld\n", usage.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make DIR COUNT | list DIR OUT | page DIR | whole DIR\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], dir = argv[2];
  if (mode == "make" && (argc == 4 || argc == 5)) {
    if (argc == 5) kMakers = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
    return makeFiles(dir, std::atol(argv[3]));
  }
  if (mode == "list" && argc == 4) {
    const bool ok = rt::listDirectory(dir + "/*.JPG", argv[3]).ok();
    reportPeak();
    return ok ? 0 : 1;
  }
  if (dir.size() + 1 > CRV.PATH.width) {
    std::fprintf(stderr, "%s: the directory must fit the scheme's PATH (%zu characters)\n", dir.c_str(),
                 CRV.PATH.width - 1);
    return 2;
  }
  NullTerminal terminal;
  rt::setTerminal(&terminal);
  state::reset();
  scheme(dir);
  if (mode == "page") {
    rt::Listing listing;
    if (!readListing(listing)) {
      std::fprintf(stderr, "CIN.TXT cannot be read\n");
      return 1;
    }
    pages::writePageOnScreen(CRV, listing);
  } else if (mode == "whole") {
    CREATE_HTML();
  } else {
    return 2;
  }
  reportPeak();
  std::fprintf(stderr, "frames %ld\n", terminal.presents);
  if (terminal.askedForKey) std::fprintf(stderr, "the generation failed with a message box\n");
  return terminal.askedForKey ? 1 : 0;
}
