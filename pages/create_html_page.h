// The page generator's stages, for the benchmarks that time them apart.
#pragma once

namespace pages {

// Writes the page of the scheme in CRV from "CIN.TXT" as it stands (no listing command runs):
// opens the processing window, creates the page file, streams the listing into it, closes
// both files and shows a failure in the message box. ACROSS and DOWN are taken as 0 to 24
// and 0 up.
void writePageFromListing();

}  // namespace pages
