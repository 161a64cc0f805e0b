// Not a test of its own: the end-to-end scripts run this case to find the record files of a
// program that has been started before (both single records present, no schemes).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "data/state.h"
#include "tests/support/harness.h"

namespace {

TEST(AppEndToEndSeed, WritesRecordFiles) {
  const char* dir = std::getenv("CORVIK_APP_SEED_DIR");
  if (!dir) GTEST_SKIP() << "only run by the end-to-end scripts";
  testing_support::ScratchDir keepCwd;  // goes back to the previous directory afterwards
  testing_support::Program program;
  std::filesystem::current_path(dir);

  ASSERT_TRUE(CRVG.create()) << CRVG.errorText();
  ASSERT_TRUE(CDEF.create()) << CDEF.errorText();
  CDE.FILENAME = "INDEX.HTM";
  CDE.TITLE = "Pictures";
  CDE.ACROSS = 3;
  CDE.DOWN = 2;
  CDE.LINKS = "YES";
  CDE.MASK = "*.PNG";
  ASSERT_TRUE(CDEF.add()) << CDEF.errorText();
  ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
  CSY.CWORKING = std::string(dir) + "/";
  ASSERT_TRUE(CSYS.add()) << CSYS.errorText();
  state::reset();
}

}  // namespace
