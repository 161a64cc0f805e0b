// corvik-thumbnailer: a worker of Corvik's thumbnail engine. It reads jobs from standard input,
// one a line, makes each thumbnail and answers on standard output, one line a job, until its
// input ends.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "runtime/posix_io.h"
#include "thumbnailer/make_thumbnail.h"
#include "thumbs/protocol.h"

namespace {

bool say(std::string_view line) { return rt::writeAll(STDOUT_FILENO, line.data(), line.size()) == 0; }

// Answers every whole line in `pending`, leaving a part line there. False when the engine
// has gone (the answer pipe is closed).
bool answerLines(std::string& pending) {
  std::size_t start = 0;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto job = thumbs::decodeJob(std::string_view(pending).substr(start, end - start));
    const thumbs::Answer answer =
        job ? thumbnailer::makeThumbnail(*job) : thumbs::Answer{thumbs::AnswerKind::Failed, "a job line not understood"};
    if (!say(thumbs::encodeAnswer(answer))) return false;
  }
  pending.erase(0, start);
  return true;
}

}  // namespace

int main(int, char** argv) {
  if (!thumbnailer::startVips(argv[0])) return 1;
  if (!say(std::string(thumbs::kReadyLine) + '\n')) return 1;
  std::string pending;
  char block[8192];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    pending.append(block, static_cast<std::size_t>(got));
    if (!answerLines(pending)) return 0;
  }
}
