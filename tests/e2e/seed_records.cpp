// Writes the record files an end-to-end script starts from into a directory, through the
// program's own record files (scripts/seed-records runs it):
//
//   e2e_seed_records started DIR
//       a program started before: both single records present, no schemes
//   e2e_seed_records viewing DIR BROWSER1 BROWSER2 BROWSER3 VIEWER
//       one scheme, "Harbour Walk" (page GALLERY.HTM), the defaults and a system record
//       naming the three browsers and the viewer
//   e2e_seed_records gallery DIR
//       two schemes, "Demo Pictures" (page GALLERY.HTM of demo/*.PNG, with a title, colours,
//       a border and a box of 100 by 75) and "Zoo", the defaults and a system record
//   e2e_seed_records thumbnails DIR
//       the gallery's records with one scheme more, "Thumbnail Walk" (page THUMBS.HTM of
//       pics/*.*, in a box of 40 by 30, three across and two down)
//   e2e_seed_records shared DIR
//       the gallery's records with three schemes more over one folder pics/: "All Pictures",
//       "Big" and "Tall", each with a mask and a box of its own (Tall without a bound on the
//       width)
//   e2e_seed_records camera DIR
//       the gallery's records with one scheme more, "Camera Roll" (page CAMERA.HTM of
//       pics/*.jpg, in a box of 80 by 60, ten across and 200 down), for the benchmarks
//   e2e_seed_records modern DIR
//       the gallery's records with one scheme more, "Modern Gallery" (page MODERN.HTM of
//       pics/*.jpg, in a box of 80 by 60, six across and ten down)
//
// Exits 0 with the three files written, 1 with what failed on standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "data/state.h"

