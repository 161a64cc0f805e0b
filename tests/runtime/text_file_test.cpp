// Text files: names, CR LF lines of any length, end of file and Ctrl-Z, write errors.
#include "runtime/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"

namespace {

using testing_support::ScratchDir;
namespace err = rt::err;

std::vector<std::string> readAll(const std::string& name) {
  rt::TextFile f;
  std::vector<std::string> lines;
  EXPECT_TRUE(f.open(name)) << f.errorText();
  if (!f.set()) return lines;
  std::string line;
  while (!f.eof()) {
    EXPECT_TRUE(f.next(line)) << f.errorText();
    lines.push_back(line);
  }
  EXPECT_FALSE(f.next(line));
  EXPECT_EQ(f.errorCode(), err::kEndOfFile);
  return lines;
}

TEST(TextFileNames, OnlyTheAllowedCharacters) {
  for (const char* good : {"PAGE.HTM", "cin.txt", "A#$%&'()!-.:@\\_`{}9", "C:\\WEB\\X.HTM"})
    EXPECT_TRUE(rt::validTextFileName(good)) << good;
  for (const char* bad : {"", "A B", "A/B", "A*B", "A?B", "A+B", "A,B", "A;B", "A=B", "A[B", "A~B", "A\"B", "A<B", "A|B"})
    EXPECT_FALSE(rt::validTextFileName(bad)) << bad;

  ScratchDir dir;
  rt::TextFile f;
  EXPECT_FALSE(f.create("MY PAGE.HTM"));
  EXPECT_EQ(f.errorCode(), err::kInvalidData);
  EXPECT_EQ(f.errorText(), "INVALID DATA");
  EXPECT_FALSE(f.open("A*B"));
  EXPECT_EQ(f.errorCode(), err::kInvalidData);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing was created";
  // A fixed-width name field's trailing blanks are not part of the name.
  EXPECT_TRUE(f.create("PAGE.HTM    ")) << f.errorText();
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(dir.exists("PAGE.HTM"));
}

TEST(TextFile, AppendWritesClippedLinesWithCrLf) {
  ScratchDir dir;
  dir.write("OUT.TXT", "old content that must go\r\n");
  rt::TextFile f;
  ASSERT_TRUE(f.create("OUT.TXT"));
  EXPECT_TRUE(f.append("<HTML>   "));
  EXPECT_TRUE(f.append("      "));  // all blank: CR LF alone
  EXPECT_TRUE(f.append(""));
  EXPECT_TRUE(f.append("  indented"));
  EXPECT_EQ(f.errorCode(), 0);
  ASSERT_TRUE(f.close()) << f.errorText();
  EXPECT_EQ(dir.read("OUT.TXT"), "<HTML>\r\n\r\n\r\n  indented\r\n");
}

TEST(TextFile, LinesOfAnyLengthRoundTrip) {
  ScratchDir dir;
  // Lengths around the old 254 limit and beyond a block, many short lines between them so
  // that lines straddle every block boundary.
  std::vector<std::string> lines;
  for (std::size_t n : {253u, 254u, 255u, 4096u}) lines.push_back(std::string(n, 'x'));
  for (int i = 0; i < 150000; ++i) lines.push_back("line " + std::to_string(i) + std::string(i % 37, '-'));
  lines.push_back(std::string(3 << 20, 'L') + "!");
  lines.push_back("last");
  rt::TextFile f;
  ASSERT_TRUE(f.create("BIG.TXT"));
  for (const auto& l : lines) ASSERT_TRUE(f.append(l)) << f.errorText();
  ASSERT_TRUE(f.close()) << f.errorText();
  EXPECT_EQ(readAll("BIG.TXT"), lines);
}

// A reader that drains its pipe late keeps several blocks waiting at once: they must still
// arrive whole and in order, and close must wait for the last of them.
TEST(TextFile, BlocksWaitingForASlowReaderArriveInOrder) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("SLOW.TXT", 0600), 0);
  const int in = ::open("SLOW.TXT", O_RDONLY | O_NONBLOCK);  // so that the writer's open returns
  ASSERT_GE(in, 0);
  ::fcntl(in, F_SETFL, 0);
  rt::TextFile f;
  ASSERT_TRUE(f.create("SLOW.TXT")) << f.errorText();
  std::string received;
  std::jthread reader([&] {  // from here on the writer is there, so a read waits for it
    char block[1 << 16];
    for (ssize_t n; (n = ::read(in, block, sizeof block)) > 0;) {
      received.append(block, static_cast<std::size_t>(n));
      if (received.size() > rt::TextFile::kInLineBytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(in);
  });
  std::string expected;
  bool appended = true;
  // Past the size written in line, and far enough for blocks to wait behind the slow reader.
  while (appended && expected.size() < rt::TextFile::kInLineBytes + (6 << 20)) {
    const std::string line = "line " + std::to_string(expected.size());
    appended = f.append(line);
    expected += line + "\r\n";
  }
  const bool closed = f.close();  // the reader sees the end of the file
  reader.join();
  EXPECT_TRUE(appended) << f.errorText();
  EXPECT_TRUE(closed) << f.errorText();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST(TextFile, ReadingAcceptsLfAndCrLfAndStopsAtCtrlZ) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CRLF.TXT", "a\r\nb\r\n", {"a", "b"}},
      {"LF.TXT", "a\nb\n", {"a", "b"}},
      {"MIXED.TXT", "a\r\n\nb", {"a", "", "b"}},     // a last line without a line end
      {"CTRLZ.TXT", "a\r\n\x1a" "b\r\n", {"a"}},      // Ctrl-Z where a line starts ends the file
      {"CTRLZ2.TXT", "a\r\nb\r\n\x1a" "c\r\n", {"a", "b"}},  // ... after lines read in one go
      {"INLINE.TXT", "a\x1a" "b\r\nc\r\n", {"a\x1a" "b", "c"}},
      {"CR.TXT", "a\rb\r\n", {"a\rb"}},
      {"BLANK.TXT", "\r\n", {""}},
  };
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    EXPECT_EQ(readAll(c.name), c.lines) << c.name;
  }
}

