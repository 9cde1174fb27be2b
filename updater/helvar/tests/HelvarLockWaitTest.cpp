// The real helvar.lx against a target that another process holds locked. These tests wait on
// purpose (one-second lock rounds).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "testing/LockHolder.hpp"
#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using namespace updater::testsupport;
using namespace std::chrono_literals;

namespace {

ProcessResult RunHelvarIn(const ProgramFolder& dir) {
  ProcessOptions o;
  o.argv = {(dir / "helvar.lx").string()};
  o.cwd = dir.Path();
  // The twenty one-second rounds have to fit in here with room to spare, because the second test
  // sits through all of them.
  o.timeout = 90s;
  return RunProcess(o);
}

void Prepare(ProgramFolder& dir) {
  dir.CopyBinary(ProgramDir() / "helvar.lx", "helvar.lx");
  dir.Write("app.lx", "old app");
  dir.Write("app.lx.tmp", "new app");
  dir.Write("data.txt", "old data");
  dir.Write("data.txt.tmp", "new data");
  // The "#" line names app.lx too, but only the plain lines lead to replacements: the expected log
  // shows data.txt first and app.lx second, in list order.
  dir.Write("Novalift.lst", "#" + dir.Dir() + "app.lx\n" + dir.Dir() + "data.txt\n" + dir.Dir() + "app.lx\n");
}

TEST(HelvarLockWait, WaitsForAReleasedLockThenFinishes) {
  ProgramFolder dir;
  Prepare(dir);
  fixtures::LockHolder hold(dir / "app.lx");
  // RunHelvarIn blocks until the child has ended, so the lock must be released from a second
  // thread. It is joined before hold goes out of scope, as the lambda refers to it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(3s);
    hold.release();
  });
  ProcessResult r = RunHelvarIn(dir);
  releaser.join();
  EXPECT_TRUE(r.Exited(0));
  // The bound is a second below the 3s hold, since the thread's sleep may begin before the child
  // is started.
  EXPECT_GE(r.elapsed, 2s);  // it did wait for the holder
  EXPECT_EQ(dir.Read("app.lx"), "new app");
  EXPECT_EQ(dir.Read("data.txt"), "new data");
  EXPECT_FALSE(dir.Exists("Novalift.lst"));
  EXPECT_EQ(dir.LogMessages(), (std::vector<std::string>{"(Helvar) Datei aktualisiert: " + dir.Dir() + "data.txt",
                                                         "(Helvar) Datei aktualisiert: " + dir.Dir() + "app.lx"}));
}

TEST(HelvarLockWait, GivesUpAfterTwentyRoundsAndKeepsEverything) {
  ProgramFolder dir;
  Prepare(dir);
  fixtures::LockHolder hold(dir / "app.lx");
  ProcessResult r = RunHelvarIn(dir);
  EXPECT_TRUE(r.Exited(0));
  // Twenty pauses of one second give about 20s; the bound leaves one second of slack.
  EXPECT_GE(r.elapsed, 19s);
  EXPECT_EQ(dir.Read("app.lx"), "old app");
  EXPECT_EQ(dir.Read("data.txt"), "old data");  // nothing is replaced while one target is busy
  EXPECT_TRUE(dir.Exists("app.lx.tmp"));
  EXPECT_TRUE(dir.Exists("data.txt.tmp"));
  EXPECT_TRUE(dir.Exists("Novalift.lst"));
  // All the failed rounds together leave one entry, and it names only the target that was held.
  EXPECT_EQ(dir.LogMessages(), (std::vector<std::string>{"(Helvar) Sperrfehler:\r\n\"" + dir.Dir() +
                                                         "app.lx\". (Resource temporarily unavailable)"}));
}

}  // namespace
