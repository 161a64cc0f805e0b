// The pictures and scheme the thumbnail page tests share: a picture of each kind drawn with
// vips (tests/support/make-test-pictures), one more with a blank in its name, and a scheme
// of all of them in a folder whose name needs encoding.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "data/state.h"
#include "tests/pages/page_in_browser_cases.h"

namespace thumbnail_cases {

inline constexpr const char* kFolder = "my pics";

// The pictures once for the test program, removed at its end.
struct DrawnPictures {
  std::filesystem::path folder;
  DrawnPictures() {
    std::string where = (std::filesystem::temp_directory_path() / "corvik-pictures-XXXXXX").string();
    if (::mkdtemp(where.data()) == nullptr) return;
    const std::string command = std::string("'") + CORVIK_TEST_PICTURES + "' '" + where + "'";
    if (std::system(command.c_str()) == 0) {
      folder = where;
      std::filesystem::copy_file(folder / "clear.png", folder / "with blank.png");
    }
  }
  ~DrawnPictures() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// The pictures in `folder`, and the worker the engine starts set for this test program.
inline void drawPictures(const std::filesystem::path& folder) {
  ::setenv("CORVIK_THUMBNAILER", CORVIK_THUMBNAILER_PATH, 1);
  static const DrawnPictures drawn;
  ASSERT_FALSE(drawn.folder.empty()) << "the pictures could not be drawn with " << CORVIK_TEST_PICTURES;
  std::filesystem::create_directories(folder);
  std::filesystem::copy(drawn.folder, folder, std::filesystem::copy_options::recursive);
}

// The base scheme over every file in kFolder, in a box of 40 by 30.
inline void scheme() {
  page_cases::baseScheme();
  CRV.PATH = std::string(kFolder) + "/";
  CRV.MASK = "*.*";
  CRV.WIDTH = 40;
  CRV.HEIGHT = 30;
}

// Of the six files, four are pictures; the text file and the cut JPEG are kept as they are.
inline constexpr const char* kFirstSummary = "6 thumbnails: 4 made, 0 current, 2 kept as they are";

}  // namespace thumbnail_cases
