/*
 * Runs tinyproxy as a child process on a loopback port for as long as the object lives. The
 * constructor finds the program, writes a configuration, forks and execs, then polls the port
 * until a connection succeeds; stop() ends and reaps the child. pid_ ties these together: it
 * becomes positive only after a successful start and is -1 again after stop(), so a second stop()
 * does nothing.
 */
#include "testing/Tinyproxy.hpp"

#include "Net.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixtures {

namespace {

bool executable(const std::string& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

// waitpid also reaps the child, so this is true once per child and the pid must not be waited for
// again.
bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::string Tinyproxy::binary() {
    // A non-empty TINYPROXY is final: if it is not executable the result is empty, with no search
    // of PATH.
    if (const char* env = std::getenv("TINYPROXY"); env && *env) return executable(env) ? env : "";
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t start = 0;
        // "/a::/b" gives "/a", an empty piece that is skipped, and "/b". At the last piece end
        // equals p.size(), so start moves past it and the loop stops.
        while (start <= p.size()) {
            std::size_t end = p.find(':', start);
            if (end == std::string::npos) end = p.size();
            if (end > start) dirs.push_back(p.substr(start, end - start));
            start = end + 1;
        }
    }
    dirs.insert(dirs.end(), {"/usr/bin", "/usr/sbin"});
    for (const auto& d : dirs)
        if (executable(d + "/tinyproxy")) return d + "/tinyproxy";
    return "";
}

Tinyproxy::Tinyproxy(TinyproxyOptions options) {
    std::string bin = binary();
    if (bin.empty()) throw std::runtime_error("tinyproxy not found");
    // The port is picked by binding port 0 and handed over; another process may take it
    // in between, so a failed start is retried with a new port.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        std::uint16_t port = 0;
        ::close(detail::listenLoopback(&port, 1));
        std::string conf = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Info\n"
                           "LogFile \"" + (dir_ / "tinyproxy.log").string() + "\"\nAllow 127.0.0.1\n";
        if (options.basic) conf += "BasicAuth " + options.basic->user + " " + options.basic->password + "\n";
        for (const auto& line : options.extraConfig) conf += line + "\n";
        auto confPath = dir_.write("tinyproxy.conf", conf);
        std::string out = (dir_ / "console.log").string();
        // Strings are built before fork(), since allocating in the child of a threaded process can
        // hang on a lock that another thread held.
        std::string confText = confPath.string();

        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl() took effect, no signal would come; a changed
            // parent pid reveals that.
            if (::getppid() != parent) ::_exit(126);
            // Appending keeps the output of earlier attempts for log().
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            int devnull = ::open("/dev/null", O_RDONLY);
            if (fd < 0 || devnull < 0) ::_exit(126);
            ::dup2(devnull, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::syscall(SYS_close_range, 3U, ~0U, 0U);
            // The signal mask survives exec, so a SIGTERM blocked in the calling thread would stay
            // blocked and stop() would have to fall back on SIGKILL.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // -d keeps tinyproxy in the foreground, so pid is that of the server itself.
            const char* argv[] = {bin.c_str(), "-d", "-c", confText.c_str(), nullptr};
            ::execv(bin.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool up = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int fd = detail::connectLoopback("127.0.0.1", port, 1000);
            if (fd >= 0) {
                ::close(fd);
                up = true;
                break;
            }
            // A child that quit early ends the wait at once instead of after ten seconds.
            if (exited(pid)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (up) {
            pid_ = pid;
            port_ = port;
        } else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0) throw std::runtime_error("tinyproxy did not start: " + log());
}

Tinyproxy::~Tinyproxy() { stop(); }

void Tinyproxy::stop() {
    // kill() with 0 or -1 would signal many processes, so neither may get past here.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!exited(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

// A file that cannot be read is skipped, so this also works after a start that failed before
// logging.
std::string Tinyproxy::log() const {
    std::string out;
    for (const char* name : {"console.log", "tinyproxy.log"}) {
        try {
            out += dir_.read(name);
        } catch (const std::exception&) {
        }
    }
    return out;
}

}  // namespace fixtures
