// Making the page of a scheme, apart from the screen: for the form, a command line and the
// benchmarks that time the stages apart. Everything here takes the scheme as a value; only the
// procedures (CREATE_HTML, CREATE_THUMBNAILS) and the command line read it from CRV.
#pragma once

#include <string>

#include "data/records.h"
#include "pages/page_format.h"
#include "runtime/interpreter.h"

namespace pages {

// What comes before the page: the scheme's refusals, then the listing of PATH + MASK, which
// is written into "CIN.TXT" for the user and handed back here as well.
struct Listed {
  PageOutcome outcome;  // a refusal, or a listing that failed; ok() when the page may be made
  rt::Listing names;
};
// With `readAhead`, the listing of PATH + MASK already read (thumbs::FolderLooks::listing):
// it is written into "CIN.TXT" and handed back as it is.
Listed listPictures(const SchemeRecord& scheme, const rt::Listing* readAhead = nullptr);
// The same refusals and listing, the names only handed back: CIN.TXT is left as it is (a dry
// run).
Listed listPicturesUnwritten(const SchemeRecord& scheme);

// The page of `scheme` from `listing` as CREATE_HTML makes it once the listing is there: in
// the processing window, into FILENAME, a failure shown in the message box.
void writePageOnScreen(const SchemeRecord& scheme, const rt::Listing& listing);

}  // namespace pages
