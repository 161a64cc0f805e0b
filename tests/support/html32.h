// Pages checked against the HTML 3.2 DTD by OpenSP's onsgmls (Debian's opensp, with the DTDs and
// catalog of w3c-sgml-lib): a test dependency, never skipped.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// What onsgmls says is wrong with the page (errors and warnings, one line each as
// "LINE:COLUMN:E: message"), less what the page's fixed form always makes: the TARGET,
// BGCOLOR and BORDERCOLOR attributes that HTML 3.2 lacks, and colour values written without
// quotes (a blank one included). `alsoAllowed`: further messages the caller expects of this
// page, each given where the reason for it is. An onsgmls or catalog that is missing or
// cannot run is a complaint itself.
std::vector<std::string> html32Complaints(const std::filesystem::path& page,
                                          const std::vector<std::string>& alsoAllowed = {});

// The complaints as one text for a failure message: "" when there are none.
std::string joined(const std::vector<std::string>& complaints);

}  // namespace testing_support
