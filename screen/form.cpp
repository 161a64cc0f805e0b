// The form protocol: edit the record buffer, then add, rewrite or delete it as ACTION asks.
#include "screen/form.h"

#include <algorithm>
#include <string>

#include "data/state.h"
#include "runtime/errors.h"
#include "screen/screen_impl.h"

namespace scr {

namespace {

void setMessageByAction() {
  switch (ACTION) {
    case 1: ACTION_MESSAGE = "Record will be Added"; break;
    case 2: ACTION_MESSAGE = "Record will be Changed"; break;
    case 3: ACTION_MESSAGE = "Press Enter to Delete"; break;
    default: break;
  }
}

enum class Outcome { Carry, Leave };

// The last field: the file operation ACTION asks for and what follows from it.
Outcome writeRecord(OpenScreen& screen, const FormSpec& spec) {
  BoundFile* file = spec.file;
  const int action = ACTION;
  bool ok = true;
  bool done = false;
  if (file) {
    switch (action) {
      case 1: ok = file->add(); done = true; break;
      case 2: ok = file->rewrite(); done = true; break;
      case 3: ok = file->remove(); done = true; break;
      default: break;
    }
  }
  if (done && !ok) {
    if (file->errorCode() == rt::err::kDuplicateKey) {
      ACTION_MESSAGE = file->errorText();
      screen.select(spec.firstVisible);
      return Outcome::Carry;
    }
    std::string text = "Error: " + file->errorText() + " " + std::string(spec.operationTexts[static_cast<std::size_t>(action - 1)]);
    STOP(text.substr(0, 32));
  }
  ACTION = 0;
  return Outcome::Leave;
}

}  // namespace

void runForm(OpenScreen& screen, const FormSpec& spec) {
  screen.window().resetKey();
  screen.select(spec.firstField);
  for (;;) {
    if (!screen.autoPass()) {
      if (spec.messageDisplay > 0) screen.setDisplay(spec.messageDisplay, centred(ACTION_MESSAGE.full(), 30));
      if (spec.refresh) spec.refresh(screen);
    }
    screen.alertClear();
    screen.alert(key::kCtrlEnter);
    screen.alert(key::kCtrlEsc);
    for (int hot : spec.hotKeys) screen.alert(hot);
    screen.accept();
    const int code = screen.keyCode();
    const int field = screen.field();

    if (code != 0 && std::find(spec.hotKeys.begin(), spec.hotKeys.end(), code) != spec.hotKeys.end()) {
      if (spec.onHotKey) spec.onHotKey(screen, code);
      continue;
    }
    if (code == key::kCtrlEsc) return;
    setMessageByAction();

    const bool atConfirm = spec.deleteConfirm > 0 && field == spec.deleteConfirm;
    if (code == key::kCtrlEnter && !atConfirm) {
      screen.update();
      screen.select(field);
      screen.selectAuto();
      continue;
    }

    if (field == spec.firstField) {
      if (code == key::kEsc) return;
      if (ACTION == 3 && spec.deleteConfirm > 0) screen.select(spec.deleteConfirm);
    } else if (field == spec.lastField) {
      if (writeRecord(screen, spec) == Outcome::Leave) return;
    } else if (atConfirm) {
      if (code == key::kEnter || code == key::kCtrlEnter) {
        screen.select(spec.lastField);
      } else if (code == key::kEsc || code == key::kUp) {
        return;
      } else {
        beep();
        screen.select(spec.deleteConfirm);
      }
    } else if (spec.check) {
      spec.check(screen, field);
    }
  }
}

}  // namespace scr
