// The scheme list: paging, the type-ahead search and maintenance through the scheme form.
#include <algorithm>
#include <string>
#include <vector>

#include "schemes/browse.h"
#include "schemes/procedures.h"
#include "tests/schemes/scheme_files.h"

namespace schemes_test {
namespace {

using Outcome = testing_support::Program::Outcome;
// look() hands this attribute to barRowOn() to find the highlighted row. A change of the list's
// bar colour has to be repeated here, or the bar checks of these tests lose their row.
constexpr std::uint8_t kBar = 0x70;

// Both ends are included, so numberedRange(17, 30) gives 14 descriptions, exactly one full page of
// the list. A first above last gives an empty vector.
std::vector<std::string> numberedRange(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back(numbered(i));
  return out;
}

// Keys and snapshots are queued first and played back by run(MAINT_SCHEME), so the order of calls
// in a test body is the order of the script. What a snapshot or capture stores can be compared
// after run() and not before.
class SchemeList : public SchemeTest {
 protected:
  // Records the rows, the bar and the search text as shown when the next key is asked for.
  struct Seen {
    // Blank rows are kept as empty strings, so a page of three schemes still has 14 entries and
    // can be compared as a whole.
    std::vector<std::string> rows;
    // Counted from 1 at the top row, while rows is indexed from 0: with the bar at 3 the
    // highlighted scheme is rows[2].
    int bar = 0;
    std::string search;
    rt::Cursor cursor;
  };
  // The lambda keeps the pointer and writes through it while run() plays the script, so the Seen
  // must outlive run(). Queue this after the pause of the key whose effect is wanted.
  void look(Seen* seen) {
    keys().snapshot([seen](const rt::ScriptTerminal& t) {
      seen->rows = listRows(t);
      seen->bar = barRowOn(t, kBar);
      seen->search = cells(t, 5, 12, 65);
      seen->cursor = t.cursor();
    });
  }
  // The answer to the defaults question, then the scheme form filled by hand: description,
  // switch "Create", file name, the rest accepted with Ctrl-Enter (Links takes "YES").
  void addByHand(const std::string& description, const std::string& filename = "NEW.HTM") {
    // The form appears after the defaults question is answered, so "n" has to come first. In an
    // empty file the question comes without Ins; otherwise the caller queues Ins and a pause
    // beforehand.
    keys().type("n").key(key::kEnter);
    keys().type(description).key(key::kEnter);
    keys().key(key::kEnter);
    keys().type(filename).key(key::kEnter);
    if (filename.empty()) keys().key(key::kEnter);  // closes "Invalid File Name"
    keys().key(key::kCtrlEnter);
  }
};

TEST_F(SchemeList, ThreeSchemesLeaveTheRestBlankAndPageDownChangesNothing) {
  addScheme("Beta");
  addScheme("Alpha");
  addScheme("  Gamma", "NoCreate");
  std::string opened, afterPgDn;
  Seen end;
  // The pause gives the list time to act on Page Down before the second picture is taken. Without
  // it the next key could arrive while the first is still waiting and replace it.
  keys().capture(&opened).key(key::kPgDn).pause(kSettle).capture(&afterPgDn);
  keys().key(key::kCtrlPgDn).pause(kSettle);
  look(&end);
  keys().key(key::kEsc);

  EXPECT_EQ(run(MAINT_SCHEME), Outcome::Returned);
  expectPicture(opened, "list_3.txt");
  EXPECT_EQ(afterPgDn, opened);
  // Ctrl-PgDn goes to the last scheme, not to the last of the 14 rows, so with three schemes the
  // bar stops on row 3.
  EXPECT_EQ(end.bar, 3);
}

TEST_F(SchemeList, ThirtySchemesPageDownAndToTheEnd) {
  addNumbered(30);
  std::string afterPgDn, afterCtrlPgDn;
  Seen first, second, last, back;
  look(&first);
  keys().key(key::kPgDn).pause(kSettle).capture(&afterPgDn);
  look(&second);
  keys().key(key::kCtrlPgDn).pause(kSettle).capture(&afterCtrlPgDn);
  look(&last);
  keys().key(key::kCtrlPgUp).pause(kSettle);
  look(&back);
  keys().key(key::kEsc);

  EXPECT_EQ(run(MAINT_SCHEME), Outcome::Returned);
  EXPECT_EQ(first.rows, numberedRange(1, 14));
  expectPicture(afterPgDn, "list_30_pgdn.txt");
  // Paging puts the bar back on the top row, whatever part of the file the new page shows.
  EXPECT_EQ(second.bar, 1);
  expectPicture(afterCtrlPgDn, "list_30_ctrl_pgdn.txt");
  // The last page is counted back from the end of the file and not in steps of 14: 30 - 14 + 1 =
  // 17, so it is full.
  EXPECT_EQ(last.rows, numberedRange(17, 30));
  EXPECT_EQ(last.bar, 14);
  EXPECT_EQ(back.rows, numberedRange(1, 14));
  EXPECT_EQ(back.bar, 1);
}

TEST_F(SchemeList, PageUpFromTheMiddleAndPageDownNearTheEnd) {
  // Twenty schemes are more than one page and fewer than two, so paging in either direction runs
  // into an end of the file.
  addNumbered(20);
  Seen down, up, again;
  keys().key(key::kPgDn).pause(kSettle);
  look(&down);
  keys().key(key::kPgUp).pause(kSettle);
  look(&up);
  keys().key(key::kPgDn).pause(kSettle).key(key::kPgDn).pause(kSettle);
  look(&again);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(down.rows, numberedRange(7, 20));  // fewer than 14 left: the last 14
  // Six schemes come before Scheme 07, too few for a page of their own, so Page Up shows the first
  // 14 instead of a short page.
  EXPECT_EQ(up.rows, numberedRange(1, 14));
  // The first of the two Page Downs already reaches the last page; the second finds nothing
  // further and leaves the rows alone.
  EXPECT_EQ(again.rows, numberedRange(7, 20));
}

TEST_F(SchemeList, ArrowsScrollOneSchemeAtTheEdgesAndSkipBlankRows) {
  addNumbered(16);
  Seen bottom, scrolledDown, scrolledUp, home, end;
  keys().key(key::kEnd).pause(kSettle);
  look(&bottom);
  keys().key(key::kDown).pause(kSettle).key(key::kDown).pause(kSettle).key(key::kDown).pause(kSettle);
  look(&scrolledDown);
  // Home moves the bar within the page and does not go to the start of the file. The page still
  // begins with Scheme 03, which is why the Up that follows scrolls to 2 through 15.
  keys().key(key::kHome).pause(kSettle);
  look(&home);
  keys().key(key::kUp).pause(kSettle);
  look(&scrolledUp);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(bottom.bar, 14);
  // Two schemes follow the page; the third Down finds nothing and changes nothing.
  EXPECT_EQ(scrolledDown.rows, numberedRange(3, 16));
  EXPECT_EQ(scrolledDown.bar, 14);
  EXPECT_EQ(home.bar, 1);
  EXPECT_EQ(scrolledUp.rows, numberedRange(2, 15));
  EXPECT_EQ(scrolledUp.bar, 1);
}

TEST_F(SchemeList, DownOnTheLastRowOfAShortPageKeepsTheBarThere) {
  addNumbered(3);
  Seen seen;
  // Three Downs are one more than the page can take: the bar goes from 1 to 2 to 3 and then stays,
  // since the row below is blank.
  keys().key(key::kDown).pause(kSettle).key(key::kDown).pause(kSettle).key(key::kDown).pause(kSettle);
  look(&seen);
  keys().key(key::kUp).pause(kSettle).key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(seen.bar, 3);
  EXPECT_EQ(seen.rows, (std::vector<std::string>{"Scheme 01", "Scheme 02", "Scheme 03", "", "", "", "", "",
                                                  "", "", "", "", "", ""}));
}

// ---- Type-ahead search --------------------------------------------------------------------

class TypeAhead : public SchemeList {
 protected:
  // In order the file reads Apple, Mango, Maple, Melon, Scheme 01 to Scheme 20, 24 in all. The
  // counters are cleared after filling it, so the counts compared later start from zero.
  TypeAhead() {
    addNumbered(20);
    for (const char* d : {"Mango", "Maple", "Melon", "Apple"}) addScheme(d);
    browse::resetCounts();
  }
};

TEST_F(TypeAhead, TwoLettersWithinThePauseRepositionOnce) {
  Seen seen;
  // A gap of 200 is shorter than the wait before a search runs, so "M" and "a" are collected into
  // one text and looked up together.
  keys().type("M").pause(200).type("a").pause(kSettle);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(browse::locateCount(), 1);
  EXPECT_EQ(seen.rows[0], "Mango");  // the first at or after "MA", letter case ignored
  // Mango, Maple and Melon take indexes 0 to 2 and Scheme 01 takes index 3, so index 13 holds
  // Scheme 11.
  EXPECT_EQ(seen.rows[13], "Scheme 11");
  EXPECT_EQ(seen.bar, 1);
  EXPECT_EQ(seen.search, "Ma");
  EXPECT_TRUE(seen.cursor.visible);
  EXPECT_EQ(seen.cursor.row, 5);
  // The search text begins in column 12 and the cursor stands after it: 12 + 2 letters = 14.
  EXPECT_EQ(seen.cursor.col, 14);
}

TEST_F(TypeAhead, LettersFurtherApartRepositionEachTime) {
  Seen seen;
  // The longer pause lets the search for "m" run before "e" is added, so the second lookup is for
  // "me" and passes over Mango and Maple.
  keys().type("m").pause(kSettle).type("e").pause(kSettle);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(browse::locateCount(), 2);
  EXPECT_EQ(seen.rows[0], "Melon");
  EXPECT_EQ(seen.search, "me");
}

TEST_F(TypeAhead, ATextPastTheLastDescriptionShowsTheLastPageWithTheBarOnTheLast) {
  Seen seen;
  keys().type("zz").pause(kSettle);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  // Nothing sorts at or after "zz". The list falls back to the last 14 of its 24 schemes, and the
  // bar marks the nearest one, at the bottom.
  EXPECT_EQ(seen.rows, numberedRange(7, 20));
  EXPECT_EQ(seen.bar, 14);
}

TEST_F(TypeAhead, ASixtySixthCharacterIsIgnoredAndBackspaceShortens) {
  Seen full, shorter;
  // One character more than the search text holds. The 66th is dropped, so the cursor ends at
  // column 77, just behind the 65th.
  keys().type(std::string(66, 'S')).pause(kSettle);
  look(&full);
  keys().key(key::kBackspace).pause(kSettle);
  look(&shorter);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(full.search, std::string(65, 'S'));
  EXPECT_EQ(full.cursor.col, 12 + 65);
  EXPECT_EQ(shorter.search, std::string(64, 'S'));
  EXPECT_EQ(shorter.cursor.col, 12 + 64);
  // The run of letters costs one lookup and the Backspace another, because the shortened text is
  // searched for again.
  EXPECT_EQ(browse::locateCount(), 2);
}

TEST_F(TypeAhead, BackspaceOnAnEmptySearchDoesNothing) {
  Seen before, after;
  // Moving the bar to row 3 first makes an unwanted search visible, since a search that finds a
  // scheme puts the bar on row 1.
  keys().key(key::kDown).pause(kSettle).key(key::kDown).pause(kSettle);
  look(&before);
  keys().key(key::kBackspace).pause(kSettle);
  look(&after);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(browse::locateCount(), 0);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.bar, 3);
  EXPECT_EQ(after.cursor.col, 12);
}

TEST_F(TypeAhead, AnArrowKeyBlanksTheSearchText) {
  Seen seen;
  keys().type("Sch").pause(kSettle).key(key::kDown).pause(kSettle);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(seen.search, "");
  EXPECT_EQ(seen.rows[0], "Scheme 01");
  // The search had put Scheme 01 on top with the bar on it. Down clears the text and still does
  // its own work, moving the bar to row 2.
  EXPECT_EQ(seen.bar, 2);
}

TEST_F(TypeAhead, AKeyFollowedQuicklyByASearchKeyIsDropped) {
  Seen seen;
  // Page Down is still waiting when Backspace arrives 100 later and takes its place. Had it run,
  // the last 14 of the 24 schemes would show, starting with Scheme 07.
  keys().key(key::kPgDn).pause(100).key(key::kBackspace).pause(kSettle);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(seen.rows[0], "Apple");  // still the first page
}

// ---- Maintenance --------------------------------------------------------------------------

TEST_F(SchemeList, AnAddNearTheStartBecomesTheTopRow) {
  addNumbered(20);
  Seen seen;
  // Paging away first leaves the list on 7 to 20, so the rows expected below can come only from a
  // page rebuilt around the new scheme.
  keys().key(key::kPgDn).pause(kSettle).key(key::kIns).pause(kSettle);
  addByHand("Aardvark");
  look(&seen);
  keys().key(key::kEsc);

  EXPECT_EQ(run(MAINT_SCHEME), Outcome::Returned);
  std::vector<std::string> expected{"Aardvark"};
  for (const std::string& s : numberedRange(1, 13)) expected.push_back(s);
  EXPECT_EQ(seen.rows, expected);
  EXPECT_EQ(seen.bar, 1);
  EXPECT_EQ(storedDescriptions().size(), 21u);
}

TEST_F(SchemeList, AnAddNearTheEndShowsTheLastFourteenWithTheBarOnIt) {
  addNumbered(20);
  Seen seen;
  keys().key(key::kIns).pause(kSettle);
  addByHand("Scheme 195");
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  // "Scheme 195" sorts between Scheme 19 and Scheme 20. With one scheme after it, it cannot head a
  // full page, so the last 14 of 21 are shown: twelve numbered ones, the new one on row 13, then
  // Scheme 20.
  std::vector<std::string> expected = numberedRange(8, 19);
  expected.push_back("Scheme 195");
  expected.push_back("Scheme 20");
  EXPECT_EQ(seen.rows, expected);
  EXPECT_EQ(seen.bar, 13);
}

TEST_F(SchemeList, AnEmptyFileOpensTheAddFormAndClosesWhenNothingIsAdded) {
  std::string form;
  // No Ins is queued, because the empty list opens the form by itself. No second Esc is queued
  // either: with nothing added the list closes along with the form.
  keys().type("n").key(key::kEnter).capture(&form).key(key::kEsc);
  ACTION = 2;
  EXPECT_EQ(run(MAINT_SCHEME), Outcome::Returned);
  EXPECT_NE(form.find("Definition of Output HTML pages"), std::string::npos);
  EXPECT_NE(form.find("Record will be Added"), std::string::npos);
  EXPECT_TRUE(storedDescriptions().empty());
  EXPECT_EQ(ACTION, 2);
}

TEST_F(SchemeList, AnEmptyFileAddedToShowsTheNewScheme) {
  Seen seen;
  addByHand("Only One");
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(seen.rows[0], "Only One");
  EXPECT_EQ(seen.rows[1], "");
  EXPECT_EQ(seen.bar, 1);
}

TEST_F(SchemeList, DeletingTheTopRowRebuildsThePageFromTheNextScheme) {
  addNumbered(20);
  std::string confirm;
  Seen kept, deleted;
  // The Esc answers the confirmation and not the list, so the list is still open for look() and
  // the second Del.
  keys().key(key::kDel).pause(kSettle).capture(&confirm).key(key::kEsc);  // Esc keeps it
  look(&kept);
  keys().key(key::kDel).pause(kSettle).key(key::kEnter);
  look(&deleted);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_NE(confirm.find("Press Enter to Delete"), std::string::npos);
  EXPECT_EQ(confirm.find("Do You wish"), std::string::npos) << "a delete never asks for defaults";
  EXPECT_EQ(kept.rows, numberedRange(1, 14));
  EXPECT_EQ(deleted.rows, numberedRange(2, 15));
  EXPECT_EQ(deleted.bar, 1);
  EXPECT_EQ(storedDescriptions(), numberedRange(2, 20));
}

TEST_F(SchemeList, ADeleteThatShortensThePageMovesTheBarOffTheBlankRow) {
  addNumbered(3);
  Seen seen;
  // Ctrl-PgDn puts the bar on Scheme 03 in row 3. Deleting it empties that row, and the bar has to
  // move to one that holds a scheme.
  keys().key(key::kCtrlPgDn).pause(kSettle).key(key::kDel).pause(kSettle).key(key::kEnter);
  look(&seen);
  keys().key(key::kEsc);

  run(MAINT_SCHEME);
  EXPECT_EQ(seen.rows[1], "Scheme 02");
  EXPECT_EQ(seen.rows[2], "");
  EXPECT_EQ(seen.bar, 1);
}

TEST_F(SchemeList, AChangeMakesTheChangedSchemeTheTopRow) {
  addNumbered(20);
  std::string form;
  Seen seen;
  keys().key(key::kDown).pause(kSettle).key(key::kEnter).pause(kSettle).capture(&form);
  // Ctrl-Home clears the old description before the new one is typed; otherwise characters of
  // "Scheme 02" beyond the typed text could stay behind.
  keys().key(key::kCtrlHome).type("Scheme 05a").key(key::kCtrlEnter);
  look(&seen);
  keys().key(key::kEsc);

  ACTION = 0;
  run(MAINT_SCHEME);
  EXPECT_EQ(form.find("Do You wish"), std::string::npos) << "a change never asks for defaults";
  EXPECT_NE(form.find("Record will be Changed"), std::string::npos);
  EXPECT_NE(form.find("Scheme 02"), std::string::npos);
  // Scheme 05a sorts after Scheme 05 with fifteen schemes behind it, enough to fill the page below
  // it, so it can stand at the top.
  EXPECT_EQ(seen.rows[0], "Scheme 05a");
  EXPECT_EQ(seen.bar, 1);
  std::vector<std::string> stored = storedDescriptions();
  EXPECT_EQ(stored.size(), 20u);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "Scheme 02"), 0);
  EXPECT_EQ(ACTION, 0);
}

