// Update information: paths, file dates and the decision per file.
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/codec/Md5.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/tests/TestRuntime.hpp"

using namespace UpdateRoutinen;
using novalift_test::TestRuntime;
using UpdateEinstellungen::IniFile;

namespace {

// Checks how the update information turns into a decision for a file: where it goes, which date
// and flags it carries, and whether it replaces the installed copy. The tests write settings and
// current.ini into a temporary folder first and construct the TUpdater afterwards, because
// u.Current must already reflect that text. This helper then passes one "name|digest" entry
// through FromEntry, which yields null for a refused path. NeedsUpdate judges a single file, while
// CollectUpdates runs over the program list and fills u.Files.
std::unique_ptr<TFileUpdate> Entry(TestRuntime& t, TUpdater& u, const std::string& entry) {
  return TFileUpdate::FromEntry(t.Rt, u, *u.Current, entry);
}

TEST(Decision, ResolvePathAndEscapesAreRefusedBeforeAnyFolderIsMade) {
  TestRuntime t;
  // A key with a digest beats the plain key: a.txt with d1 goes to "one/", with any other digest
  // to "two/". The values come with and without a trailing slash, and both must give exactly one
  // separator.
  t.Folder.Write("current.ini",
                 "[FilePath]\na.txt|d1=one\na.txt=two/\nb.txt=sub\n/c.txt=x\nup.txt=..\nlnk.txt=ln/deep\n");
  TUpdater u(t.Rt);
  ASSERT_TRUE(u.Current);
  struct Case {
    std::string name, digest, want;
  };
  for (const auto& c :
       {Case{"a.txt", "d1", "one/a.txt"}, Case{"a.txt", "d2", "two/a.txt"}, Case{"b.txt", "??", "sub/b.txt"},
        Case{"/c.txt", "??", "x/c.txt"}, Case{"n.txt", "??", "n.txt"}})
    EXPECT_EQ(ResolvePath(t.Rt, *u.Current, c.name, c.digest, false), c.want) << c.name;
  // With the last argument true the result is prefixed with the application folder; with false it
  // stays relative, as in the loop above.
  EXPECT_EQ(ResolvePath(t.Rt, *u.Current, "b.txt", "??", true), t.Dir() + "sub/b.txt");

  auto f = Entry(t, u, "b.txt|d");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Installed, t.Dir() + "sub/b.txt");
  EXPECT_TRUE(std::filesystem::is_directory(t.Folder / "sub"));

  // The link makes ln/deep mean /tmp/deep, so a folder created before the path check would show up
  // outside the application folder.
  std::filesystem::create_directory_symlink("/tmp", t.Folder / "ln");
  for (const char* bad : {"up.txt|d", "../../etc/x|d", "lnk.txt|d"}) EXPECT_FALSE(Entry(t, u, bad)) << bad;
  EXPECT_FALSE(std::filesystem::exists("/tmp/deep"));
  // A refused entry is logged with its full text, digest included, in the order the entries were
  // tried.
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Ungültiger Pfad in den Update-Informationen: up.txt|d",
                                                    "Ungültiger Pfad in den Update-Informationen: ../../etc/x|d",
                                                    "Ungültiger Pfad in den Update-Informationen: lnk.txt|d"}));
}

TEST(Decision, EntryFieldsAndTheTimeRule) {
  // FileInfo t is a UTC calendar time stored as if it were local: mtime = t - offset.
  struct Case {
    int64_t offset;
  };
  for (auto c : {Case{0}, Case{7200}, Case{-18000}}) {
    TestRuntime t("[Prg]\n", novalift_test::kNow, c.offset);
    t.Folder.Write("current.ini",
                   "[FileInfo]\na.txt|d=1735787045|12\nbad.txt|d=12x|1\n[FileForce]\na.txt=1\n[register]\n"
                   "a.txt=2\n");
    TUpdater u(t.Rt);
    auto f = Entry(t, u, "a.txt|d");
    ASSERT_TRUE(f);
    // 1735787045 reads as 2 January 2025, 03:04:05. With offset 7200 the stored time is
    // 1735779845, and LogStamp adds the 7200 back, so the log shows the same wall clock in the
    // three zones.
    EXPECT_EQ(f->FileDate, 1735787045 - c.offset);
    EXPECT_EQ(updater::LogStamp(f->FileDate, c.offset), "2-1-25 03:04:05");
    EXPECT_EQ(f->Size, 12);
    EXPECT_TRUE(f->Force);
    // The register value is 2, so a number other than 1 also counts as set.
    EXPECT_TRUE(f->Register);
    EXPECT_EQ(f->Md5Expected, "d");
    EXPECT_EQ(f->Target, f->Installed);
    // The date "12x" is not cut down to 12; the entry fails with an exception.
    EXPECT_THROW(Entry(t, u, "bad.txt|d"), std::exception);
    auto g = Entry(t, u, "novalift.lx");
    EXPECT_EQ(g->Md5Expected, "??");
    EXPECT_EQ(g->FileDate, 0);
    EXPECT_FALSE(g->Force);
    EXPECT_EQ(g->Target, t.Dir() + "novalift.lx.neu");
    EXPECT_EQ(g->Installed, t.Dir() + "novalift.lx");
  }
}

