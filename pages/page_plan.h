// What making the page of a scheme would change, found out without making it (a dry run):
// nothing is written, not even the listing.
#pragma once

#include <string>

#include "data/records.h"
#include "pages/page_outcome.h"
#include "runtime/interpreter.h"

namespace pages {

struct PagePlan {
  // What the run would fail on before it wrote anything (a refusal, a listing that failed, no
  // pictures, a page name it cannot have); else ok(), with the pictures and the listed names
  // the page would count.
  PageOutcome outcome;
  rt::Listing names;  // the listing as it is now
  bool pageThere = false;  // there is a page to compare with
  // What was compared: the listing now with CIN.TXT when CIN.TXT is the listing the page was
  // made from; otherwise (another scheme's listing came after it) the pictures the page would
  // show with those it shows, read back from the page. True for the latter when the two may
  // differ: the page held as many as it can, or the listing now holds more.
  bool onThePage = false;
  int added = 0;    // pictures there now and not then
  int removed = 0;  // pictures there then and not now
  int changed = 0;  // pictures there then and now, modified after the page was written
};

// The plan of the page of `scheme` in the folder worked in. A page shows the first ACROSS x
// DOWN names of its listing; CIN.TXT is taken as the page's listing when its first names are
// the pictures the page shows, in order (CIN.TXT is one file for every scheme of the folder:
// after `page --all` it is the last scheme's listing). A picture's time is its modification
// time, as the listing sees it (through a link), against the page file's.
PagePlan planPage(const SchemeRecord& scheme);

}  // namespace pages
