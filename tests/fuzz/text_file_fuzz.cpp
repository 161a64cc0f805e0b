// Fuzz target: any file contents read back line by line give exactly the lines of the rules
// (split at LF, one CR before it dropped, a Ctrl-Z where a line starts ends the file), the same
// again after repositioning, and those lines written and read again come back as written.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace {

constexpr const char* kName = "FUZZ.TXT";
constexpr char kCtrlZ = 26;

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> expectedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != kCtrlZ) {
    const std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.emplace_back(bytes.substr(pos));
      break;
    }
    std::size_t stop = lf;
    if (stop > pos && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes.substr(pos, stop - pos));
    pos = lf + 1;
  }
  return lines;
}

void writeRaw(std::string_view bytes) {
  const int fd = ::open(kName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Reads the whole file from the first line; checks the error codes on the way.
std::vector<std::string> readBack(rt::TextFile& f) {
  std::vector<std::string> lines;
  const bool positioned = f.set();
  if (!positioned) {
    check(f.errorCode() == rt::err::kEndOfFile && f.eof());
    return lines;
  }
  std::string line;
  while (!f.eof()) {
    check(f.next(line));
    lines.push_back(line);
  }
  check(!f.next(line) && f.errorCode() == rt::err::kEndOfFile);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One private directory for the file every input is written to.
  std::string dir = (std::filesystem::temp_directory_path() / "corvik-fuzz-XXXXXX").string();
  check(::mkdtemp(dir.data()) != nullptr);
  check(::chdir(dir.c_str()) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = expectedLines(bytes);

  writeRaw(bytes);
  {
    rt::TextFile f;
    check(f.open(kName));
    check(readBack(f) == expected);
    check(readBack(f) == expected);  // set() starts again from the first line
    check(f.close());
  }

  // Written through the writer (trailing blanks dropped, CR LF added), the lines read back as
  // written, up to one that starts with a Ctrl-Z, which ends the file there.
  std::vector<std::string> written;
  {
    rt::TextFile f;
    check(f.create(kName));
    for (const std::string& line : expected) {
      check(f.append(line));
      std::string clipped = line;
      while (!clipped.empty() && clipped.back() == ' ') clipped.pop_back();
      written.push_back(clipped);
    }
    check(f.close());
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!written[i].empty() && written[i][0] == kCtrlZ) {
      written.resize(i);
      break;
    }
  }
  rt::TextFile f;
  check(f.open(kName));
  check(readBack(f) == written);
  return 0;
}
