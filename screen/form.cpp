// The form protocol: edit the record buffer, then add, rewrite or delete it as the request asks.
#include "screen/form.h"

#include <algorithm>
#include <optional>
#include <string>

#include "runtime/errors.h"
#include "screen/screen_impl.h"

namespace scr {

namespace {

void setMessageByAction(const FormRequest& request) {
  if (!request.message) return;
  switch (request.action) {
    case action::kAdd: *request.message = "Record will be Added"; break;
    case action::kChange: *request.message = "Record will be Changed"; break;
    case action::kDelete: *request.message = "Press Enter to Delete"; break;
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

// The last field: the file operation the request asks for and what follows from it.
Outcome writeRecord(OpenScreen& screen, const FormRequest& request, const FormSpec& spec,
                    const ProtocolFields& fields) {
  BoundFile* file = request.file;
  bool ok = true;
  bool done = false;
  if (file) {
    switch (request.action) {
      case action::kAdd: ok = file->add(); done = true; break;
      case action::kChange: ok = file->rewrite(); done = true; break;
      case action::kDelete: ok = file->remove(); done = true; break;
      default: break;
    }
  }
  if (done && !ok) {
    if (file->errorCode() == rt::err::kDuplicateKey) {
      if (request.message) *request.message = file->errorText();
      screen.select(fields.firstVisible);
      return Outcome::Carry;
    }
    // The stop window shows the first 32 characters of what is composed here.
    const std::string text = "Error: " + file->errorText() + " " +
                             std::string(spec.operationTexts[static_cast<std::size_t>(request.action - 1)]);
    STOP(text.substr(0, 32));
  }
  return Outcome::Leave;
}

// Before each accept: the message line, and the keys that end a field wherever the cursor is.
void beforeAccept(OpenScreen& screen, const FormRequest& request, const FormSpec& spec) {
  if (!screen.autoPass()) {
    if (request.message) screen.setDisplay(kMessageLine, centred(request.message->full(), 30));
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

// What the field just left and its key ask for: carry on, or how the form ends.
std::optional<FormEnd> afterField(OpenScreen& screen, const FormRequest& request, const FormSpec& spec,
                                  const ProtocolFields& fields, int field, int code) {
  const bool atConfirm = fields.deleteConfirm > 0 && field == fields.deleteConfirm;
  if (code == key::kCtrlEnter && !atConfirm) {
    screen.update();
    screen.select(field);
    screen.selectAuto();
    return std::nullopt;
  }
  if (field == fields.first) {
    if (code == key::kEsc) return FormEnd::Left;
    if (request.action == action::kDelete && fields.deleteConfirm > 0) screen.select(fields.deleteConfirm);
  } else if (field == fields.last) {
    if (writeRecord(screen, request, spec, fields) == Outcome::Leave) return FormEnd::Completed;
  } else if (atConfirm) {
    if (code == key::kEsc || code == key::kUp) return FormEnd::Left;
    if (code == key::kEnter || code == key::kCtrlEnter) {
      screen.select(fields.last);
    } else {
      beep();
      screen.select(fields.deleteConfirm);
    }
  } else if (spec.check) {
    spec.check(screen, field);
  }
  return std::nullopt;
}

}  // namespace

FormEnd runForm(OpenScreen& screen, const FormRequest& request, const FormSpec& spec) {
  const ProtocolFields fields(screen);
  screen.window().resetKey();
  screen.select(fields.first);
  for (;;) {
    beforeAccept(screen, request, spec);
    screen.accept();
    const int code = screen.keyCode();
    if (isHotKey(spec, code)) {
      if (spec.onHotKey) spec.onHotKey(screen, code);
      continue;
    }
    if (code == key::kCtrlEsc) return FormEnd::Left;
    setMessageByAction(request);
    if (const std::optional<FormEnd> ended = afterField(screen, request, spec, fields, screen.field(), code))
      return *ended;
  }
}

}  // namespace scr