TEST(TextFile, EndOfFileAndPositioning) {
  ScratchDir dir;
  rt::TextFile f;
  EXPECT_TRUE(f.eof()) << "a file that is not open";
  std::string line = "kept";
  EXPECT_FALSE(f.next(line));
  EXPECT_EQ(f.errorCode(), err::kFileNotOpen);

  dir.write("TWO.TXT", "one\r\ntwo\r\n");
  ASSERT_TRUE(f.open("TWO.TXT"));
  EXPECT_FALSE(f.next(line));
  EXPECT_EQ(f.errorCode(), err::kRecordNotAvailable);
  EXPECT_EQ(f.errorText(), "RECORD NOT AVAILABLE");
  ASSERT_TRUE(f.set());
  EXPECT_FALSE(f.eof());
  ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line, "one");
  EXPECT_FALSE(f.eof());
  ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line, "two");
  EXPECT_TRUE(f.eof());
  EXPECT_FALSE(f.next(line));
  EXPECT_EQ(f.errorText(), "END OF FILE");
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(f.set()) << "set starts over";
  ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(f.close());
  EXPECT_TRUE(f.eof());

  // A failed call between reads leaves its error only until the next read.
  dir.write("THREE.TXT", "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(f.open("THREE.TXT"));
  ASSERT_TRUE(f.set());
  ASSERT_TRUE(f.next(line));
  EXPECT_FALSE(f.append("x"));
  EXPECT_EQ(f.errorCode(), err::kFileNotOpen);
  ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line, "two");
  EXPECT_EQ(f.errorCode(), 0);
  EXPECT_TRUE(f.errorText().empty());
  f.close();

  for (const char* empty : {"", "\x1a"}) {
    dir.write("EMPTY.TXT", empty);
    ASSERT_TRUE(f.open("EMPTY.TXT"));
    EXPECT_FALSE(f.set());
    EXPECT_EQ(f.errorCode(), err::kEndOfFile);
    EXPECT_TRUE(f.eof());
    EXPECT_FALSE(f.next(line));
    EXPECT_EQ(f.errorCode(), err::kEndOfFile);
    f.close();
  }
}