TEST(Decision, NeedsUpdateBranchesAndTheirLogEntries) {
  std::string body = "installed";
  std::string md5 = updater::Md5Hex(body);
  struct Case {
    const char* what;
    bool exists;
    std::string contents;
    std::string expected;
    int64_t mtime;
    bool force;
    bool want;
    // A trailing '@' stands for the installed path, which is known only once the temporary folder
    // exists.
    std::vector<std::string> log;
  };
  const int64_t fileDate = 1700000000;
  // The order of the checks shows in the cases. An equal digest ends the matter silently although
  // the disk file is 100 seconds newer, and an empty file is replaced despite its newer date.
  // "older" uses the very same time, so only a strictly newer file is kept, and Force overrides
  // that but still logs.
  std::vector<Case> cases = {
      {"missing", false, "", "x", 0, false, true, {}},
      {"same digest", true, body, md5, fileDate + 100, false, false, {}},
      {"older", true, body, "x", fileDate, false, true, {}},
      {"empty", true, "", "x", fileDate + 100, false, true, {}},
      {"newer kept",
       true,
       body,
       "x",
       fileDate + 100,
       false,
       false,
       {"Installierte Datei ist neuer und wird nicht ersetzt: @", "Dateidatum Update    : 14-11-23 22:13:20, MD5=x",
        "Dateidatum Festplatte: 14-11-23 22:15:00, MD5=" + md5}},
      {"newer forced",
       true,
       body,
       "x",
       fileDate + 100,
       true,
       true,
       {"Installierte Datei ist neuer und wird deaktualisiert: @", "Dateidatum Update    : 14-11-23 22:13:20, MD5=x",
        "Dateidatum Festplatte: 14-11-23 22:15:00, MD5=" + md5}},
  };
  for (const auto& c : cases) {
    TestRuntime t;
    TUpdater u(t.Rt);
    TFileUpdate f;
    f.Installed = f.Target = t.Dir() + "f.bin";
    f.Md5Expected = c.expected;
    f.FileDate = fileDate;
    f.Force = c.force;
    if (c.exists) {
      t.Folder.Write("f.bin", c.contents);
      t.Folder.SetMTime("f.bin", c.mtime);
    }
    EXPECT_EQ(NeedsUpdate(t.Rt, f), c.want) << c.what;
    // Md5Actual is filled in whenever the file exists, even when it is empty, and stays empty for
    // a missing file.
    EXPECT_EQ(f.Md5Actual, c.exists ? updater::Md5Hex(c.contents) : "") << c.what;
    std::vector<std::string> want = c.log;
    for (auto& l : want)
      if (!l.empty() && l.back() == '@') l = l.substr(0, l.size() - 1) + f.Installed;
    EXPECT_EQ(t.Messages(), want) << c.what;
  }
}

TEST(Decision, MainUpdatePendingAndTheLastKeyDecidesLocalNewer) {
  struct Case {
    std::string local, server;
    bool pending, newer;
  };
  // Pending collects over the keys, but newer is overwritten by each offered one. With A=2018
  // against 2017 followed by an equal B, newer ends as false; with A last it ends as true. The
  // value "x" compares equal to 0.
  for (const auto& c :
       std::vector<Case>{{"A=2023\n", "[Prg]\nA=2023\n[Versions]\nA=1\n", false, false},
                         {"A=2016\n", "[Prg]\nA=2017\n[Versions]\nA=1\n", true, false},
                         {"A=2016\n", "[Prg]\nA=2017\n", false, false},  // not offered: no pending update
                         {"A=2018\nB=1\n", "[Prg]\nA=2017\nB=1\n[Versions]\nA=1\nB=1\n", true, false},
                         {"B=1\nA=2018\n", "[Prg]\nA=2017\nB=1\n[Versions]\nA=1\nB=1\n", true, true},
                         {"A=x\n", "[Prg]\nA=0\n[Versions]\nA=1\n", false, false}}) {
    TestRuntime t("[Prg]\n" + c.local);
    t.Folder.Write("current.ini", c.server);
    TUpdater u(t.Rt);
    // Starting from the opposite value proves that the function sets the flag in each case.
    bool newer = !c.newer;
    EXPECT_EQ(MainUpdatePending(t.Rt, u, newer), c.pending) << c.local << c.server;
    EXPECT_EQ(newer, c.newer) << c.local << c.server;
  }
}

TEST(Decision, CollectUpdatesDropsUnofferedProgramsAndHandlesAnEntryOnce) {
  TestRuntime t("[Prg]\nGone=2023\nA=2023\nB=2023\n\n[Other]\nk=v\n");
  std::string md5 = updater::Md5Hex("same");
  t.Folder.Write("same.txt", "same");
  // new.txt is absent on disk and gets queued, same.txt already has the listed digest, and f3 is
  // empty. NEW.TXT|AA under B repeats the first entry in other letter case and is dropped.
  t.Folder.Write("current.ini", "[Prg]\nA=2023\nB=2023\n[Versions]\nA=1.0\nB=2.0\n[A]\nf1=new.txt|aa\nf2=same.txt|" +
                                    md5 + "\nf3=\n[B]\nx=NEW.TXT|AA\ny=b.txt|bb\n");
  TUpdater u(t.Rt);
  CollectUpdates(t.Rt, u);
  EXPECT_EQ(u.PrgList, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(u.Files.size(), 2u);
  EXPECT_EQ(u.Files[0]->Name, "new.txt");
  EXPECT_EQ(u.Files[1]->Name, "b.txt");
  // Only the line of the program the server no longer lists disappears; the blank line and the
  // foreign section stay.
  EXPECT_EQ(t.IniText(), "[Prg]\nA=2023\nB=2023\n\n[Other]\nk=v\n");
}

}  // namespace
