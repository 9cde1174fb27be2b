#include <fcntl.h>
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/codec/SafePath.hpp"
#include "updater/codec/TarReader.hpp"
#include "updater/common/UniqueFd.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"

using namespace updater;
namespace fs = std::filesystem;

namespace {

TEST(SafePath, ResolveInsideTable) {
  testsupport::ProgramFolder outer;
  const fs::path base = outer / "app";
  fs::create_directories(base / "sub");
  fs::create_directories(outer / "elsewhere");
  fs::create_symlink(outer / "elsewhere", base / "out");  // absolute link leaving the folder
  fs::create_symlink("../..", base / "sub" / "up");       // relative link leaving it
  fs::create_symlink("sub", base / "in");                 // link that stays inside
  struct Case {
    const char* name;
    const char* expected;  // relative to base; nullptr: refused
  } cases[] = {
      {"a.txt", "a.txt"},
      {"Bin/Tool.LX", "Bin/Tool.LX"},
      {"sub/./x", "sub/x"},
      {"a/../b", "b"},
      {"dir/", "dir"},
      {"in/x", "in/x"},  // through a link that stays inside
      {"out", "out"},    // the link itself may be replaced (rename or O_NOFOLLOW)
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"/etc/passwd", nullptr},
      {"", nullptr},
      {".", nullptr},  // the folder itself
      {"sub/..", nullptr},
      {"out/x", nullptr},  // written through a link that leaves
      {"out/deeper/x", nullptr},
      {"sub/up/x", nullptr},
      {"in/../out/x", nullptr},
  };
  for (const auto& c : cases) {
    auto got = ResolveInside(base, c.name);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.name << " -> " << (got ? got->string() : "");
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, base / c.expected) << c.name;
    }
  }
  EXPECT_FALSE(ResolveInside(base, std::string_view("a\0b", 3)));
}

TEST(SafePath, InsideFolderFollowsTheRealBase) {
  testsupport::ProgramFolder outer;
  fs::create_directories(outer / "real");
  fs::create_symlink(outer / "real", outer / "alias");  // the folder is reached through a link
  EXPECT_TRUE(InsideFolder(outer / "alias", outer / "alias" / "x"));
  EXPECT_TRUE(InsideFolder(outer / "alias/", outer / "alias" / "sub" / "x"));
  EXPECT_FALSE(InsideFolder(outer / "alias", outer / "alias"));
  EXPECT_FALSE(InsideFolder(outer / "real", outer / "realx" / "y"));  // a prefix is not a folder
  // Relative paths are taken against the working directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(outer / "real");
  EXPECT_TRUE(InsideFolder(".", "a/b"));
  EXPECT_FALSE(InsideFolder(".", "../x"));
  EXPECT_FALSE(InsideFolder(".", "/"));
  fs::current_path(cwd);
}

}  // namespace

namespace {

// What an unpacker does with a hostile tar when every name goes through the path rule: links
// are made where allowed, and nothing is ever written outside the folder.
TEST(SafePath, HostileTarEntriesCannotLeaveTheFolder) {
  testsupport::ProgramFolder outer;
  const fs::path base = outer / "app";
  fs::create_directories(base);
  outer.Write("canary", "untouched");
  outer.Write("h.tar", testsupport::TarArchive()
                           .File("/abs", "x")
                           .File("../canary", "overwritten")
                           .Symlink("lnk", "..")               // stored as is: allowed as a link
                           .File("lnk/canary", "overwritten")  // ... but not written through
                           .Symlink("abs", outer.Path().string())
                           .File("abs/canary", "overwritten")
                           .File("ok/file", "fine")
                           .TarBytes());
  UniqueFd fd(open((outer / "h.tar").c_str(), O_RDONLY));
  TarReader tar(fd.Get());
  TarEntry e;
  std::vector<std::string> refused, written;
  while (tar.Next(e)) {
    auto p = ResolveInside(base, e.name);
    if (!p) {
      refused.push_back(e.name);
      continue;
    }
    if (e.type == TarEntryType::Symlink) {
      fs::create_symlink(e.linkTarget, *p);
    } else if (e.type == TarEntryType::Regular) {
      fs::create_directories(p->parent_path());
      std::string data;
      tar.ReadData([&](const char* d, size_t n) { data.append(d, n); });
      UniqueFd out(open(p->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
      ASSERT_TRUE(out) << *p;
      ASSERT_EQ(write(out.Get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
      written.push_back(e.name);
    }
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"/abs", "../canary", "lnk/canary", "abs/canary"}));
  EXPECT_EQ(written, (std::vector<std::string>{"ok/file"}));
  EXPECT_EQ(outer.Read("canary"), "untouched");
}

}  // namespace