TEST_F(SchemeList, EscLeavesTheCallersActionAsItWas) {
  addNumbered(2);
  keys().key(key::kDown).pause(kSettle).key(key::kIns).pause(kSettle).type("n").key(key::kEnter);
  // Ctrl-Esc leaves the add form and Esc the list. The form was entered for an add, so this shows
  // that ACTION is put back afterwards.
  keys().key(key::kCtrlEsc).key(key::kEsc);
  ACTION = 3;
  EXPECT_EQ(run(MAINT_SCHEME), Outcome::Returned);
  EXPECT_EQ(ACTION, 3);
}

TEST_F(SchemeList, OnlyTheVisibleRowsAreReadAndEachScrollStepIsOneRead) {
  addNumbered(40);
  long afterOpen = 0, afterDown = 0, afterPgDn = 0;
  keys().snapshot([&](const rt::ScriptTerminal&) { afterOpen = browse::readCount(); });
  // The reads made by End are cleared away here, so the next count belongs to the single Down.
  keys().key(key::kEnd).pause(kSettle).snapshot([&](const rt::ScriptTerminal&) { browse::resetCounts(); });
  keys().key(key::kDown).pause(kSettle).snapshot([&](const rt::ScriptTerminal&) {
    afterDown = browse::readCount();
    browse::resetCounts();
  });
  keys().key(key::kPgDn).pause(kSettle).snapshot([&](const rt::ScriptTerminal&) { afterPgDn = browse::readCount(); });
  keys().key(key::kEsc);

  // Cleared just before the run, so that the count taken at the first snapshot covers the opening
  // of the list alone: 14 reads for 40 schemes.
  browse::resetCounts();
  run(MAINT_SCHEME);
  EXPECT_EQ(afterOpen, 14);
  EXPECT_EQ(afterDown, 2);   // the anchor on the bottom row, then the scheme after it
  EXPECT_EQ(afterPgDn, 15);  // the anchor, then fourteen schemes
}

}  // namespace
}  // namespace schemes_test
