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

struct FormSpec {
  BoundFile* file = nullptr;  // the form's record file (its buffer is the one the fields edit)
  int firstField = 1;
  int firstVisible = 2;
  int lastField = 0;
  int deleteConfirm = 0;      // 0: the form has none
  std::array<std::string_view, 3> operationTexts{};  // add, change, delete: "Adding to CRVG", ...
  int messageDisplay = 0;     // display string of the message line, 0 when the form has none
  // Refreshes the form's own display values at every pass (skipped during an automatic pass).
  std::function<void(OpenScreen&)> refresh;
  // The form's checks for a completed visible field; may select another field.
  std::function<void(OpenScreen&, int field)> check;
  // Further alerted keys (hot keys) and what they do; the form carries on afterwards.
  std::vector<int> hotKeys;
  std::function<void(OpenScreen&, int key)> onHotKey;
};

// Runs the protocol on an open form screen. Returns when the form is left.
void runForm(OpenScreen& screen, const FormSpec& spec);

}  // namespace scr
