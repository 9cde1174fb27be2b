#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "testing/LockHolder.hpp"
#include "updater/helvar/ReplaceListedFiles.hpp"
#include "updater/testsupport/ProgramFolder.hpp"

using namespace updater;
using namespace updater::helvar;
using updater::testsupport::ProgramFolder;
namespace fs = std::filesystem;

namespace {

// The environment points back into the fixture: env_ holds the address of clock_, and the sleep
// function captures this. Both therefore have to live as long as env_ is in use.
class HelvarTest : public ::testing::Test {
 protected:
  // The log test expects this second as "8-3-26 07:05:09", with no leading zeros in day and month
  // but with them in the time.
  HelvarTest() : clock_(1772953509, 0) {  // 8-3-26 07:05:09 UTC
    env_.workDir = dir_.Path();
    env_.clock = &clock_;
    env_.sleep = [this](std::chrono::milliseconds d) {
      // Recorded before the hook runs, so onSleep_ receives a count that starts at 1: it gets 3
      // during the third pause.
      sleeps_.push_back(d);
      if (onSleep_) onSleep_(sleeps_.size());
    };
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // Writes a target and its side file; the side file gets a distinct modification time.
  void Pair(const std::string& name, const std::string& old, const std::string& fresh, int64_t tmpTime = 1600000000) {
    // An empty old text means that no target is written at all, not that an empty one is. Tests
    // use this for missing targets and for names already taken by a fifo or a link.
    if (!old.empty()) dir_.Write(name, old);
    dir_.Write(name + ".tmp", fresh);
    // Has to follow the write, which would set the modification time to the present again.
    dir_.SetMTime(name + ".tmp", tmpTime);
  }
  void Run() { RunHelvar(env_); }

  ProgramFolder dir_;
  FixedClock clock_;
  Env env_;
  std::vector<std::chrono::milliseconds> sleeps_;
  // Left empty by most tests; a test sets it to change the folder or a lock in the middle of a
  // run.
  std::function<void(size_t)> onSleep_;
};

TEST_F(HelvarTest, ReplacesEveryCandidateOfAMixedList) {
  Pair("a.txt", "old a", "new a", 1600000001);
  fs::permissions(dir_ / "a.txt", static_cast<fs::perms>(0600));
  Pair("b.txt", "old b", "new b", 1600000002);
  Pair("rel/c.txt", "", "new c", 1600000003);  // target missing: created, then filled
  dir_.Write("zero.txt", "keep");
  dir_.Write("zero.txt.tmp", "");  // empty side file: not a candidate
  dir_.Write("none.txt", "keep too");
  dir_.Write("main.lx", "exe");
  dir_.Write("main.lx.tmp", "never copied: # lines are skipped");
  const ino_t sideInode = dir_.Inode("a.txt.tmp");
  dir_.Write("Novalift.lst", "#" + P("main.lx") + "\n" + P("a.txt") + "\n" + "   " + P("b.txt") + " \t\r\n" +
                                 "\n   \n" + "rel/c.txt\n" + P("a.txt") + "\n" + P("zero.txt") + "\n" + P("none.txt") +
                                 "\n@" + P("a.txt") + "\n@" + P("reg.dll"));
  Run();

  EXPECT_EQ(dir_.Read("a.txt"), "new a");
  EXPECT_EQ(dir_.Mode("a.txt"), 0600u);  // the target's mode, not the side file's
  EXPECT_EQ(dir_.MTime("a.txt"), 1600000001);
  EXPECT_EQ(dir_.Inode("a.txt"), sideInode);  // renamed into place, not copied
  EXPECT_EQ(dir_.Read("b.txt"), "new b");
  EXPECT_EQ(dir_.MTime("b.txt"), 1600000002);
  EXPECT_EQ(dir_.Read("rel/c.txt"), "new c");
  EXPECT_EQ(dir_.MTime("rel/c.txt"), 1600000003);
  for (const char* gone : {"a.txt.tmp", "b.txt.tmp", "rel/c.txt.tmp", "Novalift.lst"})
    EXPECT_FALSE(dir_.Exists(gone)) << gone;
  EXPECT_EQ(dir_.Read("zero.txt"), "keep");
  EXPECT_TRUE(dir_.Exists("zero.txt.tmp"));
  EXPECT_EQ(dir_.Read("none.txt"), "keep too");
  EXPECT_EQ(dir_.Read("main.lx"), "exe");
  EXPECT_FALSE(dir_.Exists("reg.dll"));
  EXPECT_TRUE(sleeps_.empty());

  const std::string log = dir_.LogText();
  EXPECT_EQ(log, "8-3-26 07:05:09: (Helvar) Datei aktualisiert: " + P("a.txt") + "\n" +
                     "8-3-26 07:05:09: (Helvar) Datei aktualisiert: " + P("b.txt") + "\n" +
                     "8-3-26 07:05:09: (Helvar) Datei aktualisiert: rel/c.txt\n");
}

TEST_F(HelvarTest, ListsWithoutCandidatesAreDeletedSilently) {
  dir_.Write("z", "");
  dir_.Write("z.tmp", "");
  // In turn: an empty list, only "#" and "@" lines, only blank lines, a name whose side file is
  // empty, and a name with neither target nor side file.
  const std::string lists[] = {"", "#" + P("main.lx") + "\n@" + P("x.dll") + "\n", "\n  \n\t\r\n", P("z") + "\n",
                               P("missing") + "\n"};
  for (const auto& list : lists) {
    dir_.Write("Novalift.lst", list);
    Run();
    EXPECT_FALSE(dir_.Exists("Novalift.lst")) << list;
  }
  EXPECT_FALSE(dir_.Exists("Novalift.log"));
  // A name without a side file must not get as far as the lock phase, which creates missing
  // targets.
  EXPECT_FALSE(dir_.Exists("missing"));
  EXPECT_TRUE(sleeps_.empty());
  // No list at all: nothing happens.
  Run();
  // The log is still absent after a run without a list, so that case is silent too.
  EXPECT_FALSE(dir_.Exists("Novalift.log"));
}

TEST_F(HelvarTest, LockHeldForGoodReplacesNothing) {
  Pair("a.txt", "old a", "new a");
  Pair("b.txt", "old b", "new b");
  Pair("fresh.txt", "", "new fresh");
  dir_.Write("Novalift.lst", P("a.txt") + "\n" + P("fresh.txt") + "\n" + P("b.txt") + "\n");
  fixtures::LockHolder holdA(dir_ / "a.txt"), holdB(dir_ / "b.txt");
  Run();

  ASSERT_EQ(sleeps_.size(), 20u);  // one pause after each failed round, also the last
  for (auto d : sleeps_) EXPECT_EQ(d, std::chrono::milliseconds(1000));
  const auto log = dir_.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "(Helvar) Sperrfehler:\r\n\"" + P("a.txt") +
                                "\". (Resource temporarily unavailable)\r\n\"" + P("b.txt") +
                                "\". (Resource temporarily unavailable)");
  EXPECT_EQ(dir_.Read("a.txt"), "old a");
  EXPECT_EQ(dir_.Read("b.txt"), "old b");
  for (const char* kept : {"a.txt.tmp", "b.txt.tmp", "fresh.txt.tmp", "Novalift.lst"})
    EXPECT_TRUE(dir_.Exists(kept)) << kept;
  EXPECT_EQ(dir_.Read("fresh.txt"), "");  // created in the lock phase and left behind
}

TEST_F(HelvarTest, LockReleasedDuringThePausesThenReplaced) {
  Pair("a.txt", "old a", "new a");
  Pair("b.txt", "old b", "new b");
  dir_.Write("Novalift.lst", P("a.txt") + "\n" + P("b.txt") + "\n");
  fixtures::LockHolder hold(dir_ / "b.txt");
  onSleep_ = [&](size_t n) {
    // Releasing in the third pause lets rounds one to three fail and round four succeed, which
    // makes exactly three recorded pauses.
    if (n == 3) hold.release();
  };
  Run();
  EXPECT_EQ(sleeps_.size(), 3u);  // success in the fourth round
  EXPECT_EQ(dir_.Read("a.txt"), "new a");
  EXPECT_EQ(dir_.Read("b.txt"), "new b");
  EXPECT_FALSE(dir_.Exists("Novalift.lst"));
  EXPECT_EQ(dir_.LogMessages(), (std::vector<std::string>{"(Helvar) Datei aktualisiert: " + P("a.txt"),
                                                          "(Helvar) Datei aktualisiert: " + P("b.txt")}));
}

TEST_F(HelvarTest, FailedReplacementKeepsTargetSideFileAndList) {
  Pair("a.txt", "old a", "new a");
  fs::create_directories(dir_ / "d.txt" / "inner");  // a folder in the way of the rename
  dir_.Write("d.txt.tmp", "new d");
  Pair("c.txt", "old c", "new c");
  dir_.Write("Novalift.lst", P("a.txt") + "\n" + P("d.txt") + "\n" + P("c.txt") + "\n");
  Run();
  EXPECT_EQ(dir_.Read("a.txt"), "new a");
  EXPECT_EQ(dir_.Read("c.txt"), "new c");  // the others are still replaced
  EXPECT_TRUE(fs::is_directory(dir_ / "d.txt"));
  EXPECT_EQ(dir_.Read("d.txt.tmp"), "new d");
  EXPECT_TRUE(dir_.Exists("Novalift.lst"));
  EXPECT_EQ(dir_.LogMessages(), (std::vector<std::string>{
                                    "(Helvar) Datei aktualisiert: " + P("a.txt"),
                                    "(Helvar) Fehler beim Speichern der Datei \"" + P("d.txt") + "\". (Is a directory)",
                                    "(Helvar) Datei aktualisiert: " + P("c.txt")}));
  // Next start, with the obstacle gone: only the remaining line is a candidate.
  fs::remove_all(dir_ / "d.txt");
  Run();
  EXPECT_EQ(dir_.Read("d.txt"), "new d");
  EXPECT_FALSE(dir_.Exists("Novalift.lst"));
}

TEST_F(HelvarTest, OddThingsAtTheNamesNeitherBlockNorLeaveTheFolder) {
  ProgramFolder outside;
  // A fifo as target: opened without waiting for a writer, then replaced.
  ASSERT_EQ(mkfifo(P("fifo.txt").c_str(), 0644), 0);
  Pair("fifo.txt", "", "new fifo");
  // A link that points nowhere (outside): nothing is created where it points; the link is replaced.
  fs::create_symlink(outside / "planted", dir_ / "dangling.txt");
  Pair("dangling.txt", "", "new dangling", 1600000004);
  // Side files that are no regular file are not put in place, and are left as they were.
  Pair("d.txt", "old d", "unused");
  fs::remove(dir_ / "d.txt.tmp");
  fs::create_directories(dir_ / "d.txt.tmp");
  dir_.Write("d.txt.tmp/inner", "x");
  fs::permissions(dir_ / "d.txt.tmp", static_cast<fs::perms>(0700));
  fs::permissions(dir_ / "d.txt", static_cast<fs::perms>(0600));
  Pair("l.txt", "old l", "unused");
  fs::remove(dir_ / "l.txt.tmp");
  outside.Write("other", "not the new contents");
  fs::create_symlink(outside / "other", dir_ / "l.txt.tmp");
  dir_.Write("Novalift.lst", "fifo.txt\ndangling.txt\nd.txt\nl.txt\n");
  Run();

  EXPECT_EQ(dir_.Read("fifo.txt"), "new fifo");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "dangling.txt")));
  EXPECT_EQ(dir_.Read("dangling.txt"), "new dangling");
  EXPECT_EQ(dir_.MTime("dangling.txt"), 1600000004);
  EXPECT_FALSE(outside.Exists("planted"));
  EXPECT_EQ(dir_.Read("d.txt"), "old d");
  EXPECT_EQ(dir_.Mode("d.txt.tmp"), 0700u);
  EXPECT_EQ(dir_.Read("l.txt"), "old l");
  EXPECT_TRUE(fs::is_symlink(dir_ / "l.txt.tmp"));
  EXPECT_TRUE(dir_.Exists("Novalift.lst"));
  EXPECT_EQ(dir_.LogMessages(),
            (std::vector<std::string>{
                "(Helvar) Datei aktualisiert: fifo.txt", "(Helvar) Datei aktualisiert: dangling.txt",
                "(Helvar) Fehler beim Speichern der Datei \"d.txt\". (Is a directory)",
                "(Helvar) Fehler beim Speichern der Datei \"l.txt\". (Too many levels of symbolic links)"}));
}

TEST_F(HelvarTest, UnreadableListAndUnwritableLog) {
  fs::create_directories(dir_ / "Novalift.lst");  // exists, cannot be read as a file
  Run();
  // The read error of the list is logged once, and the run ends without an exception.
  EXPECT_EQ(dir_.LogMessages(), (std::vector<std::string>{"(Helvar) Fehler: Is a directory"}));
  fs::remove_all(dir_ / "Novalift.lst");
  // The log file from the first half must go, so that a directory can block its name.
  fs::remove(dir_ / "Novalift.log");

  // The log cannot be written: the entries are lost, the work is done all the same.
  fs::create_directories(dir_ / "Novalift.log");
  Pair("a.txt", "old a", "new a");
  dir_.Write("Novalift.lst", P("a.txt") + "\n");
  // Confirms that the obstacle works: a failed log write is reported by the return value, which
  // the run below does not let stop it.
  EXPECT_FALSE(WriteLogLine(env_, "x"));
  Run();
  EXPECT_EQ(dir_.Read("a.txt"), "new a");
  EXPECT_FALSE(dir_.Exists("Novalift.lst"));
}

}  // namespace
