// Whole update runs against the loopback update server.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/LockHolder.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/codec/ZipReader.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/tests/TestRuntime.hpp"
#include "updater/novalift/tests/UpdateCatalog.hpp"
#include "updater/novalift/tests/UpdateServer.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"

using namespace UpdateRoutinen;
using novalift_test::FileOptions;
using novalift_test::TestRuntime;
using novalift_test::UpdateCatalog;
using novalift_test::UpdateServer;
namespace fs = std::filesystem;

namespace {

// A non-empty folder becomes a [FilePath] line in the catalog and decides where below the program
// folder the file lands.
FileOptions At(int64_t time, std::string folder = "") {
  FileOptions o;
  o.time = time;
  o.folder = std::move(folder);
  return o;
}

// Carries no time, so the catalog gets a [register] line for the file but no [FileInfo] line.
FileOptions Registered() {
  FileOptions o;
  o.registered = true;
  return o;
}

// Goes through a real file because the archive is written to a path; the bytes are read back
// before the temporary folder is removed.
std::string Zip(const updater::testsupport::UpArchive& up) {
  fixtures::TempDir d;
  up.Write(d / "x.up");
  return d.read("x.up");
}

std::string TarBz2(const updater::testsupport::TarArchive& tar) {
  return updater::testsupport::Bzip2(tar.TarBytes());
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

const int64_t kT = 1735787045;  // 2-1-25 03:04:05 UTC

TEST(Run, CompletePassInstallsFilesArchivesAndDeleteListThenRecords) {
  UpdateServer s;
  UpdateCatalog cat;
  updater::testsupport::UpArchive up;
  up.File("Docs/Readme.TXT", "readme v2", {2025, 3, 8, 7, 5, 10}).File("Docs/New.txt", "new member");
  updater::testsupport::TarArchive tar;
  tar.Dir("lib/").File("lib/x.so", "so", 0644, kT).Symlink("lib/x.so.1", "x.so");
  cat.Program("Quayhand", "2023", "1.2", "quayhand.lx")
      .File("quayhand.lx", "main v2", At(kT))
      .File("run.SH", "#!/bin/sh\n", At(kT))
      .File("tool.txt", "tool", At(kT, "bin"))
      .File("pack.up", Zip(up), At(kT))
      .File("extra.tar.bz2", TarBz2(tar), At(kT))
      .File("delete", "old.txt\n", At(kT));
  cat.Serve(s.Server);
  const std::string ini = "[Config]\nBaseURL=" + s.Base() + "\n\n[Prg]\nQuayhand=2023\n\n[Proxy]\nHost=\n";
  TestRuntime t(ini, novalift_test::kNow, 7200);
  t.Folder.Write("quayhand.lx", "main v1");
  t.Folder.SetMTime("quayhand.lx", 1000);
  t.Folder.Write("old.txt", "x");
  t.Folder.Write("docs/readme.txt", "readme v1");
  t.Folder.SetMTime("docs/readme.txt", 1000);

  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  ASSERT_TRUE(RunUpdate(t.Rt));

  EXPECT_EQ(t.Folder.Read("quayhand.lx"), "main v2");
  EXPECT_EQ(t.Folder.MTime("quayhand.lx"), kT - 7200);
  EXPECT_EQ(t.Folder.Mode("run.SH"), 0755u);
  EXPECT_EQ(t.Folder.Read("bin/tool.txt"), "tool");
  EXPECT_EQ(t.Folder.Read("docs/new.txt"), "new member");
  EXPECT_EQ(t.Folder.Read("lib/x.so"), "so");
  EXPECT_EQ(fs::read_symlink(t.Folder / "lib/x.so.1"), "x.so");
  EXPECT_FALSE(t.Folder.Exists("old.txt"));
  // A member of an archive installed in this run waits beside its file for the next run.
  EXPECT_EQ(t.Folder.Read("docs/readme.txt"), "readme v1");
  EXPECT_EQ(t.Folder.Read("docs/readme.txt.tmp"), "readme v2");
  EXPECT_EQ(t.IniText(), "[Config]\nBaseURL=" + s.Base() + "\n\n[Prg]\nQuayhand=2023\n\n[Proxy]\nHost=\n\n" +
                             "[Versions]\nQuayhand=1.2\n\n[Status]\nLastUpdate=08.03.2026\n");
  auto m = t.Messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "Update abgeschlossen");
  EXPECT_TRUE(Contains(m, "Aktualisiere Datei " + t.Dir() +
                              "quayhand.lx - Dateidatum: 1-1-70 02:16:40 -> 2-1-25 03:04:05 MD5: " +
                              updater::Md5Hex("main v1") + " -> " + updater::Md5Hex("main v2")));
  EXPECT_TRUE(Contains(m, "Aktualisiere Datei " + t.Dir() + "run.SH - Dateidatum:  -> 2-1-25 03:04:05 MD5:  -> " +
                              updater::Md5Hex("#!/bin/sh\n")));
  EXPECT_TRUE(Contains(m, "Lösche Datei " + t.Dir() + "old.txt"));

  // Next run: nothing is fetched; the waiting member is taken as present and installed.
  s.Server.clearRecords();
  t.Folder.Write("current.ini", "");
  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  ASSERT_TRUE(RunUpdate(t.Rt));
  EXPECT_EQ(s.Server.requests().size(), 1u);
  EXPECT_EQ(t.Folder.Read("docs/readme.txt"), "readme v2");
  EXPECT_FALSE(t.Folder.Exists("docs/readme.txt.tmp"));
  EXPECT_TRUE(Contains(t.Messages(), "Datei bereits vorhanden: " + t.Dir() + "docs/readme.txt.tmp"));
}

// The clock starts on 8 March. Six days later the deferral is logged in its short form; after
// eight days, on 16 March, the full notice returns and LastHaupt moves on. Each of these runs
// still returns true, since deferring is not a failure.
TEST(Run, PendingMainUpdateIsDeferredWithADatedNotice) {
  const int64_t day = 86400;
  TestRuntime t("[Prg]\nQuayhand=2016\n");
  t.Folder.Write("current.ini", "[Prg]\nQuayhand=2017\n[Versions]\nQuayhand=2.0\n[Quayhand]\nf=a.txt|x\n");
  ASSERT_TRUE(RunUpdate(t.Rt));
  EXPECT_EQ(t.Rt.Ini().ReadString("Status", "LastHaupt", ""), "8-3-26");
  t.Clock.Advance(6 * day);
  ASSERT_TRUE(RunUpdate(t.Rt));
  t.Clock.Advance(2 * day);
  ASSERT_TRUE(RunUpdate(t.Rt));
  EXPECT_EQ(t.Rt.Ini().ReadString("Status", "LastHaupt", ""), "16-3-26");
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Installation des Haupt-Updates wird zurückgestellt",
                                                    "Installation des Haupt-Updates zurückgestellt",
                                                    "Installation des Haupt-Updates wird zurückgestellt"}));
  EXPECT_FALSE(t.Folder.Exists("a.txt.tmp"));
  EXPECT_EQ(t.Rt.Ini().ReadString("Prg", "Quayhand", ""), "2016");

  // Both local releases are ahead of the catalog, 2017 against 2016 and 2018 against 2017, yet the
  // message appears once and not per program.
  TestRuntime newer("[Prg]\nA=2017\nQuayhand=2018\n");
  newer.Folder.Write("current.ini", "[Prg]\nA=2016\nQuayhand=2017\n[Versions]\nA=1\nQuayhand=2.0\n");
  ASSERT_TRUE(RunUpdate(newer.Rt));
  EXPECT_EQ(newer.Messages(), std::vector<std::string>{"Lokale Installation ist neuer."});

  TestRuntime none;
  EXPECT_FALSE(RunUpdate(none.Rt));
  EXPECT_EQ(none.Messages(), std::vector<std::string>{"Es sind noch keine Update-Informationen vorhanden"});
}

