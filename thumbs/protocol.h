// What the engine and its worker processes say to each other over their pipes: one job a line
// in, one answer a line out, each ended by LF alone. A job's two names are parted by a NUL,
// which no name can hold, so that any byte of a name but LF (which no listed name holds, and
// the engine gives no job for) passes unchanged.
//
// A worker is started with the thumbnail store's folder open as descriptor kStoreFd (opened by
// the engine with O_DIRECTORY | O_NOFOLLOW) and writes nothing but through it; its arguments may
// hold kMemoryLimitOption followed by the address space it is to limit itself to, in bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace thumbs {

// The descriptor of the store folder in every worker.
inline constexpr int kStoreFd = 3;
// "--memory-limit=BYTES": the worker sets RLIMIT_AS to BYTES before it reads any picture.
inline constexpr std::string_view kMemoryLimitOption = "--memory-limit=";

// A thumbnail to make: `picture` read (a path, as the engine's working folder sees it), the
// thumbnail written into the store as `output` + ".jpg" or ".png", through a temporary file
// beside it. `output` is relative to the store: one folder of the store (the size made, as
// "160x120") and the thumbnail's name in it, "160x120/name.jpg"; neither part may be a link.
// The thumbnail is at most `width` by `height` pixels; a side of 0 has no bound (the other
// side alone decides, and nothing is cropped); 0 by 0 is not a job.
struct Job {
  std::string picture;
  std::string output;
  int width = 0;
  int height = 0;
};

// The line a worker writes once it is ready for its first job.
inline constexpr std::string_view kReadyLine = "ready";

enum class AnswerKind {
  Made,    // extension: "jpg" or "png"; width, height: the thumbnail's size
  Kept,    // not a picture, a damaged one, or one too large to read: lasts until it changes
  Retry,   // not made this time (the file could not be opened, a limit was met): tried again
  Failed,  // the thumbnail could not be written: the run fails; detail: why
};

struct Answer {
  AnswerKind kind = AnswerKind::Kept;
  std::string detail;  // Made: "jpg" or "png"; the others: why
  int width = 0;       // Made only
  int height = 0;
};

// "W H OUTPUT\0PICTURE\n"
std::string encodeJob(const Job& job);
// The job of one line without its LF, or nothing when the line is not one.
std::optional<Job> decodeJob(std::string_view line);

// "made jpg 160 120\n", "kept not a picture\n", "retry Permission denied\n",
// "failed No space left on device\n"; LF in the detail becomes a space.
std::string encodeAnswer(const Answer& answer);
std::optional<Answer> decodeAnswer(std::string_view line);

}  // namespace thumbs
