/*
 * Exercises the life of a temporary folder on the real file system: creation, exact bytes and mode
 * of written files, removal at scope end, and transfer of ownership by a move.
 */
#include "testing/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using fixtures::TempDir;

TEST(TempDir, WritesReadsAndRemovesEverythingAtTheEnd) {
    fs::path kept;
    {
        TempDir dir("fx blank ' -");
        kept = dir.path();
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_NE(kept.filename().string().find("fx blank ' -"), std::string::npos);
        // The explicit length of 5 keeps the zero byte and the CR LF pair in the test data.
        auto file = dir.write("a/b/c.bin", std::string("x\0y\r\n", 5), 0600);
        EXPECT_EQ(file, kept / "a/b/c.bin");
        EXPECT_EQ(dir.read("a/b/c.bin"), std::string("x\0y\r\n", 5));
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file-type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // A folder the test made unwritable must not stop the clean-up.
        auto locked = dir.mkdir("ro/inner");
        TempDir::writeFile(locked / "f", "1");
        // Deleting an entry needs write permission on its parent, so without it "inner" cannot be
        // removed until the mode is changed back.
        fs::permissions(kept / "ro", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, TwoFoldersDifferAndAMovedFolderIsRemovedOnce) {
    TempDir a, b;
    EXPECT_NE(a.path(), b.path());
    fs::path p = a.path();
    {
        TempDir moved(std::move(a));
        EXPECT_EQ(moved.path(), p);
        EXPECT_TRUE(a.path().empty());
    }
    EXPECT_FALSE(fs::exists(p));
    EXPECT_THROW(TempDir::readFile(b / "missing"), std::runtime_error);
}
