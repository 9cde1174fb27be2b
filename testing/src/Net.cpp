#include "Net.hpp"

#include "testing/Pki.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace fixtures::detail {

namespace {

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as wait forever. With the deadline passed,
// poll still checks once.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back for the
// caller. The caller owns the returned descriptor.
int listenLoopback(std::uint16_t* port, int backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        // Saved first, since close may overwrite errno.
        int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "bind/listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Returns a connected, non-blocking descriptor owned by the caller, or -1 on any failure.
int connectLoopback(std::string_view host, std::uint16_t port, int timeoutMs) {
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (host == "::1" || host == "[::1]") {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        len = sizeof *a;
    } else if (host == "127.0.0.1" || host == "localhost") {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        len = sizeof *a;
    } else {
        return -1;   // never anything but loopback
    }
    int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        // A non-blocking connect finishes in the background. The socket turns writable on success
        // and on failure alike, so SO_ERROR has to tell which it was.
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t elen = sizeof err;
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
            ::close(fd);
            return -1;
        }
    }
    // Sends small writes at once instead of holding them back to merge them.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Returns 1 when fd has an event, 0 on time-out and -1 on a stop signal or a poll error. A
// negative stopFd means there is nothing to stop on. An event may also be an error or hang-up,
// which the caller's next read or write reveals.
int waitFd(int fd, short events, int stopFd, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int r = ::poll(p, stopFd >= 0 ? 2 : 1, remainingMs(deadline));
        if (r < 0) {
            // The retry uses the same deadline, so repeated signals cannot stretch the wait.
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return 0;
        // Tested before fd's own events, so a stop wins even while data keeps arriving.
        if (stopFd >= 0 && (p[1].revents & POLLIN)) return -1;
        return 1;
    }
}

// ---------------------------------------------------------------- Acceptor

Acceptor::Acceptor() {
    // The socket listens from here on, so the port is known and clients can queue in the backlog
    // before start() is called.
    listenFd_ = listenLoopback(&port_);
    // Waiters poll this descriptor without reading it, so a single write keeps it readable for all
    // of them.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(listenFd_);
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

Acceptor::~Acceptor() {
    stop();
    ::close(stopFd_);
}

void Acceptor::start(Handler handler) {
    // Stored before the thread starts, because the loop uses it without a lock.
    handler_ = std::move(handler);
    thread_ = std::thread([this] { loop(); });
}

void Acceptor::loop() {
    // A peer that goes away while we write must give EPIPE, not kill the test process.
    // SIGPIPE is sent to the writing thread; blocking it here covers the connection
    // threads too, as they inherit this mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        int r = waitFd(listenFd_, POLLIN, stopFd_, 1000);
        if (r < 0) return;
        // A time-out here is no error; the loop just waits again.
        if (r == 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int index = ++accepted_;
        std::lock_guard lock(mutex_);
        // stop() may have been called between the wait and the accept; the new connection is then
        // dropped instead of getting a thread.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Joins finished workers on each new connection, so a long-lived server does not pile up
        // threads. The join is short since the handler has already returned.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Shared by the thread and the list entry, so the flag stays valid for whichever of them
        // lasts longer.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, index, done] {
                                handler_(fd, index);
                                done->store(true);
                            }),
                            done});
    }
}

// The order matters: raise the flag, wake the waiters, join the accept loop so that no new worker
// can appear, and only then join the workers. The exchange turns later calls into no-ops.
void Acceptor::stop() {
    if (stopping_.exchange(true)) return;
    std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.thread.joinable()) w.thread.join();
    // Closed only after the loop has ended, so the loop cannot poll a descriptor number that was
    // reused.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

// ---------------------------------------------------------------- Channel

Channel::Channel(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) { setNonBlocking(fd_); }

