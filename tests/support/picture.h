// Screen pictures written as text in a test: each line padded to the screen's 80 columns, so a
// picture can be written without its trailing blanks.
#pragma once

#include <string>

namespace testing_support {

// Every line of `picture` (UTF-8, '\n' between lines) padded with blanks to 80 columns.
std::string padded(const std::string& picture);

}  // namespace testing_support