TEST(TextFile, OpenFailures) {
  ScratchDir dir;
  rt::TextFile f;
  EXPECT_FALSE(f.open("MISSING.TXT"));
  EXPECT_EQ(f.errorCode(), err::kFileNotFound);
  EXPECT_FALSE(f.isOpen());
  std::filesystem::create_directory(dir.path() / "SUB");
  EXPECT_FALSE(f.open("SUB"));
  EXPECT_EQ(f.errorCode(), err::kAccessDenied);
  EXPECT_FALSE(f.create("SUB"));
  EXPECT_EQ(f.errorCode(), err::kAccessDenied);
  EXPECT_FALSE(f.append("x"));
  EXPECT_EQ(f.errorCode(), err::kFileNotOpen);
  EXPECT_FALSE(f.create(std::string(300, 'N') + ".TXT"));
  EXPECT_EQ(f.errorCode(), err::kInvalidFilename);

  dir.write("ONE.TXT", "1\r\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest = dup(0);  // the next descriptor number; the limit is set just below it
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool opened = f.open("ONE.TXT");
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(opened);
  EXPECT_EQ(f.errorCode(), err::kTooManyOpenFiles);
}

// A full disk is reported, never swallowed: by the append whose block could not be written,
// by every append after that, and by close.
TEST(TextFile, WriteErrorIsReported) {
  ScratchDir dir;
  std::filesystem::create_symlink("/dev/full", dir.path() / "FULL.TXT");
  {
    rt::TextFile f;
    ASSERT_TRUE(f.create("FULL.TXT")) << f.errorText();
    EXPECT_TRUE(f.append("small, still in the buffer"));
    EXPECT_FALSE(f.close());
    EXPECT_EQ(f.errorCode(), err::kOther);
    EXPECT_NE(f.errorText().find("No space left on device"), std::string::npos) << f.errorText();
    EXPECT_NE(f.errorText().find("FULL.TXT"), std::string::npos) << f.errorText();
  }
  rt::TextFile f;
  ASSERT_TRUE(f.create("FULL.TXT"));
  const std::string big(rt::TextFile::kBlock + (100 << 10), 'x');  // more than a block
  int firstFailure = -1;
  for (int i = 0; i < 12; ++i) {
    const bool ok = f.append(big);
    if (firstFailure >= 0) {
      EXPECT_FALSE(ok) << "append " << i << " after the failure at " << firstFailure;
    } else if (!ok) {
      firstFailure = i;
      EXPECT_EQ(f.errorCode(), err::kOther);
      EXPECT_NE(f.errorText().find("No space left on device"), std::string::npos) << f.errorText();
    }
  }
  EXPECT_EQ(firstFailure, 0) << "the first block is written at once";
  EXPECT_FALSE(f.append("later"));
  EXPECT_FALSE(f.close());
  EXPECT_NE(f.errorText().find("No space left on device"), std::string::npos) << f.errorText();
}

// A large file's later blocks go out from a thread of their own while more lines are appended:
// a write that fails there shows at an append a few blocks on, at every append after it, and
// at close.
TEST(TextFile, AFailureInALaterBlockIsReportedToo) {
  ScratchDir dir;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = rt::TextFile::kInLineBytes + (3 << 20);  // past the size written in line
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  rt::TextFile f;
  bool created = f.create("BIG.TXT");
  const std::string line(1000, 'x');
  int firstFailure = -1;
  bool laterAppendsFail = true;
  const int fit = static_cast<int>(small.rlim_cur / (line.size() + 2));  // lines that fit
  const int fewBlocks = static_cast<int>(3 * rt::TextFile::kBlock / (line.size() + 2));
  for (int i = 0; created && i < fit + 2 * fewBlocks; ++i) {
    const bool ok = f.append(line);
    if (firstFailure >= 0 && ok) laterAppendsFail = false;
    if (!ok && firstFailure < 0) firstFailure = i;
  }
  const bool closed = f.close();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(created);
  EXPECT_GE(firstFailure, fit) << "what fits goes in first";
  EXPECT_LT(firstFailure, fit + fewBlocks) << "only a few blocks are in flight";
  EXPECT_TRUE(laterAppendsFail);
  EXPECT_FALSE(closed);
  EXPECT_NE(f.errorText().find("File too large"), std::string::npos) << f.errorText();
}

}  // namespace
