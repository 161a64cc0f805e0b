// The declaration of the scheme form ("Definition of Output HTML pages"), which the form's
// rules are read from.
#pragma once

#include "screen/screen.h"

namespace schemes {

const scr::ScreenDef& schemeForm();

}  // namespace schemes