Channel::~Channel() {
    if (ssl_) {
        // OpenSSL treats a shutdown in the middle of a handshake as an error, so close_notify is
        // sent only once the handshake is done.
        if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    if (fd_ >= 0) ::close(fd_);
}

// Drives the handshake by hand over the non-blocking socket, with one deadline for all of its
// round trips. On false, error gets a text if the caller passed a string.
bool Channel::tlsAccept(SSL_CTX* ctx, void* appData, std::string* error, int timeoutMs) {
    // SSL_get_error also looks at this thread's error queue, so stale entries from an earlier call
    // could be taken for a failure of this one. The read and write paths clear it for the same
    // reason.
    ERR_clear_error();
    ssl_ = SSL_new(ctx);
    if (!ssl_) {
        if (error) *error = opensslErrors();
        return false;
    }
    SSL_set_app_data(ssl_, appData);
    SSL_set_fd(ssl_, fd_);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int r = SSL_accept(ssl_);
        if (r == 1) return true;
        int e = SSL_get_error(ssl_, r);
        short ev = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (ev == 0) {
            if (error) {
                std::string text = opensslErrors();
                if (text.empty()) text = e == SSL_ERROR_SYSCALL ? "connection closed during handshake" : "handshake failed";
                *error = text;
            }
            return false;
        }
        int w = waitFd(fd_, ev, stopFd_, remainingMs(deadline));
        if (w != 1) {
            if (error) *error = w == 0 ? "handshake time-out" : "stopped";
            return false;
        }
    }
}

// Returns the number of bytes, 0 when the peer has ended the connection, or -1 on an error, a
// time-out or a stop.
long Channel::read(char* buf, std::size_t size, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        short ev = POLLIN;
        if (ssl_) {
            ERR_clear_error();
            // Reading comes before waiting because OpenSSL may already hold decrypted bytes, which
            // a poll on the socket would not show.
            int r = SSL_read(ssl_, buf, static_cast<int>(size));
            if (r > 0) return r;
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_ZERO_RETURN) return 0;
            if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;   // peer closed without close_notify
            // TLS may have to write before it can read on, so the wait follows what OpenSSL asks
            // for.
            if (e == SSL_ERROR_WANT_WRITE) ev = POLLOUT;
            else if (e != SSL_ERROR_WANT_READ) return -1;
        } else {
            long r = ::recv(fd_, buf, size, 0);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            // A reset counts as the end of the connection, like an orderly close.
            if (errno != EAGAIN && errno != EWOULDBLOCK) return errno == ECONNRESET ? 0 : -1;
        }
        if (waitFd(fd_, ev, stopFd_, remainingMs(deadline)) != 1) return -1;
    }
}

// The time-out covers the whole call, not each piece. On false, part of the data may already have
// been sent.
bool Channel::writeAll(std::string_view data, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!data.empty()) {
        short ev = POLLOUT;
        if (ssl_) {
            ERR_clear_error();
            int r = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            if (r > 0) {
                data.remove_prefix(static_cast<std::size_t>(r));
                continue;
            }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ) ev = POLLIN;
            else if (e != SSL_ERROR_WANT_WRITE) return false;
        } else {
            long r = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (r > 0) {
                data.remove_prefix(static_cast<std::size_t>(r));
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        }
        if (waitFd(fd_, ev, stopFd_, remainingMs(deadline)) != 1) return false;
    }
    return true;
}

// Leaves the delimiter and anything after it in buf, so the caller has to erase what it uses. The
// limit is tested before each read, so buf can exceed max by up to one read.
bool Channel::readUntil(std::string& buf, std::string_view delim, std::size_t max) {
    std::size_t from = 0;
    for (;;) {
        if (buf.find(delim, from) != std::string::npos) return true;
        if (buf.size() > max) return false;
        // Steps back by one less than the delimiter's length to catch one split across two reads:
        // with 100 bytes in buf and a 4-byte delimiter the search resumes at 97.
        from = buf.size() >= delim.size() ? buf.size() - delim.size() + 1 : 0;
        char tmp[16384];
        long r = read(tmp, sizeof tmp);
        if (r <= 0) return false;
        buf.append(tmp, static_cast<std::size_t>(r));
    }
}

