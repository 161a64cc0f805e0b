// RUN_BROWSER, RUN_BROWSER2, RUN_BROWSER3, VIEW_SOURCE: start a program on the current page.
//
// The program gets the page's path as its one argument and is never run through a shell, so
// no character of a URL, directory or file name can run anything; the path is passed whole,
// however long. RUN_COMMAND keeps the command line as it reads, cut to its 128 characters.
// The program is started only when nobody but root and the user could have changed it
// (shell::checkBeforeStart, by the trust rule of runtime/search_rules.h).
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "data/state.h"
#include "pages/procedures.h"
#include "screen/screen.h"
#include "shell/runner.h"

namespace {

constexpr std::string_view kReturnPrompt = "On Return from Process Press Any Key To Return To Your Program";
// The two display rows above the prompt: a notice takes the lower one, and the upper one too
// when it is longer than a row.
constexpr std::string_view kNoticeTop = "notice, upper row";
constexpr std::string_view kNoticeBottom = "notice, lower row";

const scr::ScreenDef& messageScreen() {
  static const scr::ScreenDef def{
      .size = scr::Size{25, 80},
      .at = scr::Pos{1, 1},
      .colour = 0x1F,
      .help = "",
      .elements = {
          scr::Text{{13, 10}, std::string(kReturnPrompt)},
          // Directly above the prompt, names a program that could not be started, so the user
          // sees why nothing opened; a long path starts a row higher.
          scr::Display{.at = {11, 1}, .width = 80, .name = kNoticeTop},
          scr::Display{.at = {12, 1}, .width = 80, .name = kNoticeBottom},
      }};
  return def;
}

// A notice on the rows above the prompt.
void showAbovePrompt(scr::OpenScreen& screen, const std::string& notice) {
  if (notice.size() <= 80) {
    screen.setDisplay(kNoticeBottom, scr::centred(notice, 80));
  } else {
    screen.setDisplay(kNoticeTop, notice.substr(0, 80));
    screen.setDisplay(kNoticeBottom, notice.substr(80));
  }
}

void launch(Str<78> SystemRecord::*programField, std::string_view notSet) {
  // Always the saved settings: the buffer may hold something else by now.
  if (!CSYS.fetch(1)) {
    MSG_BOX("Cant Get System File");
    return;
  }
  const std::string program = (CSY.*programField).clip();
  if (program.empty()) {
    MSG_BOX(notSet);
    return;
  }
  // The page Alt-C writes, in the current directory: nothing to start a program on without it.
  if (struct stat page {}; ::stat(CRV.FILENAME.clip().c_str(), &page) != 0) {
    MSG_BOX("No page yet: press Alt-C");
    return;
  }

  // Drawn before the program starts, so it is what stays in view while the program runs.
  scr::OpenScreen screen(messageScreen());
  scr::hideCursor();
  scr::refresh();

  const std::string page = CRV.URL.clip() + CSY.CWORKING.clip() + CRV.FILENAME.clip();
  RUN_COMMAND = program + " " + page;
  shell::Command command = shell::launchCommand(program, page);
  // The stored path is looked at again now: what was safe when it was stored may since have
  // been opened to someone else, and is then not started. A program that ran and failed is
  // answered below its own output, before the screen comes back; one that never started, or
  // was not run, is named here.
  const std::optional<shell::RunResult> refused = shell::checkBeforeStart(command);
  const shell::RunResult result = refused ? *refused : shell::runSwapped(command, std::string(kReturnPrompt));
  if (result.keyTaken) return;
  showAbovePrompt(screen, shell::failureLine(command, result));
  scr::ask();
}

}  // namespace

void RUN_BROWSER() { launch(&SystemRecord::CBROWSER, "No Browser 1 defined"); }
void RUN_BROWSER2() { launch(&SystemRecord::CBROWSER2, "No Browser 2 defined"); }
void RUN_BROWSER3() { launch(&SystemRecord::CBROWSER3, "No Browser 3 defined"); }
void VIEW_SOURCE() { launch(&SystemRecord::CVIEWER, "No Viewer defined"); }
