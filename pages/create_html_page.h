// Making the page of the current scheme, apart from the screen: for the form, a command line
// and the benchmarks that time the stages apart.
#pragma once

#include <string>

#include "pages/page_format.h"

namespace pages {

// What comes before the page: the refusals of the scheme, then the listing of PATH + MASK
// into "CIN.TXT". Ok when the page may be made from the listing; otherwise the failure as the
// message box says it.
PageOutcome listPictures();

// All that CREATE_HTML does but the screen: the refusals of the scheme, the listing of
// PATH + MASK into "CIN.TXT", then the page from it, into `file` (FILENAME when empty).
PageOutcome makePage(PageProgress& progress, const std::string& file = "");

// Writes the page of the scheme in CRV from "CIN.TXT" as it stands (no listing command runs)
// as CREATE_HTML does: in the processing window, a failure shown in the message box.
void writePageFromListing();

}  // namespace pages
