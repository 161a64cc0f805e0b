// The program's shared state: one buffer per record file, the working variables and the files.
// Procedures talk to each other only through what is declared here.
#pragma once

#include <cstdint>
#include <string>

#include "data/action.h"
#include "data/files.h"
#include "data/records.h"
#include "runtime/str.h"

// Record buffers.
extern SchemeRecord CRV;
extern DefaultsRecord CDE;
extern SystemRecord CSY;

// The record files, with their buffers bound.
extern SchemeFile CRVG;
extern DefaultsFile CDEF;
extern SystemFile CSYS;

// Working variables. The page generator's own (the line it assembles, the pictures taken,
// the column, the row's names) are members of the generator (pages/page_format.cpp), which
// alone uses them.
extern std::int16_t ACTION;             // an action code (data/action.h): add, change, delete, none
extern Str<30> ACTION_MESSAGE;          // a form's status line
extern Str<128> RUN_COMMAND;            // a launcher's command line, as shown
extern Str<1> ANSWER_YN;
extern Str<1> WAIT_FIELD;

namespace state {
// Back to the state of a fresh start: buffers and variables blank, files closed.
void reset();
}  // namespace state
