// Helpers of the tests that run the whole program or its forms: record files seeded through
// the services, SQLite's own view of a file, and a script terminal that keeps every line it
// was shown on the rows that carry messages.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "runtime/script_terminal.h"

namespace whole_program {

// What SQLite's integrity_check says of a file ("ok" for a sound one).
inline std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    else
      result = sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

// Runs statements on a file with a plain connection (the way another program would).
inline void sql(const std::string& file, const std::string& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The descriptions of the stored schemes in key order, read through a fresh open of CRVG.DAT
// (which is closed again).
inline std::vector<std::string> storedSchemes() {
  std::vector<std::string> out;
  if (!CRVG.open()) return {"cannot open: " + CRVG.errorText()};
  CRVG.set();
  while (CRVG.next()) out.push_back(CRV.DESCRIPTION.clip());
  CRVG.close();
  clear(CRV);
  return out;
}

// The three files with both single records and the given schemes, closed again. The system
// record names `program` for every browser and the viewer.
inline void seedFiles(const std::vector<std::string>& schemes, const std::string& program = "") {
  ASSERT_TRUE(CRVG.create()) << CRVG.errorText();
  for (const std::string& d : schemes) {
    clear(CRV);
    CRV.DESCRIPTION = d;
    CRV.SWITCH = "Create";
    CRV.FILENAME = "PAGE.HTM";
    CRV.TITLE = "Pictures";
    CRV.ACROSS = 3;
    CRV.DOWN = 4;
    CRV.LINKS = "YES";
    CRV.MASK = "*.PNG";
    CRVG.fetch(0);
    ASSERT_TRUE(CRVG.add()) << CRVG.errorText();
  }
  ASSERT_TRUE(CDEF.create()) << CDEF.errorText();
  clear(CDE);
  CDE.FILENAME = "INDEX.HTM";
  CDE.LINKS = "YES";
  CDE.ACROSS = 4;
  CDE.DOWN = 5;
  CDE.MASK = "*.PNG";
  ASSERT_TRUE(CDEF.add()) << CDEF.errorText();
  ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
  clear(CSY);
  CSY.CBROWSER = program;
  CSY.CBROWSER2 = program;
  CSY.CBROWSER3 = program;
  CSY.CVIEWER = program;
  ASSERT_TRUE(CSYS.add()) << CSYS.errorText();
  state::reset();
}

// Keeps row 13 (the stop window's message) and row 25 (the start-up lines) of every picture
// presented, consecutive repeats dropped, so lines drawn between two key reads show too.
class LineRecorder : public rt::ScriptTerminal {
 public:
  void present(const rt::CellBuffer& cells, const rt::Cursor& cursor) override {
    ScriptTerminal::present(cells, cursor);
    keep(messages, row(13));
    keep(status, row(25));
  }
  bool showed(const std::vector<std::string>& lines, const std::string& text) const {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  bool messageShown(const std::string& text) const { return showed(messages, text); }
  bool statusShown(const std::string& text) const { return showed(status, text); }
  std::vector<std::string> messages, status;

 private:
  static void keep(std::vector<std::string>& lines, std::string line) {
    if (lines.empty() || lines.back() != line) lines.push_back(std::move(line));
  }
};

// How the stop window shows a message: in apostrophes, cut to 46 characters.
inline std::string stopShown(const std::string& message) { return ("'" + message + "'").substr(0, 46); }

}  // namespace whole_program
