// The gallery page's writing against the 3.2 page's, of the same pictures, in one run: the 3.2
// page from its listing (as Alt-C writes it once the listing is made and handed to it), the
// gallery from its list of pictures (as Alt-H passes them), each with and without thumbnails,
// into the same folder. One page of every picture for both (24 x 9999); and, for information,
// the gallery in pages of 6 x 10.
//
//   bench_gallery --dir D [--count N] [benchmark flags]   N pictures (100,000 unless given)
//
// D is used as the page folder; nothing in it is read but what the run writes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/state.h"
#include "pages/gallery_page.h"
#include "pages/page_beside.h"
#include "pages/page_format.h"
#include "runtime/interpreter.h"

namespace {

namespace fs = std::filesystem;
using pages::gallery::Picture;

std::string folder;
long count = 100000;
int folderFd = -1;
std::vector<Picture> withThumbnails, withoutThumbnails;
rt::Listing listing;       // the same names as the listing hands them to the 3.2 page
std::vector<std::string> shownFiles;  // the 3.2 page's thumbnails: relative to PATH
pages::ShownImages shown;             // views of the listing's names and of shownFiles

// Camera-like names in both cases, and thumbnails named by a key as the store names them.
void makePictures() {
  char name[64], key[64];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, (i % 2) ? "img_%07ld.jpg" : "IMG_%07ld.JPG", (i * 7919) % count);
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull);
    const std::string one = std::string("CRVTHUMB/") + key + "-160x120.jpg",
                      two = std::string("CRVTHUMB/") + key + "-320x240.jpg";
    withoutThumbnails.push_back(Picture{name, {}, {}});
    listing.add(name);
    withThumbnails.push_back(Picture{name, {"pics/" + one, 160, 120}, {"pics/" + two, 320, 240}});
    shownFiles.push_back(one);
  }
  shown.reserve(shownFiles.size());
  for (std::size_t i = 0; i < shownFiles.size(); ++i) shown.add(listing[i], shownFiles[i]);
}

void scheme(SchemeRecord& s, int across, int down) {
  s = SchemeRecord{};
  s.FILENAME = "PAGE.HTM";
  s.TITLE = "Benchmark pictures";
  s.BGCOLOR = "#FFFFFF";
  s.TEXT = "#000000";
  s.LINK = "#0000FF";
  s.ALINK = "#FF0000";
  s.VLINK = "#800080";
  s.BGIMAGE = "back.gif";
  s.BORDER = 1;
  s.WIDTH = 160;
  s.HEIGHT = 120;
  s.ACROSS = static_cast<std::int16_t>(across);
  s.DOWN = static_cast<std::int16_t>(down);
  s.LINKS = "YES";
  s.PATH = "pics/";
  s.MASK = "*.JPG";
}

void page32(benchmark::State& state, bool thumbnails) {
  SchemeRecord s;
  scheme(s, 24, 9999);
  pages::PageProgress quiet;
  for (auto _ : state) {
    // As the command writes it, and as the gallery writes its pages: beside its name, synced,
    // renamed over it.
    pages::PageBeside target(s.FILENAME.clip());
    const pages::PageOutcome outcome = pages::makePage(s, listing, quiet, target.fresh(), thumbnails ? &shown : nullptr);
    if (!outcome.ok() || outcome.pictures != count || !target.keep())
      state.SkipWithError(pages::fullText(outcome).c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void gallery(benchmark::State& state, bool thumbnails, int across, int down) {
  SchemeRecord s;
  scheme(s, across, down);
  const std::vector<Picture>& pictures = thumbnails ? withThumbnails : withoutThumbnails;
  for (auto _ : state) {
    const pages::gallery::Outcome outcome = pages::gallery::writeGallery(s, pictures, folderFd);
    if (!outcome.ok() || outcome.picturesShown != count) state.SkipWithError("the gallery was not written whole");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) folder = argv[++i];
    else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) count = std::atol(argv[++i]);
    else rest.push_back(argv[i]);
  }
  if (folder.empty() || count <= 0) {
    std::fprintf(stderr, "usage: %s --dir D [--count N] [benchmark flags]\n", argv[0]);
    return 2;
  }
  fs::create_directories(folder);
  if (::chdir(folder.c_str()) != 0 || (folderFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    std::perror(folder.c_str());
    return 1;
  }
  state::reset();
  makePictures();

  benchmark::RegisterBenchmark("Page32/plain", page32, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Gallery/plain", gallery, false, 24, 9999)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Page32/thumbnails", page32, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Gallery/thumbnails", gallery, true, 24, 9999)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Gallery/thumbnails_6x10_pages", gallery, true, 6, 10)->Unit(benchmark::kMillisecond);
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::close(folderFd);
  return 0;
}
