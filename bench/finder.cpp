// The program search on its own, as bench/finder.sh times it beside find and fd-find:
//   bench_finder ROOT NAME OUTFILE
// runs one search and prints what it saw: entries visited, threads, hits, seconds.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/interpreter.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ROOT NAME OUTFILE\n", argv[0]);
    return 2;
  }
  rt::SearchStats stats;
  const auto start = std::chrono::steady_clock::now();
  if (!rt::findFiles(argv[1], argv[2], argv[3], &stats)) {
    std::perror(argv[3]);
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream listing(argv[3]);
  std::size_t hits = 0;
  for (std::string line; std::getline(listing, line);) ++hits;
  std::printf("entries=%zu threads=%d hits=%zu seconds=%.4f\n", stats.entriesVisited, stats.threads, hits, seconds);
  return 0;
}
