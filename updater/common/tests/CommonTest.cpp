/*
 * Checks the text helpers, file locks, descriptor ownership and complete reads and writes, the
 * last three on real files. The fixture gives each of its tests a fresh folder under /tmp and
 * removes it afterwards, so the same file name can be used again. Expected failures are compared
 * by errno value, which shows which step failed.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/common/FdIo.hpp"
#include "updater/common/FileLock.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/UniqueFd.hpp"

using namespace updater;
namespace fs = std::filesystem;

namespace {

TEST(Text, TrimAndAsciiCase) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xc3\xbc"), "\xc3\xbc");  // bytes above 0x7F stay
  EXPECT_EQ(AsciiLower("Bin/Tool.LX \xc3\x9c"), "bin/tool.lx \xc3\x9c");
  EXPECT_EQ(AsciiUpper("prg\xc3\xbc"), "PRG\xc3\xbc");
  EXPECT_TRUE(EqualsIgnoreCase("FilePath", "filepath"));
  EXPECT_FALSE(EqualsIgnoreCase("FilePath", "filepat"));
  EXPECT_FALSE(EqualsIgnoreCase("\xc3\x9c", "\xc3\xbc"));  // no locale folding
  EXPECT_TRUE(EndsWithIgnoreCase("run.SH", ".sh"));
  // The text is shorter than the suffix, the case that the size test has to catch.
  EXPECT_FALSE(EndsWithIgnoreCase("sh", ".sh"));
  EXPECT_TRUE(StartsWithIgnoreCase("Location: x", "location"));
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
}

class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/common-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TempFile, FileLockConflictsPerOpenFileDescription) {
  const std::string p = (dir_ / "app.lx").string();
  // Without O_CREAT the open itself fails, before any lock is tried.
  FileLock missing = FileLock::TryOpen(p, O_RDONLY);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Error(), ENOENT);

  FileLock first = FileLock::TryOpen(p, O_RDWR | O_CREAT, 0600);
  ASSERT_TRUE(first) << first.Error();
  EXPECT_TRUE(fcntl(first.Fd(), F_GETFD) & FD_CLOEXEC);
  // A second open in the same process is another open file description: it must not get it.
  FileLock second = FileLock::TryOpen(p, O_RDONLY);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.Error(), EWOULDBLOCK);
  UniqueFd raw(open(p.c_str(), O_RDONLY));
  EXPECT_EQ(TryLockExclusive(raw.Get()), EWOULDBLOCK);

  first.Release();
  // The temporary drops its lock at the end of this statement, which lets `raw` take it on the
  // next line.
  EXPECT_TRUE(FileLock::TryOpen(p, O_RDONLY));
  EXPECT_EQ(TryLockExclusive(raw.Get()), 0);
}

TEST_F(TempFile, UniqueFdClosesOnceAndMoves) {
  int fd = open((dir_ / "f").c_str(), O_RDWR | O_CREAT, 0600);
  {
    UniqueFd a(fd);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), fd);
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.Get(), fd);
    // F_GETFD fails on a closed descriptor, so success here shows that neither move closed it.
    EXPECT_EQ(fcntl(fd, F_GETFD) >= 0, true);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed when the last owner went
  UniqueFd d(open((dir_ / "f").c_str(), O_RDONLY));
  EXPECT_EQ(d.Close(), 0);
  EXPECT_FALSE(d);
}

// More than one read block, through the whole file and back; a bad descriptor reports its errno.
TEST_F(TempFile, WriteFullyAndReadToEndMoveEveryByte) {
  std::string data;
  // 100000 bytes need at least 13 reads of ReadToEnd's 8192-byte buffer, and i * 7 runs through
  // all 256 byte values, zero included.
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7);
  UniqueFd fd(open((dir_ / "f").c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(WriteFully(fd.Get(), data.data(), data.size()), 0);
  // Writing left the shared offset at the end of the file; without the seek ReadToEnd would find
  // nothing.
  ASSERT_EQ(lseek(fd.Get(), 0, SEEK_SET), 0);
  // The text already present shows that ReadToEnd appends and does not replace.
  std::string back = "kept:";
  ASSERT_EQ(ReadToEnd(fd.Get(), back), 0);
  EXPECT_EQ(back, "kept:" + data);

  UniqueFd readOnly(open((dir_ / "f").c_str(), O_RDONLY));
  EXPECT_EQ(WriteFully(readOnly.Get(), "x", 1), EBADF);
  EXPECT_EQ(errno, EBADF);
  // A folder can be opened for reading, but read(2) on it fails, which exercises the error return.
  UniqueFd folder(open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_EQ(ReadToEnd(folder.Get(), back), EISDIR);
}

}  // namespace
