// The real novalift.lx in a temporary program folder against the loopback update server.
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/LockHolder.hpp"
#include "updater/codec/Md5.hpp"
#include "updater/novalift/tests/UpdateCatalog.hpp"
#include "updater/novalift/tests/UpdateServer.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using novalift_test::FileOptions;
using novalift_test::UpdateCatalog;
using novalift_test::UpdateServer;
using updater::testsupport::ProcessResult;
using updater::testsupport::ProgramFolder;
namespace fs = std::filesystem;

namespace {

const int64_t kT = 1735787045;  // 2-1-25 03:04:05 UTC

// Only the time is set; every other option keeps its FileOptions default, so the catalog digest
// comes from the file's real contents.
FileOptions At(int64_t time) {
  FileOptions o;
  o.time = time;
  return o;
}

// Starts the copied binary as a child process inside the temporary folder and returns its exit
// status, output and elapsed time. With a server, SSL_CERT_FILE names that server's CA file so
// HTTPS can succeed; a null s leaves the variable without a value, for runs that end before any
// request. The default zone UTC0 has no offset, so time shifts appear only in tests that pass
// their own tz.
ProcessResult RunNovalift(const ProgramFolder& folder, std::vector<std::string> words, const UpdateServer* s,
                          const std::string& tz = "UTC0") {
  updater::testsupport::ProcessOptions o;
  o.argv = {(folder / "novalift.lx").string()};
  o.argv.insert(o.argv.end(), words.begin(), words.end());
  o.cwd = folder.Path();
  o.setEnv["TZ"] = tz;
  // The explicit optional on the first branch gives both arms one type; a plain string and nullopt
  // have no common type.
  o.setEnv["SSL_CERT_FILE"] = s ? std::optional<std::string>(s->CaFile) : std::nullopt;
  o.timeout = std::chrono::seconds(90);
  return updater::testsupport::RunProcess(o);
}

TEST(Program, PassOverHttpsInstallsRecordsAndEchoesTheLog) {
  UpdateServer s;
  UpdateCatalog cat;
  updater::testsupport::UpArchive up;
  up.File("Docs/A.TXT", "member");
  updater::testsupport::TarArchive tar;
  tar.File("bin/tool.sh", "#!/bin/sh\n", 0750, kT).Symlink("bin/tool", "tool.sh");
  cat.Program("Quayhand", "2023", "1.2", "quayhand.lx")
      .File("quayhand.lx", "main v2", At(kT))
      .File("Neue Datei.txt", "neu", At(kT))
      .File(
          "docs.up",
          [&] {
            fixtures::TempDir d;
            up.Write(d / "x.up");
            return d.read("x.up");
          }(),
          At(kT))
      .File("tools.tar.bz2", updater::testsupport::Bzip2(tar.TarBytes()), At(kT))
      .File("delete", "old/\n", At(kT));
  cat.Serve(s.Server);
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  const std::string ini = "[Config]\nBaseURL=" + s.Base("localhost") + "\nNoClientRun=1\n\n[Prg]\nQuayhand=2023\n";
  folder.WriteIni(ini);
  folder.Write("old/stale.txt", "x");
  auto r = RunNovalift(folder, {"log", "auto"}, &s, "XYZ-2");
  ASSERT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(folder.Read("quayhand.lx"), "main v2");
  EXPECT_EQ(folder.MTime("quayhand.lx"), kT - 7200);
  EXPECT_EQ(folder.Read("Neue Datei.txt"), "neu");
  EXPECT_EQ(folder.Read("docs/a.txt"), "member");
  EXPECT_EQ(folder.Mode("bin/tool.sh"), 0750u);
  EXPECT_EQ(folder.MTime("bin/tool.sh"), kT - 7200);
  EXPECT_EQ(fs::read_symlink(folder / "bin/tool"), "tool.sh");
  EXPECT_EQ(folder.Mode("tools.tar.bz2"), 0644u);
  EXPECT_FALSE(folder.Exists("old"));
  EXPECT_EQ(folder.Read("Novalift.ini"),
            ini + "\n[Versions]\nQuayhand=1.2\n\n[Status]\nLastUpdate=" +
                folder.Read("Novalift.ini").substr(folder.Read("Novalift.ini").size() - 11));
  auto messages = folder.LogMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Suche nach Programmaktualisierungen: Vorab=0, Default");
  EXPECT_EQ(messages.back(), "Update abgeschlossen");
  std::string echoed;
  for (const auto& m : messages) echoed += m + "\n";
  EXPECT_EQ(r.out, echoed);
  auto reqs = s.Server.requests();
  ASSERT_EQ(reqs.size(), 6u);
  EXPECT_EQ(reqs[0].sni, "localhost");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Novalift (2025/06/25): Default");
  EXPECT_EQ(reqs[2].target, cat.FileTarget("Neue Datei.txt"));
}

// Both ways of not getting the settings file must end alike. The run may neither create a log nor
// change the locked file, and no server is needed because it stops before any download.
TEST(Program, SettingsFileLockedOrMissingEndsWith217AtOnce) {
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  auto missing = RunNovalift(folder, {"force"}, nullptr);
  EXPECT_TRUE(missing.Exited(217));
  EXPECT_NE(missing.err.find("Novalift: Laufzeitfehler 217: "), std::string::npos) << missing.err;
  folder.WriteIni("[Config]\nBaseURL=https://127.0.0.1:1/upd/\n");
  fixtures::LockHolder other(folder / "Novalift.ini");
  auto locked = RunNovalift(folder, {"force"}, nullptr);
  EXPECT_TRUE(locked.Exited(217));
  EXPECT_LT(locked.elapsed, std::chrono::seconds(20));  // sanity only: it does not wait for the lock
  EXPECT_FALSE(folder.Exists("Novalift.log"));
  EXPECT_EQ(folder.Read("Novalift.ini"), "[Config]\nBaseURL=https://127.0.0.1:1/upd/\n");
}

TEST(Program, ALogThatCannotBeWrittenEndsWith217) {
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  folder.WriteIni("[Config]\nBaseURL=https://127.0.0.1:1/upd/\n");
  // A folder under the log's name makes opening it for writing fail whatever rights the test user
  // has, which permission bits would not do for root.
  fs::create_directory(folder / "Novalift.log");
  auto r = RunNovalift(folder, {}, nullptr);
  EXPECT_TRUE(r.Exited(217));
  EXPECT_NE(r.err.find("Novalift: Laufzeitfehler 217: "), std::string::npos) << r.err;
}

// In contrast to the 217 cases, the settings and the log are available here, so the failure can be
// logged and the process still ends with 0.
TEST(Program, ErrorsOfTheRunEndInTheTrapAndTheExitStatusStaysZero) {
  UpdateServer s;
  // The catalog is written by hand because "abc" stands where RenderIni would put a numeric time.
  s.Server.route("/upd/current", fixtures::HttpAnswer::ok(updater::testsupport::Bzip2(
                                     "[Prg]\nQ=1\n[Versions]\nQ=1\n[Q]\nf=a.txt|d\n[FileInfo]\na.txt|d=abc|1\n")));
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  folder.WriteIni("[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nQ=1\n");
  auto r = RunNovalift(folder, {}, &s);
  EXPECT_TRUE(r.Exited(0)) << r.err;
  auto m = folder.LogMessages();
  ASSERT_EQ(m.size(), 3u);
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(m[1].rfind("Fehler beim Update: ", 0), 0u) << m[1];
  EXPECT_EQ(m[2].rfind("Stacktrace:\n  $", 0), 0u) << m[2];
  EXPECT_EQ(r.out, "");  // no "log" word, no echo
}

TEST(Program, TheZoneOffsetTakenAtStartHoldsForDatesInTheOtherDstHalf) {
  // Without the zone data the C library would fall back to UTC, and an offset of zero could not
  // show which half of the year was used.
  if (!fs::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no tzdata";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  // Seconds east of UTC, 3600 or 7200 depending on the day the test runs. In January both files
  // are shifted by 3600, so s.txt gets 1751436245 although Berlin is 7200 ahead in July.
  const int64_t offsetNow = local.tm_gmtoff;
  // One time in winter and one in summer: both are shifted by the offset in force now.
  const int64_t winter = 1735787045, summer = 1751439845;  // 2-1-25 and 2-7-25, 03:04:05 UTC
  UpdateServer s;
  UpdateCatalog cat;
  cat.Program("Quayhand", "2023", "1.2").File("w.txt", "w", At(winter)).File("s.txt", "s", At(summer));
  cat.Serve(s.Server);
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  folder.WriteIni("[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nQuayhand=2023\n");
  auto r = RunNovalift(folder, {}, &s, "Europe/Berlin");
  ASSERT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(folder.MTime("w.txt"), winter - offsetNow);
  EXPECT_EQ(folder.MTime("s.txt"), summer - offsetNow);
}

// The server offers release 2024 while 2023 is installed. The single request is the catalog
// itself: a deferred release must not cause any file download, and the notice date goes into the
// settings.
TEST(Program, PendingMainUpdateInstallsNothing) {
  UpdateServer s;
  UpdateCatalog cat;
  cat.Program("Quayhand", "2024", "2.0", "quayhand.lx").File("a.txt", "A", At(kT));
  cat.Serve(s.Server);
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  folder.WriteIni("[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nQuayhand=2023\n");
  auto r = RunNovalift(folder, {}, &s);
  ASSERT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(folder.LogMessages().back(), "Installation des Haupt-Updates wird zurückgestellt");
  EXPECT_EQ(s.Server.requests().size(), 1u);
  EXPECT_FALSE(folder.Exists("a.txt"));
  EXPECT_NE(folder.Read("Novalift.ini").find("[Status]\nLastHaupt="), std::string::npos);
}

// One bad file holds back the whole set. Three downloads fail in different ways, and even the good
// ok.txt must not replace its installed version, since a mix of old and new files could result.
TEST(Program, BadBodiesLoseNothing) {
  UpdateServer s;
  UpdateCatalog cat;
  std::string big(50000, 'x');
  // Every third byte becomes a letter from a to w (index 0 gives a, 3 gives d, 24 gives b), so the
  // body is not one long run of the same byte.
  for (size_t i = 0; i < big.size(); i += 3) big[i] = char('a' + i % 23);
  FileOptions truncated = At(kT), corrupt = At(kT), wrong = At(kT);
  std::string packed = updater::testsupport::Bzip2(big);
  truncated.served = packed.substr(0, packed.size() / 2);
  // One flipped bit in the middle breaks the bzip2 stream, whose blocks carry checksums. The wrong
  // file below unpacks without error, and only its digest, computed from big, exposes it.
  corrupt.served = packed;
  (*corrupt.served)[packed.size() / 2] ^= 0x20;
  wrong.served = updater::testsupport::Bzip2("something else");
  cat.Program("Quayhand", "2023", "1.2")
      .File("t.txt", big, truncated)
      .File("c.txt", big, corrupt)
      .File("w.txt", big, wrong)
      .File("ok.txt", "fine", At(kT));
  cat.Serve(s.Server);
  // Comes after Serve, which also registers this target.
  s.Server.route(cat.FileTarget("t.txt"), fixtures::HttpAnswer::truncated(packed, packed.size() / 2));
  ProgramFolder folder;
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  const std::string ini = "[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nQuayhand=2023\n";
  folder.WriteIni(ini);
  for (const char* f : {"t.txt", "c.txt", "w.txt", "ok.txt"}) {
    folder.Write(f, "installed");
    // A time of 1000 is far older than kT, so each installed file counts as out of date and is
    // fetched.
    folder.SetMTime(f, 1000);
  }
  auto r = RunNovalift(folder, {}, &s);
  ASSERT_TRUE(r.Exited(0)) << r.err;
  for (const char* f : {"t.txt", "c.txt", "w.txt", "ok.txt"}) EXPECT_EQ(folder.Read(f), "installed") << f;
  EXPECT_EQ(folder.Read("ok.txt.tmp"), "fine");  // verified, waiting for the next run
  std::string log = folder.LogText();
  std::string d = folder.Dir();
  EXPECT_NE(log.find("Die Update-Datei \"" + d + "t.txt.tmp\" konnte nicht dekomprimiert werden."), std::string::npos);
  EXPECT_NE(log.find("Die Update-Datei \"" + d + "c.txt.tmp\" konnte nicht dekomprimiert werden."), std::string::npos);
  EXPECT_NE(log.find("Die Update-Datei \"" + d + "w.txt.tmp\" konnte nicht verifiziert werden."), std::string::npos);
  EXPECT_EQ(log.find("Update abgeschlossen"), std::string::npos);
  // Neither a version nor a LastUpdate date may be recorded, or the failed set would look
  // finished.
  EXPECT_EQ(folder.Read("Novalift.ini"), ini);
}

}  // namespace
