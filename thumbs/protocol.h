// What the engine and its worker processes say to each other over their pipes: one job a line
// in, one answer a line out. A job's paths go with their lengths, so that any byte of a name
// but LF (which no listed name holds) passes unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace thumbs {

// A thumbnail to make: `picture` read, the thumbnail written as `output` + ".jpg" or ".png"
// (through a temporary file beside it), at most `width` by `height` pixels.
struct Job {
  std::string picture;
  std::string output;
  int width = 0;
  int height = 0;
};

// The line a worker writes once it is ready for its first job.
inline constexpr std::string_view kReadyLine = "ready";

enum class AnswerKind {
  Made,    // detail: the extension written, "jpg" or "png"
  Kept,    // not a picture or not a whole one; detail: why
  Failed,  // the thumbnail could not be written; detail: why
};

struct Answer {
  AnswerKind kind = AnswerKind::Kept;
  std::string detail;
};

// "W H OUTLEN PICLEN OUTPUT PICTURE\n"
std::string encodeJob(const Job& job);
// The job of one line without its LF, or nothing when the line is not one.
std::optional<Job> decodeJob(std::string_view line);

// "made jpg\n", "kept not a picture\n", "failed No space left on device\n"; LF in the detail
// becomes a space.
std::string encodeAnswer(const Answer& answer);
std::optional<Answer> decodeAnswer(std::string_view line);

}  // namespace thumbs
