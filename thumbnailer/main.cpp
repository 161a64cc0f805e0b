// corvik-thumbnailer: a worker of Corvik's thumbnail engine. It reads jobs from standard input,
// one a line, makes each thumbnail into the store open as descriptor 3 and answers on standard
// output, one line a job, until its input ends (thumbs/protocol.h).
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/posix_io.h"
#include "thumbnailer/make_thumbnail.h"
#include "thumbnailer/start.h"
#include "thumbnailer/store.h"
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
    // What the job freed goes back to the system while the engine reads the answer: a worker
    // holds only its start-up memory between jobs.
    ::malloc_trim(0);
  }
  pending.erase(0, start);
  return true;
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "corvik-thumbnailer: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!thumbnailer::dieWithParent()) return 1;
  std::string why;
  if (!thumbnailer::takeArguments(argc, argv, why)) return refuse(why);
  if (!thumbnailer::storeIsOpen()) return refuse("descriptor 3 is not open on the thumbnail store's folder");
  if (!thumbnailer::startVips(argv[0])) return refuse("libvips did not start");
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
