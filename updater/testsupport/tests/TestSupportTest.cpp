#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "updater/testsupport/ProgramFolder.hpp"
#include "updater/testsupport/RunProcess.hpp"

using namespace updater::testsupport;
using namespace std::chrono_literals;

namespace {

TEST(SplitLog, EntriesStartAtTimeStampsOnly) {
  const std::string text =
      "8-3-26 07:05:09: first\n"
      "8-3-26: (Helvar) at midnight\n"
      "8-3-26 07:05:10: Die Update-Datei \"x\" konnte nicht dekomprimiert werden.\n\r"
      "Vermutlich ist ein Fehler beim Download aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung.\n"
      "8-3-26 07:05:11: Stacktrace:\n  $0000000000401000\n  $0000000000401010\n";
  const auto e = SplitLog(text);
  // Lines after an LF that begin with CR or blanks carry no stamp, so they join the entry above
  // and only four remain.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].stamp, "8-3-26 07:05:09");
  EXPECT_EQ(e[0].message, "first");
  // A stamp may be a date without a time.
  EXPECT_EQ(e[1].stamp, "8-3-26");
  EXPECT_EQ(e[1].message, "(Helvar) at midnight");
  EXPECT_EQ(e[2].message,
            "Die Update-Datei \"x\" konnte nicht dekomprimiert werden.\n\rVermutlich ist ein Fehler beim Download "
            "aufgetreten.\n\r\n\rBitte wiederholen Sie die Aktualisierung.");
  EXPECT_EQ(e[3].message, "Stacktrace:\n  $0000000000401000\n  $0000000000401010");
}

TEST(ProgramFolder, NameHoldsBlankAndQuoteAndIsRemoved) {
  std::filesystem::path kept;
  {
    ProgramFolder dir;
    // Copies the path, because Path() refers to a member that ends with the block.
    kept = dir.Path();
    EXPECT_NE(dir.Dir().find(' '), std::string::npos);
    EXPECT_NE(dir.Dir().find('\''), std::string::npos);
    EXPECT_EQ(dir.Dir().back(), '/');
    dir.Write("a/b.txt", "x", 0600);
    EXPECT_EQ(dir.Mode("a/b.txt"), 0600u);
    dir.SetMTime("a/b.txt", 1234567890);
    EXPECT_EQ(dir.MTime("a/b.txt"), 1234567890);
    // Without write permission on "a", b.txt could not be deleted, so this passes only if the
    // destructor restores the right first.
    std::filesystem::permissions(dir / "a", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));  // also with a read-only folder inside
}

TEST(RunProcess, OutputEnvironmentWorkingDirectoryAndTimeout) {
  ProgramFolder dir;
  ProcessOptions o;
  // ${HOME-unset} prints "unset" only for a variable that is absent, not for an empty one. cat
  // ends at end of file, so exit 3 is reached only once the runner has closed the input.
  o.argv = {"/bin/sh", "-c", "pwd; echo \"$FOO|${HOME-unset}\"; echo err >&2; cat; exit 3"};
  o.cwd = dir.Path();
  o.setEnv = {{"FOO", "bar baz"}, {"HOME", std::nullopt}};
  o.stdinData = "from stdin\n";
  ProcessResult r = RunProcess(o);
  EXPECT_TRUE(r.Exited(3));
  EXPECT_EQ(r.out, dir.Path().string() + "\nbar baz|unset\nfrom stdin\n");
  EXPECT_EQ(r.err, "err\n");

  // On time-out its own child is killed; the call returns.
  o = {};
  o.argv = {"/bin/sleep", "30"};
  o.timeout = 300ms;
  r = RunProcess(o);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGKILL);
  // The limit lies well below the 30 seconds of sleep, so passing it shows that the kill ended the
  // wait.
  EXPECT_LT(r.elapsed, 10s);
  // Assigning {} resets all options, including the short time-out.
  o = {};
  o.argv = {"/no/such/program"};
  EXPECT_THROW(RunProcess(o), std::runtime_error);
}

}  // namespace
