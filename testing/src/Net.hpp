// Internal socket and thread plumbing shared by the loopback servers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace fixtures {
class Cert;
class Key;
}

namespace fixtures::detail {

constexpr int kIoTimeoutMs = 60000;   // idle bound for one read or write; stop() cuts it short

// A listening socket on 127.0.0.1 with an ephemeral port (non-blocking, close-on-exec).
int listenLoopback(std::uint16_t* port, int backlog = 64);
// Connects to a loopback address ("127.0.0.1", "::1" or "localhost") and port; -1 on failure.
int connectLoopback(std::string_view host, std::uint16_t port, int timeoutMs = 5000);

// Waits for events on fd, or for the stop descriptor; 1 ready, 0 time-out, -1 stopped or error.
int waitFd(int fd, short events, int stopFd, int timeoutMs);

// Accepts on its own thread and runs the handler on one thread per connection. stop()
// wakes every wait that uses stopFd(), joins all threads and closes the listener.
class Acceptor {
public:
    using Handler = std::function<void(int fd, int index)>;   // the handler owns fd
    Acceptor();
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    void start(Handler handler);
    std::uint16_t port() const { return port_; }
    int stopFd() const { return stopFd_; }
    int accepted() const { return accepted_.load(); }
    void stop();

private:
    void loop();
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    Handler handler_;
    std::thread thread_;
    std::mutex mutex_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers_;   // finished ones are joined as new connections come
};

// One connection, plain or TLS, over a non-blocking socket; every wait observes stopFd.
class Channel {
public:
    Channel(int fd, int stopFd);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int fd() const { return fd_; }
    SSL* ssl() const { return ssl_; }
    // Server-side handshake; false with OpenSSL's text in *error.
    bool tlsAccept(SSL_CTX* ctx, void* appData, std::string* error, int timeoutMs = kIoTimeoutMs);
    // >0 bytes read, 0 end of stream, -1 error, time-out or stop.
    long read(char* buf, std::size_t size, int timeoutMs = kIoTimeoutMs);
    bool writeAll(std::string_view data, int timeoutMs = kIoTimeoutMs);
    // Reads into buf until it contains delim; false when the stream ends first or buf grows past max.
    bool readUntil(std::string& buf, std::string_view delim, std::size_t max = 1 << 20);
    // Reads until buf holds at least n bytes.
    bool readAtLeast(std::string& buf, std::size_t n);
    // Waits until the peer closes (or stop); reads nothing.
    void waitPeerGone();
    // Waits timeoutMs; false when the peer went away or stop was asked first.
    bool pause(int timeoutMs);
    void shutdownWrite();
    // Ends our side and discards what the peer still sends, so closing does not reset
    // the connection under data the peer has not read yet.
    void lingerClose(int timeoutMs = 2000);

private:
    int fd_;
    int stopFd_;
    SSL* ssl_ = nullptr;
};

// A server context that presents chain exactly as given (no auto chain, no tickets,
// no session cache, security level 0 so weak test keys are allowed).
SSL_CTX* makeServerContext(const std::vector<Cert>& chain, const Key* key);

std::string opensslErrors();
std::string lower(std::string_view s);
std::string base64Decode(std::string_view in, bool* ok);

}  // namespace fixtures::detail
