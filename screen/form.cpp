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

// The protocol's fields, found by name in the form's declaration; 0 for one it lacks.
struct ProtocolFields {
  int first, firstVisible, last, deleteConfirm;
  explicit ProtocolFields(const OpenScreen& screen)
      : first(screen.fieldNamed(kFirstField)),
        firstVisible(first + 1),
        last(screen.fieldNamed(kLastField)),
        deleteConfirm(screen.fieldNamed(kDeleteConfirm)) {}
};

// The last field: the file operation ACTION asks for and what follows from it.
Outcome writeRecord(OpenScreen& screen, const FormSpec& spec, const ProtocolFields& fields) {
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
      screen.select(fields.firstVisible);
      return Outcome::Carry;
    }
    std::string text = "Error: " + file->errorText() + " " + std::string(spec.operationTexts[static_cast<std::size_t>(action - 1)]);
    STOP(text.substr(0, 32));
  }
  ACTION = 0;
  return Outcome::Leave;
}

// Before each accept: the message line, and the keys that end a field wherever the cursor is.
void beforeAccept(OpenScreen& screen, const FormSpec& spec) {
  if (!screen.autoPass()) {
    screen.setDisplay(kMessageLine, centred(ACTION_MESSAGE.full(), 30));
    screen.refreshDisplays();
  }
  screen.alertClear();
  screen.alert(key::kCtrlEnter);
  screen.alert(key::kCtrlEsc);
  for (int hot : spec.hotKeys) screen.alert(hot);
}

bool isHotKey(const FormSpec& spec, int code) {
  return code != 0 && std::find(spec.hotKeys.begin(), spec.hotKeys.end(), code) != spec.hotKeys.end();
}

// What the field just left and its key ask for; false when the form is done.
bool afterField(OpenScreen& screen, const FormSpec& spec, const ProtocolFields& fields, int field, int code) {
  const bool atConfirm = fields.deleteConfirm > 0 && field == fields.deleteConfirm;
  if (code == key::kCtrlEnter && !atConfirm) {
    screen.update();
    screen.select(field);
    screen.selectAuto();
    return true;
  }
  if (field == fields.first) {
    if (code == key::kEsc) return false;
    if (ACTION == 3 && fields.deleteConfirm > 0) screen.select(fields.deleteConfirm);
  } else if (field == fields.last) {
    return writeRecord(screen, spec, fields) != Outcome::Leave;
  } else if (atConfirm) {
    if (code == key::kEsc || code == key::kUp) return false;
    if (code == key::kEnter || code == key::kCtrlEnter) {
      screen.select(fields.last);
    } else {
      beep();
      screen.select(fields.deleteConfirm);
    }
  } else if (spec.check) {
    spec.check(screen, field);
  }
  return true;
}

}  // namespace

void runForm(OpenScreen& screen, const FormSpec& spec) {
  const ProtocolFields fields(screen);
  screen.window().resetKey();
  screen.select(fields.first);
  for (;;) {
    beforeAccept(screen, spec);
    screen.accept();
    const int code = screen.keyCode();
    if (isHotKey(spec, code)) {
      if (spec.onHotKey) spec.onHotKey(screen, code);
      continue;
    }
    if (code == key::kCtrlEsc) return;
    setMessageByAction();
    if (!afterField(screen, spec, fields, screen.field(), code)) return;
  }
}

}  // namespace scr
