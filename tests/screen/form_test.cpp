// The form protocol on a small keyed file of its own, asked by an explicit request: what the
// program's shared ACTION holds never counts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "data/files.h"
#include "data/state.h"
#include "screen/form.h"
#include "screen/screen.h"
#include "tests/screen/screen_test_util.h"
#include "tests/support/harness.h"

using namespace scr;
using screen_test::cells;
using screen_test::screenDef;
using Outcome = testing_support::Program::Outcome;
namespace k = key;

namespace {

// A record of two texts keyed on the first.
struct Pair {
  // Both widths are repeated in PairFile: the record length of 20, the key length of 10 and the
  // cut in load() all follow from these two fields.
  Str<10> KEY;
  Str<10> NAME;
};

// Ties a Pair to a record file: bytes() builds the record from the buffer and load() fills the
// buffer from a record. It keeps only a reference, so the Pair must outlive it.
class PairFile : public BoundFile {
 public:
  explicit PairFile(Pair& buffer)
      : BoundFile(rt::RecordFileKind{"PAIRS.DAT", 20, 0x50414952u, rt::KeySpec{0, 10}}), buffer_(buffer) {}

 protected:
  // KEY comes first because the key is declared as the 10 bytes from offset 0. load() must cut at
  // the same place, byte 10, or a record would come back with its fields mixed.
  std::string bytes() const override { return std::string(buffer_.KEY.full()) + std::string(buffer_.NAME.full()); }
  void load(const std::string& b) override {
    buffer_.KEY = std::string_view(b).substr(0, 10);
    buffer_.NAME = std::string_view(b).substr(10, 10);
  }

 private:
  Pair& buffer_;
};

// Window at row 5, column 11: the message line on window row 1, column 2 (screen 5, 12);
// KEY at (3, 2), screen (7, 12); NAME at (4, 2), screen (8, 12).
struct FormFixture {
  // The order of these members matters: rec must exist before file, which is bound to it, and is
  // destroyed after it.
  testing_support::ScratchDir dir;
  Pair rec;
  PairFile file{rec};
  std::vector<int> checks;  // the fields checked, in order
  std::vector<int> hot;
  std::int16_t asked = action::kNone;  // what the form is asked to do
  Str<30> message;                      // its message line's text
  std::optional<FormEnd> ended;         // how the form ended, once it has

  // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed create is
  // reported and the test goes on.
  FormFixture() { EXPECT_TRUE(file.create()) << file.errorText(); }

  // Stores a record as the file's current one and leaves it in the buffer.
  void store(const char* key, const char* name) {
    // The new record becomes the file's current one, which is what a change or delete request then
    // works on. A failed ASSERT leaves only this helper, not the test that called it.
    rec.KEY = key;
    rec.NAME = name;
    ASSERT_TRUE(file.add()) << file.errorText();
  }

  // Shows the form, runs it with `asked` as its request and keeps the result in `ended`. The
  // shared variables are first set to disagree with the request, then checked for being untouched.
  void run() {
    OpenScreen form(screenDef(Size{8, 40}, Pos{5, 11}, 0x1F,
                              {Display{.at = {1, 2}, .width = 30, .colour = 0x1E, .name = kMessageLine}, Control{{1, 1}, kFirstField},
                               Entry{{3, 2}, rec.KEY, Picture::text(10), "", {}, 0x0F, 0},
                               Entry{{4, 2}, rec.NAME, Picture::text(10), "", {}, 0x0F, 0}, Control{{1, 1}, kLastField},
                               Pause{{1, 1}, kDeleteConfirm}}));
    hideCursor();
    form.display();
    FormSpec spec;
    spec.operationTexts = {"Adding to PAIRS", "Changing PAIRS", "Deleting from PAIRS"};
    // Selecting the same field again is how a check refuses: the form stays there instead of
    // moving on. A NAME that starts with '!' stands for bad input.
    spec.check = [this](OpenScreen& s, int field) {
      checks.push_back(field);
      if (field == s.fieldOn(rec.NAME) && rec.NAME[0] == '!') s.select(field);  // refused
    };
    spec.hotKeys = {k::kAltC};
    // The current field is selected again after a hot key, so the form carries on where it was.
    spec.onHotKey = [this](OpenScreen& s, int code) {
      hot.push_back(code);
      s.select(s.field());
    };
    // The shared variables say otherwise: the form goes by its request alone.
    ACTION = asked == action::kAdd ? action::kDelete : action::kAdd;
    ACTION_MESSAGE = "not the form's";
    const std::int16_t shared = ACTION;
    // If the program is ended from inside runForm, this assignment never happens and `ended` stays
    // empty, which tells that case from a form that was left.
    ended = runForm(form, {.action = asked, .file = &file, .message = &message}, spec);
    EXPECT_EQ(ACTION, shared) << "the form left ACTION alone";
    EXPECT_EQ(ACTION_MESSAGE, "not the form's");
  }