TEST(Run, BusyMainExecutableHandsTheFilesOver) {
  UpdateServer s;
  UpdateCatalog cat;
  cat.Program("A", "1", "1.0", "a.lx").File("a.txt", "A").File("helvar.lx", "tool v2", Registered());
  cat.Program("B", "1", "1.0", "bin/b.lx").File("b.txt", "B", Registered()).File("novalift.lx", "self v2", At(kT));
  cat.Program("C", "1", "1.0", "missing.lx").File("c.txt", "C");
  cat.Serve(s.Server);
  TestRuntime t("[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nA=1\nB=1\nC=1\n");
  t.Folder.Write("a.lx", "a");
  t.Folder.Write("bin/b.lx", "b");
  t.Folder.Write("novalift.lx", "self v1");
  t.Folder.SetMTime("novalift.lx", 1000);
  fixtures::LockHolder busy(t.Folder / "bin/b.lx");
  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  ASSERT_TRUE(RunUpdate(t.Rt));
  EXPECT_EQ(t.Sleeper.Calls, std::vector<int>(20, 1000));
  std::string d = t.Dir();
  EXPECT_EQ(t.Folder.Read("Novalift.lst"), "#" + d + "a.lx\n#" + d + "bin/b.lx\n" + d + "a.txt\n" + d + "b.txt\n" + d +
                                               "novalift.lx.neu\n" + d + "c.txt\n@" + d + "helvar.lx\n@" + d +
                                               "b.txt\n");
  EXPECT_EQ(t.Folder.Read("helvar.lx"), "tool v2");  // brought up to date before it runs
  EXPECT_EQ(t.Folder.Mode("helvar.lx"), 0755u);
  EXPECT_EQ(t.Folder.Read("a.txt.tmp"), "A");
  EXPECT_EQ(t.Folder.Read("novalift.lx.neu.tmp"), "self v2");
  EXPECT_EQ(t.Folder.Read("novalift.lx"), "self v1");
  EXPECT_FALSE(t.Folder.Exists("a.txt"));
  EXPECT_EQ(t.Messages().back(), "Kann Datei " + d + "bin/b.lx nicht sperren - läuft das Programm noch?");
  EXPECT_FALSE(t.Rt.Ini().SectionExists("Versions"));

  // Once the program has ended, the next run downloads nothing and installs everything.
  busy.release();
  s.Server.clearRecords();
  t.Sleeper.Calls.clear();
  ASSERT_TRUE(FetchUpdateInfo(t.Rt));
  ASSERT_TRUE(RunUpdate(t.Rt));
  EXPECT_EQ(s.Server.requests().size(), 1u);
  EXPECT_TRUE(t.Sleeper.Calls.empty());
  EXPECT_EQ(t.Folder.Read("a.txt"), "A");
  EXPECT_EQ(t.Folder.Read("novalift.lx.neu"), "self v2");
  EXPECT_EQ(t.Folder.Read("novalift.lx"), "self v1");
  EXPECT_EQ(t.Messages().back(), "Update abgeschlossen");
}

