/*
 * Covers IniFile from parsing a text to saving it on disk. The first groups work on objects made
 * with fromText and compare the complete output, so unwanted changes elsewhere in the text show up
 * as well. The save tests use a temporary root and real symbolic links to check the two ways of
 * saving: replacing the file, or writing into the existing one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/core/IniFile.hpp"
#include "console/core/SafeFile.hpp"
#include "console/tests/fixtures/TestSupport.hpp"

using qh::IniFile;
using qh::test::TempRoot;

namespace {

// 7 is the default passed to each integer read, so an expected 7 means that the value was not
// accepted as a number.
struct ReadCase {
  const char* value;  // nullptr: key missing
  bool boolDefault;
  bool expectBool;
  long long expectInt;  // default 7
};

// In these cases a boolean depends on the first character: "1x" and "12a" are true, "true" and "
// 42 " are false even where the default is true. Only an empty or missing value gives the default.
// An integer needs the whole text to be a number, apart from blanks around it, and may exceed 32
// bits.
TEST(IniFileRead, ValueFormsOfBooleansAndIntegers) {
  const ReadCase cases[] = {
      {"1", false, true, 1},
      {"1x", false, true, 7},
      {"10", false, true, 10},
      {"0", true, false, 0},
      {"true", true, false, 7},
      {"", true, true, 7},
      {nullptr, true, true, 7},
      {"12a", false, true, 7},
      {"-3", false, false, -3},
      {" 42 ", false, false, 42},
      {"2147483648", false, false, 2147483648LL},
  };
  for (const auto& c : cases) {
    std::string text = "[S]\n";
    // A null value leaves the key out altogether, which differs from the case "" that writes "k="
    // with nothing behind it.
    if (c.value) text += std::string("k=") + c.value + "\n";
    IniFile f = IniFile::fromText(text);
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    EXPECT_EQ(f.readBool("S", "k", c.boolDefault), c.expectBool);
    EXPECT_EQ(f.readInteger("S", "k", 7), c.expectInt);
  }
}

TEST(IniFileRead, NamesMatchWithoutCaseAndValuesStayVerbatim) {
  // Blanks around the key are dropped, but those after "=" belong to the value. The line is split
  // at the first "=", so a password may contain further ones.
  IniFile f = IniFile::fromText("[CIFS]\nLogin = a b \nPassword=x=y\n");
  EXPECT_EQ(f.readString("cifs", "LOGIN"), " a b ");
  EXPECT_EQ(f.readString("CIFS", "Password"), "x=y");
  EXPECT_EQ(f.readString("CIFS", "Missing", "def"), "def");
  EXPECT_FALSE(f.sectionExists("Proxy"));
}

TEST(IniFileWrite, KeepsOtherContentAndWritesCanonicalForm) {
  const std::string in =
      "\xEF\xBB\xBF; head comment\r\n"
      "[Prg]\r\n"
      "Varnok=2016\r\n"
      "\r\n"
      "[Status]\r\n"
      "# note\r\n"
      "Last = 1\r\n"
      "Last=2\r\n"
      "[prg]\r\n"
      "Other=1\r\n";
  // The input mixes a byte order mark, CRLF line ends, a repeated key and a section that occurs
  // twice in different case. Output drops the mark, uses LF and puts one blank line before a
  // section, but does not merge the duplicates.
  IniFile f = IniFile::fromText(in);
  f.writeString("PRG", "Quayhand", "2023");  // new key: end of the first [Prg]
  f.writeString("Status", "last", "9");      // first occurrence only
  f.writeBool("Proxy", "On", true);          // new section at the end
  f.writeInteger("Proxy", "Port", 8080);
  EXPECT_EQ(f.text(),
            "; head comment\n"
            "\n"
            "[Prg]\n"
            "Varnok=2016\n"
            "Quayhand=2023\n"
            "\n"
            "[Status]\n"
            "# note\n"
            "Last=9\n"
            "Last=2\n"
            "\n"
            "[prg]\n"
            "Other=1\n"
            "\n"
            "[Proxy]\n"
            "On=1\n"
            "Port=8080\n");
  // Erasing removes both [Prg] and [prg], although writing above touched only the first of them.
  f.eraseSection("prg");
  f.deleteKey("Proxy", "on");
  EXPECT_EQ(f.text(), "; head comment\n\n[Status]\n# note\nLast=9\nLast=2\n\n[Proxy]\nPort=8080\n");
}

TEST(IniFileWrite, RefusesLineBreaksAndLeavesTheObjectUnchanged) {
  IniFile f = IniFile::fromText("[CIFS]\nPassword=old\n");
  for (std::string bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_THROW(f.writeString("CIFS", "Password", bad), qh::IniValueError);
    // Key names are checked like values, since a line break in either would start a new line in
    // the file.
    EXPECT_THROW(f.writeString("CIFS", "New" + bad, "v"), qh::IniValueError);
  }
  // The second pair would otherwise add "[x]" as a section header of its own.
  EXPECT_THROW(qh::requireSingleLine({{"Host", "ok"}, {"Port", "80\n[x]"}}), qh::IniValueError);
  EXPECT_EQ(f.text(), "[CIFS]\nPassword=old\n");
}

TEST(IniFileSave, AtomicSaveCreatesFoldersAndForcesMode) {
  TempRoot root;
  root.write("/Quayhand/Quayhand.ini", "[CIFS]\nLogin=a\n", 0644);
  // The fields are set by position, so a change to their order in SaveOptions changes the meaning
  // here. Mode 0600 has to win over the 0644 the file starts with.
  qh::SaveOptions o{qh::SaveMode::Atomic, 0600, true, ""};
  IniFile f(root.path("/Quayhand/Quayhand.ini"), o);
  f.writeString("CIFS", "Password", "s");
  f.save();
  EXPECT_EQ(root.read("/Quayhand/Quayhand.ini"), "[CIFS]\nLogin=a\nPassword=s\n");
  EXPECT_EQ(root.mode("/Quayhand/Quayhand.ini"), 0600u);

  // None of the folders a, b and c exists yet; save has to create them.
  IniFile deep(root.path("/a/b/c/x.ini"), o);
  deep.writeString("S", "k", "v");
  deep.save();
  EXPECT_EQ(root.read("/a/b/c/x.ini"), "[S]\nk=v\n");
}

TEST(IniFileSave, AtomicSaveReplacesASymlinkInsteadOfFollowingIt) {
  TempRoot root;
  root.write("/elsewhere/target", "keep\n");
  root.mkdir("/Quayhand");
  ASSERT_EQ(::symlink(root.path("/elsewhere/target").c_str(), root.path("/Quayhand/qh.pwd").c_str()), 0);
  // The link itself is replaced by a regular file. Writing through it would have changed the
  // target, which must still read "keep".
  qh::writeAtomic(root.path("/Quayhand/qh.pwd"), "username=a\n", 0600);
  EXPECT_EQ(root.read("/elsewhere/target"), "keep\n");
  EXPECT_EQ(root.read("/Quayhand/qh.pwd"), "username=a\n");
  EXPECT_EQ(root.mode("/Quayhand/qh.pwd"), 0600u);
}

TEST(IniFileSave, InPlaceKeepsTheInodeAndRefusesSymlinks) {
  TempRoot root;
  root.write("/Quayhand/config/Varnok/conf/Novalift.ini", "[Status]\nx=1\n", 0640);
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(root.path("/Quayhand/config/Varnok/conf/Novalift.ini").c_str(), &before), 0);
  // Without options the file is written in place. An equal inode number before and after shows
  // that it was not replaced by a new file, and the mode 0640 stays as it was.
  IniFile f(root.path("/Quayhand/config/Varnok/conf/Novalift.ini"));
  f.writeString("Proxy", "Host", "h");
  f.save();
  ASSERT_EQ(::stat(root.path("/Quayhand/config/Varnok/conf/Novalift.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(root.mode("/Quayhand/config/Varnok/conf/Novalift.ini"), 0640u);
  EXPECT_EQ(root.read("/Quayhand/config/Varnok/conf/Novalift.ini"), "[Status]\nx=1\n\n[Proxy]\nHost=h\n");

  root.write("/outside/file", "keep\n");
  ASSERT_EQ(::symlink(root.path("/outside/file").c_str(), root.path("/Quayhand/config/link.ini").c_str()), 0);
  IniFile link(root.path("/Quayhand/config/link.ini"));
  link.writeString("S", "k", "v");
  // Writing in place would follow the link to its target, so save has to fail instead.
  EXPECT_THROW(link.save(), std::system_error);
  EXPECT_EQ(root.read("/outside/file"), "keep\n");
}

TEST(IniFileSave, ConfinedSaveRefusesAFolderLinkThatLeavesTheShare) {
  TempRoot root;
  root.mkdir("/Quayhand/config");
  root.mkdir("/etc/secret");
  ASSERT_EQ(::symlink(root.path("/etc/secret").c_str(), root.path("/Quayhand/config/evil").c_str()), 0);
  qh::SaveOptions o;
  // Here the link is a folder in the middle of the path, so looking at the last component alone
  // would not notice that the file ends up outside.
  o.confineTo = root.path("/Quayhand/config");
  IniFile f(root.path("/Quayhand/config/evil/Novalift.ini"), o);
  f.writeString("Config", "NoClientRun", "1");
  EXPECT_THROW(f.save(), std::runtime_error);
  EXPECT_FALSE(root.exists("/etc/secret/Novalift.ini"));

  // Missing folders are no reason to refuse: new/sub is created because it stays below the limit.
  IniFile ok(root.path("/Quayhand/config/new/sub/Novalift.ini"), o);
  ok.writeString("Config", "NoClientRun", "1");
  EXPECT_NO_THROW(ok.save());
  // The first ".." cancels x and the second leaves config, so the path means /Quayhand/y although
  // its text begins with the permitted folder.
  EXPECT_FALSE(qh::isWithin(root.path("/Quayhand/config"), root.path("/Quayhand/config/x/../../y")));
}

}  // namespace
