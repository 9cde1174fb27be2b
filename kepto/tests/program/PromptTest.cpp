// The proxy password typed on a terminal: prompted there, never echoed, terminal mode restored.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kepto/tests/support/KeptoRun.hpp"

namespace nl::morvane::kepto::test {
namespace {

// Reads from the terminal until the text contains `until` (or the program ends, or 10 s pass).
void readUntil(int master, std::string& seen, const std::string& until) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(PromptTest, TheTypedPasswordIsNotEchoedAndTheModeIsRestored) {
  std::string program = keptoProgram().string();
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // An http address: nothing is connected, so the run ends right after the prompt.
    execl(program.c_str(), program.c_str(), "print", "-u", "http://127.0.0.1:1/", "--proxy-user", "u",
          "--proxy-password", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  readUntil(master, seen, "the given proxy): ");
  EXPECT_NE(seen.find("Enter value for --proxy-password (Password for authenticating the user for the given proxy): "),
            std::string::npos)
      << seen;
  // Echo is off while the program waits for the line.
  termios mode{};
  ASSERT_EQ(tcgetattr(master, &mode), 0);
  EXPECT_EQ(mode.c_lflag & ECHO, 0u);
  ASSERT_EQ(write(master, "typed-secret\n", 13), 13);
  readUntil(master, seen, "Kepto statistics:");
  readUntil(master, seen, "\x04");  // to the end of the output
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(tcgetattr(master, &mode), 0);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);
  EXPECT_EQ(seen.find("typed-secret"), std::string::npos) << seen;
  EXPECT_NE(seen.find("  * 0: http://127.0.0.1:1/"), std::string::npos) << seen;
  close(master);
}

}  // namespace
}  // namespace nl::morvane::kepto::test
