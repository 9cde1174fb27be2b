/*
 * Provides blocking TCP and TLS clients and a shell runner for tests against local servers.
 * connectTcp() yields a descriptor with send and receive time-outs, which the raw helpers use
 * directly and TlsClient takes over until its destructor closes it. A silent peer therefore ends a
 * read with an error, which both readAll functions report as nullopt, apart from the text they
 * return at end of stream.
 */
#include "Clients.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testclient {

namespace {
// The test clients write with OpenSSL, which cannot pass MSG_NOSIGNAL.
const bool pipeIgnored = [] {
    // Holds for the whole process, and commands started through run() inherit it.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

void setTimeouts(int fd, std::chrono::milliseconds t) {
    // The microsecond part must stay below one million, hence the split: 1500 ms becomes 1 s and
    // 500000 us. A duration of zero would switch the time-outs off.
    timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
}  // namespace

int connectTcp(std::uint16_t port, std::chrono::milliseconds timeout) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // Set before connect, because on Linux the send time-out also bounds the connection attempt.
    setTimeouts(fd, timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // Saved first, since close may overwrite errno.
        int e = errno;
        ::close(fd);
        throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + ": " + std::to_string(e));
    }
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        // send may take only part of the data, so the loop goes on from off until everything is
        // handed over.
        long n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> readAll(int fd) {
    std::string out;
    char buf[16384];
    for (;;) {
        // The time-out applies to each recv and not to the whole answer, so a peer that keeps
        // sending slowly does not trip it.
        long n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            // A reset counts as the end of the stream, and what arrived before it is returned.
            if (errno == ECONNRESET) return out;
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::string exchange(std::uint16_t port, const std::string& request) {
    int fd = connectTcp(port);
    sendAll(fd, request);
    auto r = readAll(fd);
    ::close(fd);
    if (!r) throw std::runtime_error("no end of answer within the time-out");
    return *r;
}

// Leaves the descriptor with a 300 ms time-out, which later reads inherit, and takes one byte off
// the stream if data does arrive. End of stream gives 0 from recv and so false.
bool staysSilent(int fd) {
    setTimeouts(fd, std::chrono::milliseconds(300));
    char c;
    long n = ::recv(fd, &c, 1, 0);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

TlsClient::TlsClient(int fd, const TlsOptions& o) : fd_(fd) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    // Level 0 lifts OpenSSL's own limits on weak keys, digests and ciphers, so they do not end the
    // handshake on the client's side.
    SSL_CTX_set_security_level(ctx_, 0);
    if (o.rejectServer)
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 0; });
    else
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_CLIENT);
    if (o.maxVersion) SSL_CTX_set_max_proto_version(ctx_, o.maxVersion);
    if (o.clientCert) {
        SSL_CTX_use_certificate(ctx_, o.clientCert->get());
        SSL_CTX_use_PrivateKey(ctx_, o.clientCert->key().get());
    }
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    if (o.sni) SSL_set_tlsext_host_name(ssl_, o.sni->c_str());
    // The session has to be set before SSL_connect to be offered in the ClientHello.
    if (o.session) SSL_set_session(ssl_, o.session);
    // The error queue belongs to the thread, so an old entry would otherwise be reported as the
    // cause of this failure.
    ERR_clear_error();
    int r = SSL_connect(ssl_);
    ok_ = r == 1;
    if (!ok_) {
        char buf[256];
        unsigned long e = ERR_get_error();
        ERR_error_string_n(e, buf, sizeof buf);
        // The queue can be empty after a failure, for instance when the socket itself failed;
        // errno is then the only hint.
        error_ = e ? buf : "handshake failed (errno " + std::to_string(errno) + ")";
    }
}

TlsClient::~TlsClient() {
    // close_notify is sent only after a completed handshake, and while the descriptor is still
    // open. SSL_set_fd does not make SSL_free close it, so the destructor does that last.
    if (ok_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ::close(fd_);
}

std::vector<fixtures::Bytes> TlsClient::peerChain() const {
    std::vector<fixtures::Bytes> out;
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl_);   // client side: leaf included
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        unsigned char* p = nullptr;
        int len = i2d_X509(sk_X509_value(chain, i), &p);
        out.emplace_back(p, p + len);
        OPENSSL_free(p);
    }
    return out;
}

std::string TlsClient::version() const { return SSL_get_version(ssl_); }

bool TlsClient::write(const std::string& data) {
    return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

std::optional<std::string> TlsClient::readAll() {
    std::string out;
    char buf[16384];
    for (;;) {
        int n = SSL_read(ssl_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        int e = SSL_get_error(ssl_, n);
        // Only close_notify or a system-level end returns the text. A receive time-out falls
        // through to nullopt, and the text read so far is dropped.
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno != EAGAIN)) return out;
        return std::nullopt;
    }
}

SSL_SESSION* TlsClient::session() const { return SSL_get_session(ssl_); }

CommandResult run(const std::string& commandLine) {
    CommandResult r;
    // The redirection is added to the end of the text, so in a line of several commands it covers
    // only the last.
    FILE* p = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    // A command ended by a signal has no exit status and gives -1, the same as a failed popen.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quote(const std::string& s) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace testclient
