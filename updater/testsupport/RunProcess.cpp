#include "updater/testsupport/RunProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace updater::testsupport {

namespace {

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 on 0,
    // 1 and 2 lack the flag. Otherwise the child would hold the write end of its own input and
    // never see its end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
};

std::vector<std::string> BuildEnv(const ProcessOptions& o) {
  std::vector<std::string> env;
  if (o.env) {
    env = *o.env;
  } else {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  }
  for (const auto& [key, value] : o.setEnv) {
    const std::string prefix = key + "=";
    // The "=" in the prefix keeps a change to FOO from removing FOOBAR. Erasing first also
    // prevents a second entry for the same name.
    std::erase_if(env, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
    if (value) env.push_back(prefix + *value);
  }
  return env;
}

}  // namespace

ProcessResult RunProcess(const ProcessOptions& o) {
  if (o.argv.empty()) throw std::runtime_error("RunProcess: empty argv");
  Pipe in, out, err;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in.r, 0);
  posix_spawn_file_actions_adddup2(&fa, out.w, 1);
  posix_spawn_file_actions_adddup2(&fa, err.w, 2);
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> envStrings = BuildEnv(o);
  std::vector<char*> envp;
  for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + o.argv[0] + ": " + std::strerror(rc));
  close(in.r), in.r = -1;
  close(out.w), out.w = -1;
  close(err.w), err.w = -1;

  ProcessResult result;
  size_t stdinOff = 0;
  if (o.stdinData.empty())
    close(in.w), in.w = -1;
  else
    fcntl(in.w, F_SETFL, O_NONBLOCK);
  const auto deadline = start + o.timeout;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    const int waitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) fds[outIdx = n++] = {out.r, POLLIN, 0};
    if (errOpen) fds[errIdx = n++] = {err.r, POLLIN, 0};
    if (in.w >= 0) fds[inIdx = n++] = {in.w, POLLOUT, 0};
    int pr = poll(fds, static_cast<nfds_t>(n), waitMs);
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int idx, int fd, std::string& into, bool& open) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR)
        open = false;
    };
    drain(outIdx, out.r, result.out, outOpen);
    drain(errIdx, err.r, result.err, errOpen);
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in.w, o.stdinData.data() + stdinOff, o.stdinData.size() - stdinOff);
      if (w > 0) stdinOff += static_cast<size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) stdinOff = o.stdinData.size();
      if (stdinOff >= o.stdinData.size()) close(in.w), in.w = -1;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

std::filesystem::path ProgramDir() {
  return UPDATER_PROGRAM_DIR;
}

}  // namespace updater::testsupport
