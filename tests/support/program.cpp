// A clean program driven by a script: the part of the harness that needs the screen layer, so
// that tests of the runtime alone link without it.
#include "tests/support/harness.h"

#include "data/state.h"
#include "screen/screen.h"

namespace testing_support {

Program::Program() {
  state::reset();
  rt::setTerminal(&terminal_);
  scr::resetScreens();
  scr::setEndProgramHandler([] { throw scr::ProgramEnded{}; });
}

Program::~Program() {
  state::reset();
  scr::resetScreens();
  rt::setTerminal(nullptr);
}

Program::Outcome Program::run(const std::function<void()>& procedure) {
  try {
    procedure();
    return Outcome::Returned;
  } catch (const rt::ScriptEnded&) {
    return Outcome::ScriptEnded;
  } catch (const scr::ProgramEnded&) {
    return Outcome::ProgramEnded;
  }
}

}  // namespace testing_support
