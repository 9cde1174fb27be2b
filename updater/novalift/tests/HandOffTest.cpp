// The hand-off road with real waits: a busy main executable, Novalift.lst, and Helvar
// finishing the job in the same pass.
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/LockHolder.hpp"
#include "updater/novalift/tests/UpdateCatalog.hpp"
#include "updater/novalift/tests/UpdateServer.hpp"
#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using novalift_test::FileOptions;
using novalift_test::UpdateCatalog;
using novalift_test::UpdateServer;
using updater::testsupport::ProgramFolder;

namespace {

// Runs the real updater and Helvar executables in a temporary program folder against a local HTTPS
// server. One main executable is locked, so the updater cannot finish by itself and leaves the
// downloaded files to Helvar. The catalog must be served and the folder filled before the process
// starts; the results are then read from the log and the files. This time is given to the offered
// files and lies far after the 1000 set on the installed ones.
const int64_t kT = 1735787045;

TEST(HandOff, BusyMainExecutableIsHandedToHelvarWhichReplacesTheFiles) {
  UpdateServer s;
  UpdateCatalog cat;
  FileOptions at;
  at.time = kT;
  FileOptions reg = at;
  reg.registered = true;
  cat.Program("Quayhand", "2023", "1.2", "quayhand.lx")
      .File("a.txt", "A v2", at)
      .File("lib/b.so", "B v2", reg)
      .File("novalift.lx", "updater v2", at);
  cat.Serve(s.Server);
  ProgramFolder folder;
  // The binaries are copied so that they work on this folder and not on the build output.
  folder.CopyBinary(updater::testsupport::ProgramDir() / "novalift.lx", "novalift.lx");
  folder.SetMTime("novalift.lx", 1000);
  folder.CopyBinary(updater::testsupport::ProgramDir() / "helvar.lx", "helvar.lx");
  folder.Write("novalift.lx.neu", "updater v1.5");  // a new updater already waits: the tool is started
  folder.Write("quayhand.lx", "running");
  folder.Write("a.txt", "A v1");
  folder.SetMTime("a.txt", 1000);
  const std::string ini = "[Config]\nBaseURL=" + s.Base() + "\n[Prg]\nQuayhand=2023\n";
  folder.WriteIni(ini);
  // The running program holds its own executable locked, also while its digest is taken.
  fixtures::LockHolder running(folder / "quayhand.lx");

  updater::testsupport::ProcessOptions o;
  o.argv = {(folder / "novalift.lx").string()};
  o.cwd = folder.Path();
  // A fixed zone keeps the offset at 0, so file times do not depend on the machine.
  o.setEnv["TZ"] = "UTC0";
  // The server's certificate comes from a test authority, which the client has to be told about.
  o.setEnv["SSL_CERT_FILE"] = s.CaFile;
  o.timeout = std::chrono::seconds(90);
  auto r = updater::testsupport::RunProcess(o);
  ASSERT_TRUE(r.Exited(0)) << r.err;

  std::string d = folder.Dir();
  auto m = folder.LogMessages();
  auto has = [&](const std::string& s) { return std::find(m.begin(), m.end(), s) != m.end(); };
  EXPECT_TRUE(has("Kann Datei " + d + "quayhand.lx nicht sperren - läuft das Programm noch?"));
  // With one file still locked the pass must not report completion.
  EXPECT_FALSE(has("Update abgeschlossen"));
  EXPECT_TRUE(has("(Helvar) Datei aktualisiert: " + d + "a.txt"));
  EXPECT_TRUE(has("(Helvar) Datei aktualisiert: " + d + "lib/b.so"));
  // The new updater replaces the waiting v1.5 file under its .neu name, not novalift.lx.
  EXPECT_TRUE(has("(Helvar) Datei aktualisiert: " + d + "novalift.lx.neu"));
  EXPECT_EQ(folder.Read("a.txt"), "A v2");
  EXPECT_EQ(folder.Read("lib/b.so"), "B v2");
  EXPECT_EQ(folder.Read("novalift.lx.neu"), "updater v2");
  EXPECT_EQ(folder.Read("quayhand.lx"), "running");
  EXPECT_FALSE(folder.Exists("a.txt.tmp"));
  // The list is gone once Helvar has worked through it, so a later start does not repeat the job.
  EXPECT_FALSE(folder.Exists("Novalift.lst"));
  EXPECT_EQ(folder.Read("Novalift.ini"), ini);  // nothing recorded
}

}  // namespace
