// The dialogue every form follows: edit the record buffer, then add, rewrite or delete it as
// the form's request asks, and say whether the form was completed. A procedure makes the
// request from ACTION and sets ACTION from the end (see runForm).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "data/action.h"
#include "data/files.h"
#include "runtime/str.h"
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

// What the form is asked to do: the operation its last field carries out, on which file, and
// the status text it shows on its message line (it sets that text as the operation says, and
// to the file's words for a duplicate key).
struct FormRequest {
  std::int16_t action = action::kNone;  // kAdd, kChange, kDelete, or kNone: nothing is written
  BoundFile* file = nullptr;            // the form's record file (its buffer is the one the fields edit)
  Str<30>* message = nullptr;           // the message line's text; none: the form has none to keep
};

// How the form was left: with its last field completed (the operation carried out, or its
// failure answered in the stop window), or before that (Esc, Ctrl-Esc, a delete not confirmed).
enum class FormEnd { Completed, Left };

struct FormSpec {
  std::array<std::string_view, 3> operationTexts{};  // add, change, delete: "Adding to CRVG", ...
  // The form's checks for a completed visible field; may select another field.
  std::function<void(OpenScreen&, int field)> check{};
  // Further alerted keys (hot keys) and what they do; the form carries on afterwards.
  std::vector<int> hotKeys{};
  std::function<void(OpenScreen&, int key)> onHotKey{};
};

// Runs the protocol on an open form screen that declares kFirstField and kLastField. At every
// pass outside an automatic one it shows the request's message on the message line and
// refreshes the display strings that show variables. Returns when the form is left, saying
// how; the program's shared state is not touched (ACTION is the caller's to set: kNone after
// a completed form).
FormEnd runForm(OpenScreen& screen, const FormRequest& request, const FormSpec& spec);

}  // namespace scr
