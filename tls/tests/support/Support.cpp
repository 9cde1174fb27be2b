/*
 * Converts fixture certificates to platform values, runs child programs with piped input and
 * output, and swaps environment variables for a scope. The command runner feeds input and collects
 * output in one poll loop, then reaps the child. The environment helper changes state of the whole
 * process, so nested objects must be destroyed in reverse order.
 */
#include "tls/tests/support/Support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tls::test {

tls::platform::x509::X509Certificate toPlatform(const fixtures::Cert& cert) {
  return tls::platform::x509::X509Certificate::fromDer(cert.der());
}

std::vector<tls::platform::x509::X509Certificate> toPlatform(const std::vector<fixtures::Cert>& certs) {
  std::vector<tls::platform::x509::X509Certificate> out;
  for (const auto& c : certs) out.push_back(toPlatform(c));
  return out;
}

tls::platform::x509::X509Certificate selfSigned(const fixtures::Name& subject) {
  fixtures::CertTemplate certTemplate;
  certTemplate.subject = subject;
  return toPlatform(fixtures::issue(certTemplate, nullptr));
}

bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  // Empty PATH entries are skipped rather than taken as the current directory.
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
  return false;
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input) {
  CommandResult result;
  int out[2], in[2];
  // Close-on-exec drops the child's spare pipe ends at exec, while the dup2 copies on 0, 1 and 2
  // stay open.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails, so the caller sees status 127.
    _exit(127);
  }
  // While the parent held the write end of out, read would never report end of file.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return result;
  }
  std::size_t written = 0;
  bool inputOpen = true;
  if (input.empty()) {
    close(in[1]);
    inputOpen = false;
  }
  char buf[4096];
  for (;;) {
    // Serving both pipes together avoids a deadlock when each side waits on a full pipe; poll
    // ignores the -1 entry.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
    if (poll(fds, 2, 60000) <= 0) break;
    if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write ends the input, but output is still collected.
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        inputOpen = false;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      result.output.append(buf, static_cast<std::size_t>(n));
    }
  }
  if (inputOpen) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // A variable that was unset leaves previous_ empty, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace tls::test
