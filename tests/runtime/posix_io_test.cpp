// The shared POSIX steps: paths joined and split, whole writes, descriptors that close themselves.
#include "runtime/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// joinPath puts in a slash only where one is missing: dir and dir/ both give dir/A.TXT, and an
// empty folder adds nothing. folderOf cuts at the last slash, with two special results: "." for a
// bare name and "/" for a name in the root.
TEST(Paths, JoinAndFolder) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } joins[] = {
      {"", "A.TXT", "A.TXT"},           {"/", "A.TXT", "/A.TXT"},     {"dir", "A.TXT", "dir/A.TXT"},
      {"dir/", "A.TXT", "dir/A.TXT"},   {"/usr/bin", "ls", "/usr/bin/ls"}, {"dir", "", "dir/"},
  };
  for (const auto& j : joins) EXPECT_EQ(rt::joinPath(j.folder, j.name), j.joined) << j.folder << " + " << j.name;

  const std::pair<const char*, const char*> folders[] = {
      {"A.TXT", "."}, {"/A.TXT", "/"}, {"dir/A.TXT", "dir"}, {"/usr/bin/ls", "/usr/bin"}, {"dir/", "dir"},
  };
  for (const auto& [path, folder] : folders) EXPECT_EQ(rt::folderOf(path), folder) << path;
}

// More than a pipe holds, so the write comes back short and must go on.
TEST(WriteAll, WritesEverythingOrTellsWhy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  rt::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
  const std::string bytes(1 << 20, 'x');
  std::string got;
  // Reads while the main thread writes. With nobody emptying the pipe, writeAll would block once
  // it was full and the test would hang.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(readEnd.get(), buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(rt::writeAll(writeEnd.get(), bytes.data(), bytes.size()), 0);
  // Has to come before join(): the reader's loop ends when read() returns 0, and that happens once
  // the write end is closed.
  EXPECT_EQ(writeEnd.close(), 0);
  reader.join();
  EXPECT_EQ(got, bytes);

  EXPECT_EQ(rt::writeAll(writeEnd.get(), "x", 1), EBADF) << "a closed descriptor";
  // Linux's /dev/full opens normally and refuses writes with ENOSPC, so the error comes from the
  // write itself.
  const rt::FileDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.isOpen());
  EXPECT_EQ(rt::writeAll(full.get(), "x", 1), ENOSPC);
}

TEST(FileDescriptor, ClosesOnceWhenItGoesOrIsReplaced) {
  const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int second = open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    rt::FileDescriptor owner(first);
    rt::FileDescriptor moved(std::move(owner));
    EXPECT_FALSE(owner.isOpen());
    EXPECT_EQ(moved.get(), first);
    moved = rt::FileDescriptor(second);
    // F_GETFD changes nothing and fails on a closed descriptor, which makes it a probe for whether
    // the number is still open.
    EXPECT_EQ(fcntl(first, F_GETFD), -1) << "the one replaced is closed";
    EXPECT_NE(fcntl(second, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(second, F_GETFD), -1) << "closed as its owner went";
  rt::FileDescriptor none;
  // Closing an owner that holds nothing counts as success.
  EXPECT_EQ(none.close(), 0);
}

}  // namespace
