// Storage of the shared state.
#include "data/state.h"

SchemeRecord CRV;
DefaultsRecord CDE;
SystemRecord CSY;

// Globals in one file are constructed in order and destroyed in reverse, so each buffer, held here
// by reference, is built before its file and outlives it.
SchemeFile CRVG(schemeFileKind(), CRV);
DefaultsFile CDEF(defaultsFileKind(), CDE);
SystemFile CSYS(systemFileKind(), CSY);

std::int16_t ACTION = action::kNone;
Str<30> ACTION_MESSAGE;
Str<128> RUN_COMMAND;
Str<1> ANSWER_YN;
Str<1> WAIT_FIELD;

namespace state {
void reset() {
  CRVG.close();
  CDEF.close();
  CSYS.close();
  clear(CRV);
  clear(CDE);
  clear(CSY);
  ACTION = action::kNone;
  ACTION_MESSAGE = "";
  RUN_COMMAND = "";
  ANSWER_YN = "";
  WAIT_FIELD = "";
}
}  // namespace state
