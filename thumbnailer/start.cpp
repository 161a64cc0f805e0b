// The worker's parent-death signal and its address-space limit.
#include "thumbnailer/start.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "thumbs/protocol.h"

namespace thumbnailer {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

bool dieWithParent() {
  // The parent read before the signal is asked for: if it ends in between, the process has a
  // new parent by the time it is read again, and no signal will come.
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return ::getppid() == parent;
}

bool memoryLimitSkipped() { return kAddressSanitizer; }

bool takeArguments(int argc, char** argv, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with(thumbs::kMemoryLimitOption)) {
      why = "unknown argument " + std::string(argument);
      return false;
    }
    const std::string_view digits = argument.substr(thumbs::kMemoryLimitOption.size());
    rlim_t bytes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || bytes == 0 ||
        bytes == RLIM_INFINITY) {
      why = "not a memory limit in bytes: " + std::string(argument);
      return false;
    }
    if (kAddressSanitizer) continue;
    // Never above a hard limit set already, which only a privileged process could raise.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes)
      bytes = limit.rlim_max;
    limit.rlim_cur = limit.rlim_max = bytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      why = std::string("cannot limit the address space: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace thumbnailer
