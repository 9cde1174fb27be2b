#include "console/core/CommandRunner.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace qh {

PosixCommandRunner::PosixCommandRunner(Root root, std::map<std::string, std::string> programs, bool confineToRoot)
    : root_(std::move(root)), programs_(std::move(programs)), confine_(confineToRoot) {}

std::string PosixCommandRunner::shellLine(const Command& cmd) const {
  if (cmd.argv.empty()) throw std::invalid_argument("empty command");
  Command mapped = cmd;
  auto underRoot = [&](const std::string& p) {
    return root_.isSystemRoot() || p.compare(0, root_.base().size() + 1, root_.base() + "/") == 0;
  };
  std::string& prog = mapped.argv[0];
  if (!prog.empty() && prog.front() == '/') {
    prog = root_.real(prog);
  } else if (auto it = programs_.find(prog); it != programs_.end()) {
    prog = it->second;
  }
  if (confine_ && !underRoot(prog)) throw std::invalid_argument("program outside the test root: " + cmd.argv[0]);
  for (size_t i : cmd.pathArgs)
    if (i > 0 && i < mapped.argv.size()) mapped.argv[i] = root_.real(mapped.argv[i]);
  return render(mapped);
}

int PosixCommandRunner::run(const Command& cmd) {
  std::string line = shellLine(cmd);

  // As system(): the caller ignores SIGINT/SIGQUIT while it waits; the child
  // gets default handlers and an empty mask.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def, none;
  sigemptyset(&def);
  sigaddset(&def, SIGINT);
  sigaddset(&def, SIGQUIT);
  sigaddset(&def, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  const char* args[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  int status = -1;
  if (rc == 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return rc == 0 ? status : -1;
}

}  // namespace qh