namespace {

bool failed(const BoundFile& file, const char* step) {
  std::cerr << "e2e_seed_records: " << step << " " << file.name() << ": " << file.errorText() << "\n";
  return false;
}

// The working folder as the system record holds it, with its separator.
bool setWorkingFolder(const std::string& dir) {
  const std::string folder = dir + "/";
  if (folder.size() > decltype(CSY.CWORKING)::width) {
    std::cerr << "e2e_seed_records: " << folder << " is longer than the system record holds\n";
    return false;
  }
  CSY.CWORKING = folder;
  return true;
}

bool seedStarted(const std::string& dir) {
  if (!CRVG.create()) return failed(CRVG, "creating");
  if (!CDEF.create()) return failed(CDEF, "creating");
  CDE.FILENAME = "INDEX.HTM";
  CDE.TITLE = "Pictures";
  CDE.ACROSS = 3;
  CDE.DOWN = 2;
  CDE.LINKS = "YES";
  CDE.MASK = "*.PNG";
  if (!CDEF.add()) return failed(CDEF, "adding to");
  if (!CSYS.create()) return failed(CSYS, "creating");
  if (!setWorkingFolder(dir)) return false;
  return CSYS.add() || failed(CSYS, "adding to");
}

bool seedViewing(const std::string& dir, char** programs) {
  if (!CRVG.create()) return failed(CRVG, "creating");
  CRV.DESCRIPTION = "Harbour Walk";
  CRV.SWITCH = "Create";
  CRV.FILENAME = "GALLERY.HTM";
  CRV.TITLE = "Harbour Walk";
  CRV.ACROSS = 3;
  CRV.DOWN = 2;
  CRV.MASK = "*.JPG";
  if (!CRVG.add()) return failed(CRVG, "adding to");

  if (!CDEF.create()) return failed(CDEF, "creating");
  CDE.DESCRIPTION = "Defaults";
  CDE.FILENAME = "INDEX.HTM";
  if (!CDEF.add()) return failed(CDEF, "adding to");

  if (!CSYS.create()) return failed(CSYS, "creating");
  if (!setWorkingFolder(dir)) return false;
  CSY.CBROWSER = programs[0];
  CSY.CBROWSER2 = programs[1];
  CSY.CBROWSER3 = programs[2];
  CSY.CVIEWER = programs[3];
  return CSYS.add() || failed(CSYS, "adding to");
}

// A scheme as the gallery seed starts it: what the page command and Alt-C are compared on.
void setScheme(const char* description, const char* file) {
  CRV.DESCRIPTION = description;
  CRV.SWITCH = "Create";
  CRV.FILENAME = file;
  CRV.TITLE = "Pictures";
  CRV.ACROSS = 3;
  CRV.DOWN = 2;
  CRV.LINKS = "YES";
  CRV.PATH = "pics/";
  CRV.MASK = "*.PNG";
}

bool seedGallery(const std::string& dir) {
  if (!CRVG.create()) return failed(CRVG, "creating");
  setScheme("Demo Pictures", "GALLERY.HTM");
  CRV.TITLE = "Demo & more";
  CRV.BGCOLOR = "#FFFFFF";
  CRV.TBGCOLOR = "red";
  CRV.BORDER = 1;
  CRV.WIDTH = 100;
  CRV.HEIGHT = 75;
  CRV.ACROSS = 4;
  CRV.PATH = "demo/";
  CRVG.fetch(0);
  if (!CRVG.add()) return failed(CRVG, "adding to");
  clear(CRV);
  setScheme("Zoo", "ZOO.HTM");
  CRVG.fetch(0);
  if (!CRVG.add()) return failed(CRVG, "adding to");

  if (!CDEF.create()) return failed(CDEF, "creating");
  CDE.FILENAME = "INDEX.HTM";
  if (!CDEF.add()) return failed(CDEF, "adding to");
  if (!CSYS.create()) return failed(CSYS, "creating");
  if (!setWorkingFolder(dir)) return false;
  return CSYS.add() || failed(CSYS, "adding to");
}

// The gallery's records with one scheme more, set by `set` over a blank one.
template <class Set>
bool seedGalleryAnd(const std::string& dir, Set set) {
  if (!seedGallery(dir)) return false;
  clear(CRV);
  set();
  CRVG.fetch(0);
  return CRVG.add() || failed(CRVG, "adding to");
}

bool seedThumbnails(const std::string& dir) {
  return seedGalleryAnd(dir, [] {
    setScheme("Thumbnail Walk", "THUMBS.HTM");
    CRV.TITLE = "Thumbnails";
    CRV.PATH = "pics/";
    CRV.MASK = "*.*";
    CRV.WIDTH = 40;
    CRV.HEIGHT = 30;
  });
}

// A camera's folder of pictures for the benchmarks: every *.jpg of pics/ on one page (up to
// 10 across and 200 down) in boxes of 80 by 60.
bool seedCamera(const std::string& dir) {
  return seedGalleryAnd(dir, [] {
    setScheme("Camera Roll", "CAMERA.HTM");
    CRV.TITLE = "Camera Roll";
    CRV.MASK = "*.jpg";
    CRV.WIDTH = 80;
    CRV.HEIGHT = 60;
    CRV.ACROSS = 10;
    CRV.DOWN = 200;
  });
}

// A folder of camera pictures in pages of 6 x 10, as the three kinds of page show them.
bool seedModern(const std::string& dir) {
  return seedGalleryAnd(dir, [] {
    setScheme("Modern Gallery", "MODERN.HTM");
    CRV.TITLE = "Camera";
    CRV.MASK = "*.jpg";
    CRV.WIDTH = 80;
    CRV.HEIGHT = 60;
    CRV.ACROSS = 6;
    CRV.DOWN = 10;
  });
}

// Three schemes more over one folder pics/, each its own mask and box: "All Pictures" (ALL.HTM,
// every file, 80 by 60), "Big" (BIG.HTM, the a*, 100 by 75) and "Tall" (TALL.HTM, the
// PNGs, a height of 90 and no bound on the width).
bool seedShared(const std::string& dir) {
  if (!seedGallery(dir)) return false;
  struct Shared {
    const char *description, *file, *mask;
    int width, height;
  };
  for (const Shared& s : {Shared{"All Pictures", "ALL.HTM", "*.*", 80, 60}, Shared{"Big", "BIG.HTM", "a*", 100, 75},
                          Shared{"Tall", "TALL.HTM", "*.png", 0, 90}}) {
    clear(CRV);
    setScheme(s.description, s.file);
    CRV.MASK = s.mask;
    CRV.WIDTH = static_cast<std::int16_t>(s.width);
    CRV.HEIGHT = s.height;
    CRV.ACROSS = 5;
    CRV.DOWN = 4;
    CRVG.fetch(0);
    if (!CRVG.add()) return failed(CRVG, "adding to");
  }
  return true;
}

int usage() {
  std::cerr << "usage: e2e_seed_records started DIR\n"
               "       e2e_seed_records viewing DIR BROWSER1 BROWSER2 BROWSER3 VIEWER\n"
               "       e2e_seed_records gallery DIR\n"
               "       e2e_seed_records thumbnails DIR\n"
               "       e2e_seed_records camera DIR\n"
               "       e2e_seed_records modern DIR\n"
               "       e2e_seed_records shared DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view kind = argv[1];
  const std::string dir = argv[2];
  const bool alone = argc == 3 && (kind == "started" || kind == "gallery" || kind == "thumbnails" || kind == "camera" ||
                                     kind == "modern" || kind == "shared");
  if (!alone && !(kind == "viewing" && argc == 7)) return usage();
  if (::chdir(dir.c_str()) != 0) {
    std::cerr << "e2e_seed_records: cannot enter " << dir << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  state::reset();
  const bool ok = kind == "started"   ? seedStarted(dir)
                  : kind == "gallery" ? seedGallery(dir)
                  : kind == "thumbnails" ? seedThumbnails(dir)
                  : kind == "camera"     ? seedCamera(dir)
                  : kind == "modern"     ? seedModern(dir)
                  : kind == "shared"     ? seedShared(dir)
                                      : seedViewing(dir, argv + 3);
  state::reset();  // closes the files
  return ok ? 0 : 1;
}
