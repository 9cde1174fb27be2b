// The real helvar.lx, run as a child process in a program folder.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using namespace updater::testsupport;
namespace fs = std::filesystem;

namespace {

ProcessResult RunHelvarIn(const ProgramFolder& dir, std::vector<std::string> prefix = {}) {
  ProcessOptions o;
  o.argv = std::move(prefix);
  o.argv.push_back((dir / "helvar.lx").string());
  o.cwd = dir.Path();
  o.setEnv["TZ"] = "UTC0";
  return RunProcess(o);
}

// A running copy of a real executable; killed when the object goes.
struct RunningProgram {
  pid_t pid = -1;
  explicit RunningProgram(const fs::path& exe) {
    std::string path = exe.string(), arg = "30";
    char* argv[] = {path.data(), arg.data(), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~RunningProgram() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(HelvarProgram, ReplacesARunningExecutableKeepingOwnerAndMode) {
  ProgramFolder dir;
  dir.CopyBinary(ProgramDir() / "helvar.lx", "helvar.lx");
  dir.CopyBinary("/bin/sleep", "prog.lx");
  ASSERT_EQ(chown((dir / "prog.lx").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "prog.lx").c_str(), 04750), 0);
  dir.Write("prog.lx.tmp", "#!/bin/sh\necho new\n", 0644);
  dir.SetMTime("prog.lx.tmp", 1700000000);
  dir.Write("Neue Datei.txt.tmp", "neu");
  // Relative lines: the tool works in its working directory.
  dir.Write("Novalift.lst", "#prog.lx\nprog.lx\nNeue Datei.txt\n");
  RunningProgram running(dir / "prog.lx");
  ASSERT_GT(running.pid, 0);
  usleep(100000);  // let it exec: an in-place write would now fail with ETXTBSY

  ProcessResult r = RunHelvarIn(dir);
  EXPECT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("prog.lx"), "#!/bin/sh\necho new\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "prog.lx").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(dir.Read("Neue Datei.txt"), "neu");
  EXPECT_FALSE(dir.Exists("prog.lx.tmp"));
  EXPECT_FALSE(dir.Exists("Novalift.lst"));
  const auto log = dir.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].message, "(Helvar) Datei aktualisiert: prog.lx");
  EXPECT_EQ(log[1].message, "(Helvar) Datei aktualisiert: Neue Datei.txt");
  EXPECT_FALSE(log[0].stamp.empty());
  // The program that was running keeps its old file.
  EXPECT_EQ(kill(running.pid, 0), 0);
}

TEST(HelvarProgram, NoListMeansNothingAndExitZero) {
  ProgramFolder dir;
  dir.CopyBinary(ProgramDir() / "helvar.lx", "helvar.lx");
  dir.Write("a.tmp", "x");
  ProcessResult r = RunHelvarIn(dir);
  EXPECT_TRUE(r.Exited(0));
  EXPECT_FALSE(dir.Exists("Novalift.log"));
  EXPECT_TRUE(dir.Exists("a.tmp"));
}

TEST(HelvarProgram, UnwritableFolderLosesNothing) {
  // Run as an unprivileged user: the folder of one target does not let it rename there.
  if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
  ProgramFolder dir;
  dir.CopyBinary(ProgramDir() / "helvar.lx", "helvar.lx");
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  fs::create_directories(dir / "ro");
  dir.Write("ro/locked.txt", "old");
  dir.Write("ro/locked.txt.tmp", "new");
  dir.Write("ok.txt", "old ok", 0666);
  dir.Write("ok.txt.tmp", "new ok", 0666);
  ASSERT_EQ(chown((dir / "ok.txt.tmp").c_str(), 65534, 65534), 0);
  dir.Write("Novalift.lst", "ro/locked.txt\nok.txt\n", 0666);
  ASSERT_EQ(chmod((dir / "ro").c_str(), 0755), 0);  // owned by root: nobody may not rename in it

  ProcessResult r = RunHelvarIn(dir, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_TRUE(r.Exited(0)) << r.err;
  EXPECT_EQ(dir.Read("ro/locked.txt"), "old");
  EXPECT_EQ(dir.Read("ro/locked.txt.tmp"), "new");
  EXPECT_EQ(dir.Read("ok.txt"), "new ok");
  EXPECT_TRUE(dir.Exists("Novalift.lst"));
  const auto msgs = dir.LogMessages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].rfind("(Helvar) Fehler beim Speichern der Datei \"ro/locked.txt\". (", 0), 0u) << msgs[0];
  EXPECT_EQ(msgs[1], "(Helvar) Datei aktualisiert: ok.txt");
}

}  // namespace
