/*
 * Checks the way of a command from its separate words to the process that receives them. The first
 * tests look at the text built by shellQuote and render. The fixture then runs real stub scripts
 * below a temporary root and reads back the arguments they recorded, so quoting is proven by a
 * shell and not just by comparing strings.
 */
#include <gtest/gtest.h>

#include "console/core/Command.hpp"
#include "console/core/CommandRunner.hpp"
#include "console/tests/fixtures/TestSupport.hpp"

using qh::Command;
using qh::test::TempRoot;

namespace {

// Plain words stay bare; others are wrapped in single quotes. An empty value must become '' or the
// word would vanish and later arguments would move up. A quote inside closes the quoted part, adds
// an escaped quote and opens again.
TEST(ShellQuote, EveryValueStaysOneWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Quayhand/domount.sh", "/Quayhand/domount.sh"},
      {",vers=1.0", ",vers=1.0"},
      {"http://u:p@h:8080", "http://u:p@h:8080"},
      {"", "''"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$(id)", "'$(id)'"},
      {"-rf", "-rf"},
      {"Müller", "'Müller'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(qh::shellQuote(in), out) << in;
  // The explicit length 3 keeps the NUL in the string. A C string would end there, so such a value
  // is refused instead of being cut to "a".
  EXPECT_THROW(qh::shellQuote(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(ShellRender, JoinsQuotedWordsAndDiscardsOutputWhenAsked) {
  EXPECT_EQ(qh::render(Command{"/Quayhand/domount.sh", "", "", "/config"}), "/Quayhand/domount.sh '' '' /config");
  // The redirection is added as shell syntax outside the quoting and covers standard output only.
  EXPECT_EQ(qh::render(Command{"systemctl", "is-active", "ssh"}.quiet()), "systemctl is-active ssh >/dev/null");
}

class PosixRunnerTest : public ::testing::Test {
 protected:
  // Must stay declared before runner_: members are initialised in this order, and the runner takes
  // its root from here.
  TempRoot root_;
  qh::PosixCommandRunner runner_{qh::Root(root_.base()), {}, true};
};

TEST_F(PosixRunnerTest, HostileValuesArriveAsOneUnchangedArgumentEach) {
  root_.stub("/Quayhand/echo.sh");
  const std::vector<std::string> values = {"a b",
                                           "'",
                                           "\"",
                                           "$(touch " + root_.path("/pwned") + ")",
                                           "`touch " + root_.path("/pwned") + "`",
                                           ";rm -rf x",
                                           "*",
                                           "",
                                           "-n",
                                           "Grüße",
                                           "a\tb",
                                           "x\ny"};
  Command cmd{"/Quayhand/echo.sh"};
  for (const auto& v : values) cmd.arg(v);
  ASSERT_EQ(runner_.run(cmd), 0);
  // The stub writes one line per argument; the value with a line break spans two.
  std::vector<std::string> expected;
  for (const auto& v : values) {
    if (v == "x\ny") {
      expected.push_back("x");
      expected.push_back("y");
    } else {
      expected.push_back(v);
    }
  }
  // The stub closes its record with "--", which also shows that no further argument followed.
  expected.push_back("--");
  EXPECT_EQ(root_.stubArgs("/Quayhand/echo.sh"), expected);
  // Had either substitution been executed, touch would have created this file.
  EXPECT_FALSE(root_.exists("/pwned"));
}

TEST_F(PosixRunnerTest, OnlyWaitStatusZeroIsSuccess) {
  root_.stub("/Quayhand/ok.sh", 0);
  root_.stub("/Quayhand/three.sh", 3);
  // The script dies from a signal and so has no exit code of its own. Looking at the exit code
  // bits alone could take this for success.
  root_.write("/Quayhand/killed.sh", "#!/bin/sh\nkill -9 $$\n", 0755);
  EXPECT_EQ(runner_.run(Command{"/Quayhand/ok.sh"}), 0);
  EXPECT_NE(runner_.run(Command{"/Quayhand/three.sh"}), 0);
  EXPECT_NE(runner_.run(Command{"/Quayhand/killed.sh"}), 0);
  EXPECT_NE(runner_.run(Command{"/Quayhand/missing.sh"}), 0);
}

TEST_F(PosixRunnerTest, MapsLogicalPathsBelowTheRootAndRefusesOutsidePrograms) {
  root_.stub("/usr/bin/lxterminal");
  root_.stub("/Quayhand/firebird_start.sh");
  Command start{"/usr/bin/lxterminal", "-e"};
  // Only the program and words added with pathArg are mapped below the root. The last word looks
  // like a path but was added with arg and stays unchanged.
  start.pathArg("/Quayhand/firebird_start.sh").arg("/Quayhand/not-a-path");
  EXPECT_EQ(runner_.shellLine(start), root_.path("/usr/bin/lxterminal") + " -e " +
                                          root_.path("/Quayhand/firebird_start.sh") + " /Quayhand/not-a-path");
  EXPECT_EQ(runner_.run(start), 0);
  EXPECT_EQ(root_.stubArgs("/usr/bin/lxterminal"),
            (std::vector<std::string>{"-e", root_.path("/Quayhand/firebird_start.sh"), "/Quayhand/not-a-path", "--"}));
  // Bare names need an entry in the program table when confined to the root.
  EXPECT_THROW(runner_.run(Command{"reboot"}), std::invalid_argument);
  root_.stub("/stubs/systemctl", 0, "echo noise");
  qh::PosixCommandRunner mapped(qh::Root(root_.base()), {{"systemctl", root_.path("/stubs/systemctl")}}, true);
  EXPECT_EQ(mapped.run(Command{"systemctl", "is-active", "ssh"}.quiet()), 0);
  EXPECT_EQ(root_.stubArgs("/stubs/systemctl"), (std::vector<std::string>{"is-active", "ssh", "--"}));
}

}  // namespace