// May leave more than n bytes in buf, as a read takes whatever has arrived. Returns at once if buf
// already holds enough.
bool Channel::readAtLeast(std::string& buf, std::size_t n) {
    while (buf.size() < n) {
        char tmp[16384];
        long r = read(tmp, sizeof tmp);
        if (r <= 0) return false;
        buf.append(tmp, static_cast<std::size_t>(r));
    }
    return true;
}

// POLLRDHUP fires when the peer closes its sending side, without consuming any data it sent. There
// is no overall time limit; only the peer or a stop ends the wait.
void Channel::waitPeerGone() {
    for (;;) {
        int r = waitFd(fd_, POLLRDHUP, stopFd_, 1000);
        if (r < 0) return;
        if (r == 1) return;
    }
}

bool Channel::pause(int timeoutMs) {
  return waitFd(fd_, POLLRDHUP, stopFd_, timeoutMs) == 0;
}

// close_notify has to go out before the TCP sending side is shut, as nothing can be written
// afterwards. Receiving stays possible.
void Channel::shutdownWrite() {
    if (ssl_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
}

// Closing a socket with unread input makes TCP send a reset, which can destroy an answer the
// client has not read yet. So the sending side is closed first and input is drained until the peer
// closes or the time runs out.
void Channel::lingerClose(int timeoutMs) {
    shutdownWrite();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (waitFd(fd_, POLLIN, stopFd_, remainingMs(deadline)) != 1) return;
        char buf[4096];
        // Reads the raw socket even under TLS, since the bytes are thrown away and need no
        // decryption.
        long r = ::recv(fd_, buf, sizeof buf, 0);
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

// ---------------------------------------------------------------- TLS context

SSL_CTX* makeServerContext(const std::vector<Cert>& chain, const Key* key) {
    // The first entry is the server's own certificate and the others are sent along as its chain.
    // The caller owns the returned context and frees it with SSL_CTX_free.
    if (chain.empty()) throw std::invalid_argument("TLS server needs a certificate chain");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("SSL_CTX_new: " + opensslErrors());
    // Level 0 lifts OpenSSL's minimum strength rules, so certificates with small keys or old
    // signature hashes can be loaded.
    SSL_CTX_set_security_level(ctx, 0);
    // With tickets and the session cache both off, clients cannot resume a session and each
    // connection does a full handshake.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // Stops OpenSSL from filling in missing issuers, so clients see exactly the chain given here,
    // even an incomplete one.
    SSL_CTX_set_mode(ctx, SSL_MODE_NO_AUTO_CHAIN);
    static const unsigned char sid[] = "fixtures";
    SSL_CTX_set_session_id_context(ctx, sid, sizeof sid - 1);
    // An explicit key replaces the one that belongs to the first certificate. OpenSSL refuses a
    // key that does not match the certificate already loaded.
    EVP_PKEY* pkey = key ? key->get() : chain[0].key().get();
    bool ok = SSL_CTX_use_certificate(ctx, chain[0].get()) == 1 && pkey && SSL_CTX_use_PrivateKey(ctx, pkey) == 1;
    // The add1 form takes its own reference, so the Cert objects keep theirs.
    for (std::size_t i = 1; ok && i < chain.size(); ++i) ok = SSL_CTX_add1_chain_cert(ctx, chain[i].get()) == 1;
    if (!ok) {
        std::string err = opensslErrors();
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot set up the server certificate: " + err);
    }
    return ctx;
}

// Empties this thread's OpenSSL error queue, oldest entry first, joined with "; ". A second call
// right after it gives an empty string.
std::string opensslErrors() {
    std::string out;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out;
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Sets ok to false for a length that is not a multiple of 4 or for input OpenSSL rejects. Empty
// input is valid and gives an empty string, so callers need ok to tell the cases apart.
std::string base64Decode(std::string_view in, bool* ok) {
    std::string out;
    *ok = false;
    if (in.size() % 4 != 0) return out;
    out.resize(in.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "TQ=="
    // reports 3 bytes, has 2 pads and leaves the single byte "M".
    std::size_t pad = 0;
    if (!in.empty() && in.back() == '=') ++pad;
    if (in.size() > 1 && in[in.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    *ok = true;
    return out;
}

}  // namespace fixtures::detail
