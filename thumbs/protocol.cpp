// Job and answer lines of the worker pipes.
#include "thumbs/protocol.h"

#include <charconv>

namespace thumbs {

namespace {

// Reads a decimal number and the one space after it from the front of `text`.
bool takeNumber(std::string_view& text, long long& value) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  // The test against end comes before the read of *next, since the view need not have a character
  // after it. A minus sign is accepted here, so negative numbers are left to decodeJob's range
  // check.
  if (error != std::errc() || next == end || *next != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(next - text.data()) + 1);
  return true;
}

constexpr std::string_view kMade = "made ";
constexpr std::string_view kKept = "kept ";
constexpr std::string_view kFailed = "failed ";

}  // namespace

std::string encodeJob(const Job& job) {
  // Nothing separates the two paths, only the lengths do: 320 by 240, output "t/a b", picture "a
  // b" gives "320 240 5 3 t/a ba b".
  std::string line = std::to_string(job.width) + ' ' + std::to_string(job.height) + ' ' +
                     std::to_string(job.output.size()) + ' ' + std::to_string(job.picture.size()) + ' ';
  line += job.output;
  line += job.picture;
  line += '\n';
  return line;
}

std::optional<Job> decodeJob(std::string_view line) {
  long long width = 0, height = 0, outputSize = 0, pictureSize = 0;
  // Each call cuts its number off the front, so after the fourth `line` holds just the two paths.
  if (!takeNumber(line, width) || !takeNumber(line, height) || !takeNumber(line, outputSize) ||
      !takeNumber(line, pictureSize))
    return std::nullopt;
  // These limits make the casts to int below lossless. Two positive long longs cannot overflow an
  // unsigned sum, and its match with what is left keeps both substr calls within the line.
  if (width < 1 || height < 1 || width > 100000 || height > 100000 || outputSize < 1 || pictureSize < 1 ||
      static_cast<unsigned long long>(outputSize) + static_cast<unsigned long long>(pictureSize) != line.size())
    return std::nullopt;
  Job job;
  job.width = static_cast<int>(width);
  job.height = static_cast<int>(height);
  job.output = std::string(line.substr(0, static_cast<std::size_t>(outputSize)));
  job.picture = std::string(line.substr(static_cast<std::size_t>(outputSize)));
  return job;
}

std::string encodeAnswer(const Answer& answer) {
  std::string line(answer.kind == AnswerKind::Made ? kMade : answer.kind == AnswerKind::Kept ? kKept : kFailed);
  // A raw LF would end the answer early and leave its rest to be read as another line.
  for (const char c : answer.detail) line += c == '\n' ? ' ' : c;
  line += '\n';
  return line;
}

std::optional<Answer> decodeAnswer(std::string_view line) {
  Answer answer;
  if (line.starts_with(kMade)) {
    answer.kind = AnswerKind::Made;
    answer.detail = std::string(line.substr(kMade.size()));
    // The detail must match exactly, because madeOf in the thumbnail run takes anything but "png"
    // for a JPEG.
    if (answer.detail != "jpg" && answer.detail != "png") return std::nullopt;
  } else if (line.starts_with(kKept)) {
    answer.kind = AnswerKind::Kept;
    answer.detail = std::string(line.substr(kKept.size()));
  } else if (line.starts_with(kFailed)) {
    answer.kind = AnswerKind::Failed;
    answer.detail = std::string(line.substr(kFailed.size()));
  } else {
    return std::nullopt;
  }
  return answer;
}

}  // namespace thumbs
