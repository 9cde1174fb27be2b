#include "testing/LockHolder.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fixtures {

namespace {

[[noreturn]] void childMain(const char* file, int ready, int control) {
    // Only async-signal-safe calls here: the test process has other threads.
    // No PR_SET_PDEATHSIG: it follows the forking thread, not the process. The control
    // pipe gives end of file when the test process dies, however it dies.
    // Drop every inherited descriptor but our two pipe ends, so the child keeps no
    // other open file description (and with it no other flock) alive.
    unsigned lo = static_cast<unsigned>(ready < control ? ready : control);
    unsigned hi = static_cast<unsigned>(ready < control ? control : ready);
    if (lo > 3) ::syscall(SYS_close_range, 3U, lo - 1, 0U);
    if (hi > lo + 1) ::syscall(SYS_close_range, lo + 1, hi - 1, 0U);
    ::syscall(SYS_close_range, hi + 1, ~0U, 0U);
    int fd = ::open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) ::_exit(5);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) ::_exit(6);
    }
    char ok = 'L';
    if (::write(ready, &ok, 1) != 1) ::_exit(7);
    char c;
    while (::read(control, &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

}  // namespace

LockHolder::LockHolder(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    std::string path = file.string();
    int readyPipe[2], controlPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    if (::pipe2(controlPipe, O_CLOEXEC) != 0) {
        ::close(readyPipe[0]);
        ::close(readyPipe[1]);
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        for (int fd : {readyPipe[0], readyPipe[1], controlPipe[0], controlPipe[1]}) ::close(fd);
        throw std::system_error(e, std::generic_category(), "fork");
    }
    if (pid == 0) childMain(path.c_str(), readyPipe[1], controlPipe[0]);

    ::close(readyPipe[1]);
    ::close(controlPipe[0]);
    pid_ = pid;
    control_ = controlPipe[1];

    pollfd p{readyPipe[0], POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (r < 0 && errno == EINTR);
    char c = 0;
    bool locked = r == 1 && ::read(readyPipe[0], &c, 1) == 1 && c == 'L';
    ::close(readyPipe[0]);
    if (!locked) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(control_);
        pid_ = -1;
        control_ = -1;
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::string why = r == 0      ? "time-out, another holder keeps it"
                          : code == 5 ? "cannot open the file"
                          : code == 6 ? "flock failed"
                                      : "the holder process failed";
        throw std::runtime_error("LockHolder: could not lock " + path + " (" + why + ")");
    }
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
    if (pid_ <= 0) return;
    char c = 'Q';
    // Write as well as close: a concurrently forked process may hold a copy of our end.
    (void)!::write(control_, &c, 1);
    ::close(control_);
    control_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace fixtures