// Guards the order inside WriteHandOffList: the list has to be created before helvar.lx is
// replaced. Otherwise a failure would leave a new tool beside old program files and no list for it
// to work on.
TEST(Run, AHandOffListThatCannotBeCreatedInstallsNothingAheadOfIt) {
  TestRuntime t("[Prg]\n");
  t.Folder.Write("current.ini", "[Prg]\n");
  t.Folder.Write("Novalift.lst/blocker", "x");  // a folder where the list should go
  t.Folder.Write("helvar.lx", "tool v1");
  t.Folder.Write("helvar.lx.tmp", "tool v2");
  TUpdater u(t.Rt);
  auto f = TFileUpdate::CreateMember(t.Rt, u, "helvar.lx");
  u.Files.push_back(std::move(f));
  EXPECT_THROW(WriteHandOffList(t.Rt, u), std::exception);
  EXPECT_EQ(t.Folder.Read("helvar.lx"), "tool v1");
  EXPECT_EQ(t.Folder.Read("helvar.lx.tmp"), "tool v2");
}

TEST(Run, PackModeBuildsOneArchivePerProgramInTheTempFolder) {
  TestRuntime t("[Prg]\nQuayhand=2023\nEmpty=1\n");
  fixtures::TempDir tmp;
  t.Env["TEMP"] = "";
  t.Env["TMP"] = tmp.path().string();
  t.Rt.State.PackMode = true;
  updater::testsupport::UpArchive up;
  up.File("Inner/Doc.txt", "doc", {2024, 5, 6, 7, 8, 10}).Folder("Inner/").Symlink("l", "x");
  up.Write(t.Folder / "pack.up");
  t.Folder.Write("a.txt", "a");
  t.Folder.SetMTime("a.txt", kT);
  t.Folder.Write("bin/b.txt", "b");
  t.Folder.SetMTime("bin/b.txt", kT - 50);
  std::string upMd5 = updater::Md5Hex(t.Folder.Read("pack.up"));
  t.Folder.Write(
      "current.ini",
      "[Prg]\nQuayhand=2023\nEmpty=1\n[Versions]\nQuayhand=1.2\nEmpty=1\n[FilePath]\nb.txt=./bin\n[Quayhand]\n"
      "f1=a.txt|" +
          updater::Md5Hex("a") + "\nf2=b.txt|" + updater::Md5Hex("b") + "\nf4=pack.up|" + upMd5 + "\n[Empty]\n");
  fs::create_symlink(tmp / "victim", tmp / "Quayhand.zip");
  ASSERT_TRUE(RunUpdate(t.Rt)) << ::testing::PrintToString(t.Messages());
  std::string archive = tmp.path().string() + "/Quayhand.zip";
  EXPECT_FALSE(fs::exists(tmp / "victim"));
  ASSERT_TRUE(fs::is_regular_file(archive)) << ::testing::PrintToString(t.Messages());
  updater::ZipReader zip(archive);
  std::vector<std::string> names;
  for (const auto& e : zip.Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "bin/b.txt", "Inner/Doc.txt"}));
  EXPECT_EQ(zip.Entries()[0].time, (updater::CivilTime{2025, 1, 2, 3, 4, 4}));  // DOS times count in 2 s
  EXPECT_EQ(zip.Entries()[2].time, (updater::CivilTime{2024, 5, 6, 7, 8, 10}));
  EXPECT_EQ(updater::Md5Hex("doc"), zip.Md5(2));
  struct stat sb;
  ASSERT_EQ(::stat(archive.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mtim.tv_sec, kT);
  EXPECT_EQ(t.Messages(), (std::vector<std::string>{"Erstelle Updatearchiv " + archive,
                                                    "Erstelle Updatearchiv " + tmp.path().string() + "/Empty.zip",
                                                    "Update abgeschlossen"}));
  ASSERT_EQ(::stat((tmp.path().string() + "/Empty.zip").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mtim.tv_sec, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);  // no private folder left
  // Nothing needed an update: the releases are recorded all the same.
  EXPECT_EQ(t.IniText(),
            "[Prg]\nQuayhand=2023\nEmpty=1\n\n[Versions]\nQuayhand=1.2\nEmpty=1\n\n[Status]\nLastUpdate=08.03.2026\n");
  t.Env.clear();
  EXPECT_EQ(TempFolder(t.Rt), "/tmp/");
  t.Env["TMPDIR"] = "/var/tmp";
  EXPECT_EQ(TempFolder(t.Rt), "/var/tmp/");
}

}  // namespace
