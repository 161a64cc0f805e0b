// Job and answer lines of the worker pipes.
#include "thumbs/protocol.h"

#include <charconv>

namespace thumbs {

namespace {

// Reads a decimal number and the one space after it from the front of `text`; the last number
// of a line may end it instead when `last`.
bool takeNumber(std::string_view& text, long long& value, bool last = false) {
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign but no leading space or plus, and reports a number too big for
  // long long as an error; negative values get through here, so callers check the range.
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc()) return false;
  if (last) {
    text = {};
    return next == end;
  }
  // Exactly one space is dropped: from "160 120 x" the value is 160 and "120 x" is left for the
  // next call.
  if (next == end || *next != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(next - text.data()) + 1);
  return true;
}

constexpr std::string_view kMade = "made ";
constexpr std::string_view kKept = "kept ";
constexpr std::string_view kRetry = "retry ";
constexpr std::string_view kFailed = "failed ";
constexpr long long kLargestSide = 100000;

std::string_view prefixOf(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::Made: return kMade;
    case AnswerKind::Kept: return kKept;
    case AnswerKind::Retry: return kRetry;
    case AnswerKind::Failed: return kFailed;
  }
  return kFailed;
}

// Zero passes here for a job's side; an answer's sides must be at least 1, which decodeAnswer
// checks itself.
bool sideInRange(long long side) { return side >= 0 && side <= kLargestSide; }

}  // namespace

std::string encodeJob(const Job& job) {
  std::string line = std::to_string(job.width) + ' ' + std::to_string(job.height) + ' ';
  line += job.output;
  // A NUL cannot occur in a file name, so it parts the two names even when they hold spaces.
  line += '\0';
  line += job.picture;
  line += '\n';
  return line;
}

// Expects the line without its newline. "160 0 a", NUL, "b" gives width 160, height 0, output "a"
// and picture "b".
std::optional<Job> decodeJob(std::string_view line) {
  long long width = 0, height = 0;
  if (!takeNumber(line, width) || !takeNumber(line, height)) return std::nullopt;
  const std::size_t parting = line.find('\0');
  // One side may be 0 but not both, and exactly one NUL must stand between two names that are not
  // empty.
  if (!sideInRange(width) || !sideInRange(height) || (width == 0 && height == 0) ||
      parting == std::string_view::npos || parting == 0 || parting + 1 == line.size() ||
      line.find('\0', parting + 1) != std::string_view::npos || line.find('\n') != std::string_view::npos)
    return std::nullopt;
  Job job;
  job.width = static_cast<int>(width);
  job.height = static_cast<int>(height);
  job.output = std::string(line.substr(0, parting));
  job.picture = std::string(line.substr(parting + 1));
  return job;
}

std::string encodeAnswer(const Answer& answer) {
  std::string line(prefixOf(answer.kind));
  // The pool splits answers at newlines, so one inside the detail would end the answer early and
  // leave its rest to be read as another.
  for (const char c : answer.detail) line += c == '\n' ? ' ' : c;
  if (answer.kind == AnswerKind::Made) line += ' ' + std::to_string(answer.width) + ' ' + std::to_string(answer.height);
  line += '\n';
  return line;
}

// Nothing is returned for a malformed line, on which the pool fails the whole run.
std::optional<Answer> decodeAnswer(std::string_view line) {
  Answer answer;
  if (line.starts_with(kMade)) {
    line.remove_prefix(kMade.size());
    answer.kind = AnswerKind::Made;
    // The length is checked before line[3] is read: "jpg 160 120" has its space there, and the
    // sizes start at index 4.
    if (line.size() < 4 || line[3] != ' ') return std::nullopt;
    answer.detail = std::string(line.substr(0, 3));
    if (answer.detail != "jpg" && answer.detail != "png") return std::nullopt;
    line.remove_prefix(4);
    long long width = 0, height = 0;
    if (!takeNumber(line, width) || !takeNumber(line, height, true) || width < 1 || height < 1 ||
        width > kLargestSide || height > kLargestSide)
      return std::nullopt;
    answer.width = static_cast<int>(width);
    answer.height = static_cast<int>(height);
    return answer;
  }
  // The prefix includes its space, so "kept " with an empty detail is accepted but "kept" alone is
  // not.
  for (const AnswerKind kind : {AnswerKind::Kept, AnswerKind::Retry, AnswerKind::Failed}) {
    const std::string_view prefix = prefixOf(kind);
    if (!line.starts_with(prefix)) continue;
    answer.kind = kind;
    answer.detail = std::string(line.substr(prefix.size()));
    return answer;
  }
  return std::nullopt;
}

}  // namespace thumbs
