// AUTO_SET: asks for four program names, searches the current filesystem for each and writes
// the system record anew from what it finds.
//
// A name keeps all 45 characters its field holds: program names here are not 8.3 names, and
// one cut short would silently find nothing. The new record replaces the file's records in one
// step of the record-file service, so a failure while writing shows its message and leaves the
// previous record in place, never an empty file.
#include <filesystem>
#include <string>
#include <system_error>

#include "config/finder_names.h"
#include "config/procedures.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "runtime/text_file.h"
#include "screen/screen.h"
#include "shell/runner.h"

namespace {

constexpr int kSlots = static_cast<int>(kFinderDefaultNames.size());
constexpr std::size_t kListingLine = 254;

const scr::ScreenDef& mainWindow() {
  using scr::Line;
  static const scr::ScreenDef def{
      .size = scr::Size{25, 80},
      .at = scr::Pos{1, 1},
      .colour = 0x4F,
      .help = "CCONFIG",
      .elements = {
          scr::Box{{1, 1}, {25, 80}, Line::Double},
          scr::Separator{{3, 1}, 80, Line::Double},
          scr::Separator{{16, 1}, 80, Line::Double},
          scr::Separator{{19, 1}, 80, Line::Double},
          scr::Text{{2, 5}, "Corvik"},
          scr::Text{{2, 28}, "Find and Configure Programs"},
          scr::Text{{4, 21}, "For Auto Update of fields in System File"},
          scr::Text{{6, 29}, "Enter Each item To Update"},
          scr::Text{{8, 4}, "Enter Browser 1"},
          scr::Text{{8, 30}, ":"},
          scr::Text{{10, 4}, "Enter Browser 2"},
          scr::Text{{10, 30}, ":"},
          scr::Text{{12, 4}, "Enter Browser 3"},
          scr::Text{{12, 30}, ":"},
          scr::Text{{14, 4}, "Enter Viewer"},
          scr::Text{{14, 30}, ":"},
          scr::Text{{17, 15}, "This Routine must be run or the program will not work"},
          // Last, so the texts inside these areas take their colours too.
          scr::Paint{{4, 2}, {3, 79}, 0x0F},
          scr::Paint{{24, 2}, {1, 78}, 0x0F},
          scr::Paint{{17, 15}, {1, 53}, 0x3F},
      }};
  return def;
}

const scr::ScreenDef& progressWindow() {
  static const scr::ScreenDef def{
      .size = scr::Size{1, 50},
      .at = scr::Pos{18, 16},
      .colour = 0x9F,
      .help = "",
      .elements = {scr::Text{{1, 2}, "This will take a while" + std::string(15, '.') + " Processing"}}};
  return def;
}

// The first line of the search's listing, or "" when it has none.
std::string firstListedPath() {
  rt::TextFile listing;
  std::string line;
  if (listing.open("CFIND.TXT") && listing.set()) {
    if (!listing.next(line)) line.clear();
  }
  listing.close();
  if (line.size() > kListingLine) line.resize(kListingLine);
  return clip(line);
}

std::string currentDirectory() {
  std::error_code ec;
  const std::string dir = std::filesystem::current_path(ec).string();
  return ec ? std::string() : dir;
}

struct Replaced {
  const char* failure = nullptr;  // the message, or none when all went well
  bool inPlace = false;           // whether CSYS.DAT now holds the new record
};

// Writes the record in the buffer as the system file's only record and reads it back.
Replaced replaceSystemFile() {
  using Failed = rt::RecordFile::Replaced::Failed;
  const rt::RecordFile::Replaced replaced = CSYS.replaceAll();
  switch (replaced.failed) {
    case Failed::Nothing: break;
    case Failed::Create: return {"Cant Create System File"};
    case Failed::Add: return {"Cant Add System File"};
    case Failed::Rename: return {"Cant Close System File"};
    case Failed::Reopen: return {"Cant Open System File", true};
  }
  if (!CSYS.fetch(1)) return {"Cant Get System File", true};
  return {nullptr, true};
}

}  // namespace

void AUTO_SET() {
  Str<45> names[kSlots];
  for (int i = 0; i < kSlots; ++i) names[i] = kFinderDefaultNames[static_cast<std::size_t>(i)];
  int row = 8;

  scr::OpenScreen window(mainWindow());
  // Every slot shows its name from the start, so the user sees all four before editing any.
  for (int i = 0; i < kSlots; ++i) scr::show(8 + 2 * i, 35, names[i].full());

  for (int i = 0; i < kSlots; ++i) {
    const int ended = scr::enter(row, 35, scr::Var(names[i]), scr::Picture::text(45));
    row += 2;
    if (ended == key::kEsc) {
      MSG_BOX("You Must Complete This ...Rerun");
      return;
    }
  }

  scr::OpenScreen progress(progressWindow());
  scr::refresh();

  Str<78> found[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    const std::string name = names[i].clip();
    if (name.empty()) continue;
    // A search that could not write its listing leaves an older CFIND.TXT: nothing found.
    const bool searched = shell::runResident(shell::searchCommand(name)).ok();
    const std::string line = searched ? firstListedPath() : std::string();
    found[i] = line;  // cut to the field's 78 characters
    scr::show(20 + i, 2, "Found --> " + line);
    scr::refresh();
  }

  const SystemRecord previous = CSY;
  const std::string working = currentDirectory() + "/";
  CSY.CWORKING = working;
  CSY.CBROWSER = found[0];
  CSY.CBROWSER2 = found[1];
  CSY.CBROWSER3 = found[2];
  CSY.CVIEWER = found[3];

  const Replaced replaced = replaceSystemFile();
  if (replaced.failure) {
    // The buffer goes on matching the file: the previous record, unless the new one is in place.
    if (!replaced.inPlace) CSY = previous;
    MSG_BOX(replaced.failure);
    return;
  }

  scr::show(24, 10, scr::centred("I am Finished Press Any Key", 60));
  scr::ask();
}