  // Fetching overwrites rec, the file's buffer, so its contents are saved and put back and a test
  // can call this without losing what the form left there. A record that cannot be fetched counts
  // as not there.
  bool has(std::int32_t recno, const char* key, const char* name) {
    Pair saved = rec;
    bool found = file.fetch(recno) && rec.KEY == key && rec.NAME == name;
    rec = saved;
    return found;
  }
};

std::string messageLine(const rt::ScriptTerminal& t) { return cells(t, 5, 12, 30); }

}  // namespace

TEST(FormProtocol, AddStoresTheRecordAndReportsDone) {
  testing_support::Program p;
  FormFixture f;
  std::string message;
  f.asked = action::kAdd;
  p.keys().snapshot([&](const rt::ScriptTerminal& t) { message = messageLine(t); }).type("k1").key(k::kEnter).type("n1").key(k::kEnter);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(f.ended, FormEnd::Completed);
  EXPECT_EQ(message, "     Record will be Added     ");
  EXPECT_TRUE(f.has(f.file.recordNumber(), "k1", "n1"));
  // KEY is field 2 and NAME field 3; each is checked once, as Enter leaves it.
  EXPECT_EQ(f.checks, (std::vector<int>{2, 3}));
  EXPECT_EQ(openScreens(), 0);
}

TEST(FormProtocol, ChangeRewritesTheCurrentRecord) {
  testing_support::Program p;
  FormFixture f;
  f.store("k1", "old");
  // The number is noted before the form runs, so the last check proves that this very record was
  // rewritten and not a second one added.
  const std::int32_t recno = f.file.recordNumber();
  f.asked = action::kChange;
  std::string message;
  p.keys().snapshot([&](const rt::ScriptTerminal& t) { message = messageLine(t); })
      .key(k::kEnter).key(k::kCtrlHome).type("new").key(k::kEnter);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(message, "    Record will be Changed    ");
  EXPECT_EQ(f.ended, FormEnd::Completed);
  EXPECT_TRUE(f.has(recno, "k1", "new"));
}

// Each case has its own program and file, so no record or leftover key passes from one to the
// next.
TEST(FormProtocol, DeleteAsksForConfirmation) {
  {  // A letter beeps and the confirmation keeps waiting; Enter deletes.
    testing_support::Program p;
    FormFixture f;
    f.store("gone", "x");
    const std::int32_t recno = f.file.recordNumber();
    f.asked = action::kDelete;
    std::string message;
    p.keys().snapshot([&](const rt::ScriptTerminal& t) { message = messageLine(t); }).keys({'y', k::kEnter});
    EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
    EXPECT_EQ(message, "     Press Enter to Delete    ");
    EXPECT_EQ(p.term().beeps(), 1);
    EXPECT_EQ(f.ended, FormEnd::Completed);
    EXPECT_FALSE(f.has(recno, "gone", "x"));
    EXPECT_TRUE(f.checks.empty());  // a delete edits nothing
  }
  // Up also counts as a no here: any of these three keys leaves the form with the record still
  // stored.
  for (int keep : {k::kEsc, k::kUp, k::kCtrlEsc}) {
    testing_support::Program p;
    FormFixture f;
    f.store("kept", "x");
    const std::int32_t recno = f.file.recordNumber();
    f.asked = action::kDelete;
    p.keys().key(keep);
    EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned) << keep;
    EXPECT_EQ(f.ended, FormEnd::Left) << keep;
    EXPECT_TRUE(f.has(recno, "kept", "x")) << keep;
  }
  {  // Ctrl-Enter confirms as Enter does.
    testing_support::Program p;
    FormFixture f;
    f.store("gone", "x");
    f.asked = action::kDelete;
    p.keys().key(k::kCtrlEnter);
    EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
    EXPECT_EQ(f.ended, FormEnd::Completed);
  }
}

TEST(FormProtocol, EscInTheUntouchedFirstFieldLeavesWithoutAdding) {
  testing_support::Program p;
  FormFixture f;
  f.asked = action::kAdd;
  p.keys().key(k::kEsc);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(f.ended, FormEnd::Left);
  EXPECT_EQ(p.term().keysLeft(), 0u);
  // The file was created empty, so record 1 exists only if something was added. The error code
  // shows that the fetch failed for want of the record and not for another reason.
  EXPECT_FALSE(f.file.fetch(1));
  EXPECT_EQ(f.file.errorCode(), rt::err::kRecordNotFound);
}

