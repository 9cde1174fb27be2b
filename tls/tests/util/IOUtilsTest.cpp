#include "tls/util/internal/IOUtils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/TempDir.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"

using nl::morvane::ssl::util::internal::IOUtils;
namespace ex = nl::morvane::ssl::exception;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The iteration order is unspecified, so the result suits comparisons with a single expected name.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(IOUtilsTest, WriteCreatesMissingDirectoriesAndReplacesContentExactly) {
  fixtures::TempDir dir;
  fs::path target = dir / "a/b/c/out.der";
  IOUtils::write(target, bytes("0123456789"));
  EXPECT_EQ(fixtures::TempDir::readFile(target), "0123456789");

  // The second content is shorter on purpose: overwriting in place without truncation would leave
  // "xyz3456789".
  IOUtils::write(target, bytes("xyz"));
  EXPECT_EQ(fixtures::TempDir::readFile(target), "xyz");
  EXPECT_EQ(entriesOf(dir / "a/b/c"), std::vector<std::string>{"out.der"});  // no temporary left behind
}

TEST(IOUtilsTest, CreateDirectoriesIfAbsentMakesOnlyTheParents) {
  fixtures::TempDir dir;
  // The last path component is taken as a file name, so x and y are created but file.txt is not.
  IOUtils::createDirectoriesIfAbsent(dir / "x/y/file.txt");
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  EXPECT_FALSE(fs::exists(dir / "x/y/file.txt"));
  IOUtils::createDirectoriesIfAbsent(dir / "x/y/file.txt");  // already there: nothing to do
}

TEST(IOUtilsTest, FailingConsumerSurfacesAsGenericIOExceptionAndLeavesTheFileAlone) {
  fixtures::TempDir dir;
  fs::path target = dir.write("store.jks", "old contents");
  try {
    IOUtils::write(target, [](std::ostream& out) {
      // Output is already written when the consumer throws, so the old contents survive only if it
      // went somewhere other than the target.
      out << "partial";
      throw std::logic_error("store failed");
    });
    FAIL() << "no error";
  } catch (const ex::GenericIOException& e) {
    ASSERT_TRUE(e.getCause());
    EXPECT_THROW(std::rethrow_exception(e.getCause()), std::logic_error);
    // The wrapper's message is the text form of its cause: type name, colon, original message.
    EXPECT_EQ(e.getMessage().value_or(""), "std::logic_error: store failed");
  }
  EXPECT_EQ(fixtures::TempDir::readFile(target), "old contents");
  // The single entry shows that the failed write left no temporary file next to the target.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"store.jks"});
}

TEST(IOUtilsTest, ConsumerWritesTheWholeFile) {
  fixtures::TempDir dir;
  fs::path target = dir / "new/truststore.p12";
  IOUtils::write(target, [](std::ostream& out) { out << "abc" << '\0' << "def"; });
  // The length 7 is given because a string built from the bare literal would end at the zero byte
  // and hold just "abc".
  EXPECT_EQ(fixtures::TempDir::readFile(target), std::string("abc\0def", 7));
}

TEST(IOUtilsTest, UnwritableDestinationGivesGenericIOException) {
  fixtures::TempDir dir;
  fs::path blocker = dir.write("plain-file", "x");
  // The parent "directory" is a regular file: creating it must fail as an I/O failure, which stays
  // reachable as the cause and gives the message its text form.
  try {
    IOUtils::write(blocker / "child.crt", bytes("data"));
    ADD_FAILURE() << "wrote below a regular file";
  } catch (const ex::GenericIOException& e) {
    EXPECT_THROW(std::rethrow_exception(e.getCause()), tls::platform::IOException);
    EXPECT_EQ(e.getMessage().value_or(""), tls::platform::textForm(e.getCause()));
  }
  // The destination is a directory: the replace step fails, the directory stays.
  fs::path folder = dir.mkdir("folder");
  EXPECT_THROW(IOUtils::write(folder, bytes("data")), ex::GenericIOException);
  EXPECT_TRUE(fs::is_directory(folder));
  // The consumer form must fail in the same way as the byte form when the target is a directory.
  EXPECT_THROW(IOUtils::write(folder, [](std::ostream& out) { out << "x"; }), ex::GenericIOException);
}

}  // namespace
