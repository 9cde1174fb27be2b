/*
 * Starts a program with its standard streams on pipes, feeds it input while collecting its output,
 * and reports status and run time. Both entry points end in spawnAndWait: runKepto keeps the two
 * output streams apart, runTool merges them and searches PATH. The parent closes its copies of the
 * child's pipe ends right after the spawn, because the poll loop runs until both output pipes
 * report end of file. The child is reaped after that loop, so one that writes a lot cannot hang on
 * a full pipe. A failed spawn returns the default result, status -1.
 */
#include "kepto/tests/support/KeptoRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

extern char** environ;

namespace nl::morvane::kepto::test {

namespace {

// Index 0 is the read end and 1 the write end. A closed end becomes -1, so the destructor cannot
// close its number again after another descriptor has reused it.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    // Close-on-exec leaves the child only the copies on 0, 1 and 2. If it inherited the write end
    // of its own input, it would never see end of file there.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  void closeEnd(int i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto equals = entry.find('=');
    // Splits at the first '=', so "A=b=c" gives key "A" and value "b=c". The map holds one entry
    // per key, which lets the extra values replace inherited ones.
    if (equals != std::string::npos) all[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& [key, value] : extra) all[key] = value;
  std::vector<std::string> out;
  for (const auto& [key, value] : all) out.push_back(key + "=" + value);
  return out;
}

KeptoResult spawnAndWait(const std::string& program, const std::vector<std::string>& args,
                         const KeptoRunOptions& options, bool mergeOutput, bool searchPath) {
  signal(SIGPIPE, SIG_IGN);  // a program that ends before reading its input must not end the test
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  // When merged, the child holds no writer for the err pipe, so that pipe reports end of file at
  // once and result.err stays empty.
  posix_spawn_file_actions_adddup2(&actions, mergeOutput ? out.fds[1] : err.fds[1], 2);
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers;
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  auto env = environmentWith(options.environment);
  std::vector<char*> envPointers;
  for (auto& e : env) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int spawned =
      searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data())
                 : posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  KeptoResult result;
  if (spawned != 0) return result;
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  std::size_t written = 0;
  if (options.input.empty()) in.closeEnd(1);
  auto deadline = started + std::chrono::seconds(20);
  bool killed = false;
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    std::array<pollfd, 3> polls{};
    nfds_t n = 0;
    if (out.fds[0] >= 0) polls[n++] = {out.fds[0], POLLIN, 0};
    if (err.fds[0] >= 0) polls[n++] = {err.fds[0], POLLIN, 0};
    if (in.fds[1] >= 0) polls[n++] = {in.fds[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline the child is killed once; the loop then goes on in one-second waits to
    // collect what is left in the pipes.
    if (left.count() <= 0) {
      if (!killed) kill(pid, SIGKILL);
      killed = true;
      left = std::chrono::milliseconds(1000);
    }
    if (poll(polls.data(), n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (!polls[i].revents) continue;
      if (polls[i].fd == in.fds[1]) {
        ssize_t k = write(in.fds[1], options.input.data() + written, options.input.size() - written);
        // A write may take only part of the input; the pipe is closed after the last byte or on an
        // error, such as a child that no longer reads.
        if (k <= 0 || (written += static_cast<std::size_t>(k)) == options.input.size()) in.closeEnd(1);
        continue;
      }
      char buffer[65536];
      ssize_t k = read(polls[i].fd, buffer, sizeof buffer);
      bool isOut = polls[i].fd == out.fds[0];
      if (k <= 0) {
        (isOut ? out : err).closeEnd(0);
      } else {
        (isOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(k));
      }
    }
  }
  in.closeEnd(1);
  int status = 0;
  waitpid(pid, &status, 0);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result;
}

}  // namespace

std::filesystem::path keptoProgram() {
  return KEPTO_PROGRAM;
}

KeptoResult runKepto(const std::vector<std::string>& args, const KeptoRunOptions& options) {
  return spawnAndWait(keptoProgram().string(), args, options, false, false);
}

KeptoResult runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory,
                    const std::map<std::string, std::string>& environment) {
  KeptoRunOptions options{.workingDirectory = workingDirectory, .input = "", .environment = environment};
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  return spawnAndWait(argv.front(), args, options, true, true);
}

}  // namespace nl::morvane::kepto::test
