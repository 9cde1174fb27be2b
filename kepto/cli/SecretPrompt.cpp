/*
 * Reads one secret line, from the terminal with echo off or else from the given stream. For a
 * terminal, read lets an EchoOff object cover the prompt and the answer, and its destructor
 * restores the mode. Both ways end in finish, which builds the secret. The saved mode and the
 * descriptor are globals because the signal handler cannot reach the object, so only one EchoOff
 * may exist at a time.
 */
#include "kepto/cli/SecretPrompt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace nl::morvane::kepto::cli {

using tls::platform::core::SecretChars;

namespace {

constexpr std::array kRestoringSignals = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

volatile sig_atomic_t gTerminalFd = -1;
termios gSavedMode{};

// Puts the terminal back the way it was, then lets the signal end the process as it would have.
void restoreAndReraise(int signal) {
  if (gTerminalFd >= 0) tcsetattr(gTerminalFd, TCSAFLUSH, &gSavedMode);
  std::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one is delivered on return and meets
  // the default action set above.
  raise(signal);
}

class EchoOff {
 public:
  EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &gSavedMode) != 0) return;
    termios quiet = gSavedMode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Set after the mode is saved and before the handlers are installed, so that a handler finds
    // both values ready.
    gTerminalFd = fd_;
    struct sigaction action {};
    action.sa_handler = restoreAndReraise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) sigaction(kRestoringSignals[i], &action, &previous_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Stopping the process at the prompt would leave the shell with echo off, so the stop key is
    // ignored meanwhile.
    sigaction(SIGTSTP, &ignore, &previousStop_);
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (gTerminalFd < 0) return;
    // The mode goes back before the old handlers do; a signal arriving in between still finds a
    // handler that restores the terminal.
    if (active_) tcsetattr(fd_, TCSAFLUSH, &gSavedMode);
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) sigaction(kRestoringSignals[i], &previous_[i], nullptr);
    sigaction(SIGTSTP, &previousStop_, nullptr);
    gTerminalFd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  bool active_ = false;
  std::array<struct sigaction, kRestoringSignals.size()> previous_{};
  struct sigaction previousStop_ {};
};

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> readTerminalLine(int fd) {
  std::string line;
  bool any = false;
  char c = 0;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  // Enter alone sets any and gives an empty line, which is an answer; only an end or error before
  // the first byte gives nullopt.
  if (!any) return std::nullopt;
  return line;
}

SecretChars finish(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  SecretChars secret(line);
  std::fill(line.begin(), line.end(), '\0');
  return secret;
}

}  // namespace

std::optional<SecretChars> SecretPrompt::read(const std::string& prompt, std::istream& in, std::ostream& err) {
  if (isatty(STDIN_FILENO)) {
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    int fd = tty >= 0 ? tty : STDIN_FILENO;
    std::optional<std::string> line;
    {
      // Echo goes off before the prompt appears, so nothing typed ahead is shown either.
      EchoOff echoOff(fd);
      writeAll(tty >= 0 ? tty : STDERR_FILENO, prompt);
      line = readTerminalLine(fd);
    }
    // With echo off the user's own line feed is not shown, so one is written to end the prompt's
    // line.
    writeAll(tty >= 0 ? tty : STDERR_FILENO, "\n");
    if (tty >= 0) ::close(tty);
    if (!line) return std::nullopt;
    return finish(*line);
  }
  err << prompt;
  err.flush();
  std::string line;
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  return finish(line);
}

}  // namespace nl::morvane::kepto::cli
