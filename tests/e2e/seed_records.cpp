// Writes the record files an end-to-end script starts from into a directory, through the
// program's own record files (scripts/seed-records runs it):
//
//   e2e_seed_records started DIR
//       a program started before: both single records present, no schemes
//   e2e_seed_records viewing DIR BROWSER1 BROWSER2 BROWSER3 VIEWER
//       one scheme, "Harbour Walk" (page GALLERY.HTM), the defaults and a system record
//       naming the three browsers and the viewer
//
// Exits 0 with the three files written, 1 with what failed on standard error.
#include <unistd.h>

#include <cerrno>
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

int usage() {
  std::cerr << "usage: e2e_seed_records started DIR\n"
               "       e2e_seed_records viewing DIR BROWSER1 BROWSER2 BROWSER3 VIEWER\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view kind = argv[1];
  const std::string dir = argv[2];
  if (!(kind == "started" && argc == 3) && !(kind == "viewing" && argc == 7)) return usage();
  if (::chdir(dir.c_str()) != 0) {
    std::cerr << "e2e_seed_records: cannot enter " << dir << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  state::reset();
  const bool ok = kind == "started" ? seedStarted(dir) : seedViewing(dir, argv + 3);
  state::reset();  // closes the files
  return ok ? 0 : 1;
}
