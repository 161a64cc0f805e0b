// The real executable run as a script runs it: standard input from /dev/null (or a given
// text), no terminal, in a folder of its own; what it printed and its status come back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace app_testing {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

// A scratch folder outside the one the test works in.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "corvik-cli-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// Runs the program with these arguments from `cwd`, standard input from /dev/null or, when
// given, the text `input`. A file
// size limit makes every write past it fail as a full disk does (SIGXFSZ ignored, so the
// write returns the error instead of ending the program).
inline Ran corvik(const std::vector<std::string>& args, const fs::path& cwd, long fileSizeLimit = 0,
                 const std::string* input = nullptr) {
  Folder capture;
  const std::string outPath = (capture.path() / "out").string(), errPath = (capture.path() / "err").string();
  std::string inPath = "/dev/null";
  if (input != nullptr) {
    inPath = (capture.path() / "in").string();
    std::FILE* f = std::fopen(inPath.c_str(), "wb");
    if (f == nullptr || std::fwrite(input->data(), 1, input->size(), f) != input->size()) inPath = "/nonexistent";
    if (f != nullptr) std::fclose(f);
  }
  std::vector<std::string> all{CORVIK_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = cwd.string();

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    if (fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.out = testing_support::readFile(outPath);
  ran.err = testing_support::readFile(errPath);
  return ran;
}

}  // namespace app_testing