// Ctrl-Enter in KEY checks KEY and then NAME, whose preset "!bad" is refused. The cursor lands on
// screen row 5 + 4 - 1 = 8, and the second Ctrl-Enter checks from NAME on, which gives 2, 3, 3.
TEST(FormProtocol, CtrlEnterChecksTheRestAndStopsWhereACheckRefuses) {
  testing_support::Program p;
  FormFixture f;
  f.rec.NAME = "!bad";
  f.asked = action::kAdd;
  int cursorRow = 0;
  p.keys().type("k2").key(k::kCtrlEnter)
      .snapshot([&](const rt::ScriptTerminal& t) { cursorRow = t.cursor().row; })  // back on NAME
      .key(k::kCtrlHome).type("good").key(k::kCtrlEnter);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(cursorRow, 8);
  EXPECT_EQ(f.checks, (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(f.ended, FormEnd::Completed);
  EXPECT_TRUE(f.has(f.file.recordNumber(), "k2", "good"));
}

// The stored key is "DUP" and the typed one "dup", so keys that differ only in case count as
// equal. After the refusal just KEY is retyped, and "second" is still in NAME when the record is
// stored.
TEST(FormProtocol, DuplicateKeyShowsTheErrorAndGoesBackToTheFirstVisibleField) {
  testing_support::Program p;
  FormFixture f;
  f.store("DUP", "first");
  // Empties the buffer that store() left filled, so the form starts blank; the stored record is
  // not touched.
  f.rec = Pair{};
  f.asked = action::kAdd;
  std::string message;
  int cursorRow = 0;
  p.keys().type("dup").key(k::kEnter).type("second").key(k::kEnter)
      .snapshot([&](const rt::ScriptTerminal& t) {
        message = messageLine(t);
        cursorRow = t.cursor().row;
      })
      .key(k::kCtrlHome).type("other").key(k::kCtrlEnter);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(message, "     CREATES DUPLICATE KEY    ");
  EXPECT_EQ(cursorRow, 7);
  EXPECT_EQ(f.ended, FormEnd::Completed);
  EXPECT_TRUE(f.has(f.file.recordNumber(), "other", "second"));
}

TEST(FormProtocol, WriteErrorGoesToTheStopWindow) {
  {
    testing_support::Program p;
    FormFixture f;
    f.file.close();  // every write now fails: FILE NOT OPEN
    f.asked = action::kAdd;
    std::string stop;
    // The first Enter leaves KEY, the second leaves NAME and sets off the failing write, and the
    // last one answers the stop window.
    p.keys().type("k").key(k::kEnter).key(k::kEnter).snapshot([&](const rt::ScriptTerminal& t) { stop = t.row(13); }).key(k::kEnter);
    EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
    // "Adding to PAIRS" arrives as "Adding to P", yet the closing apostrophe is there: the text
    // was shortened before STOP quoted it, well within that window's own limit of 46.
    EXPECT_NE(stop.find("'Error: FILE NOT OPEN Adding to P'"), std::string::npos) << stop;
    EXPECT_EQ(f.ended, FormEnd::Completed);  // going on counts as done
  }
  {
    testing_support::Program p;
    FormFixture f;
    f.file.close();
    f.asked = action::kChange;
    p.keys().key(k::kCtrlEnter).key(k::kEsc);
    EXPECT_EQ(p.run([&] { f.run(); }), Outcome::ProgramEnded);
    EXPECT_FALSE(f.ended) << "quitting from the stop window ends the program, not the form";
  }
}

// With no action asked, passing the last field still ends the form as Completed, but record 1 must
// not exist afterwards. The two Alt-C are both reported and neither uses up a field.
TEST(FormProtocol, NoActionWritesNothingAndHotKeysKeepTheFormOpen) {
  testing_support::Program p;
  FormFixture f;
  f.asked = action::kNone;
  f.rec.KEY = "view";
  p.keys().key(k::kAltC).key(k::kAltC).key(k::kEnter).key(k::kEnter);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(f.hot, (std::vector<int>{k::kAltC, k::kAltC}));
  EXPECT_EQ(f.ended, FormEnd::Completed);
  EXPECT_EQ(p.term().keysLeft(), 0u);
  EXPECT_FALSE(f.file.fetch(1));
}

// Ctrl-Esc is pressed in the second field with both fields already typed in; the form must still
// be left at once and the typed values dropped.
TEST(FormProtocol, CtrlEscLeavesFromAnyField) {
  testing_support::Program p;
  FormFixture f;
  f.asked = action::kAdd;
  p.keys().type("abc").key(k::kEnter).type("def").key(k::kCtrlEsc);
  EXPECT_EQ(p.run([&] { f.run(); }), Outcome::Returned);
  EXPECT_EQ(f.ended, FormEnd::Left);
  EXPECT_FALSE(f.file.fetch(1));
}
