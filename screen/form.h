// The dialogue every form follows: edit the record buffer, then add, rewrite or delete it as
// ACTION asks, reporting success by setting ACTION to 0.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "data/files.h"
#include "screen/screen.h"

namespace scr {

// The names by which the protocol finds its fields in the form's declaration: the first field,
// a control entry before all others (the first visible field follows it); the last field, a
// control entry after the visible ones, whose completion writes; the delete confirmation, a
// pause after it (a form may have none); and the message line, a display string (optional).
inline constexpr std::string_view kFirstField = "first field";
inline constexpr std::string_view kLastField = "last field";
inline constexpr std::string_view kDeleteConfirm = "delete confirmation";
inline constexpr std::string_view kMessageLine = "message line";

struct FormSpec {
  BoundFile* file = nullptr;  // the form's record file (its buffer is the one the fields edit)
  std::array<std::string_view, 3> operationTexts{};  // add, change, delete: "Adding to CRVG", ...
  // The form's checks for a completed visible field; may select another field.
  std::function<void(OpenScreen&, int field)> check{};
  // Further alerted keys (hot keys) and what they do; the form carries on afterwards.
  std::vector<int> hotKeys{};
  std::function<void(OpenScreen&, int key)> onHotKey{};
};

// Runs the protocol on an open form screen that declares kFirstField and kLastField. At every
// pass outside an automatic one it shows ACTION_MESSAGE on the message line and refreshes the
// display strings that show variables. Returns when the form is left.
void runForm(OpenScreen& screen, const FormSpec& spec);

}  // namespace scr
