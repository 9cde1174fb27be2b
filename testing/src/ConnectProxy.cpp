#include "testing/ConnectProxy.hpp"

#include "HttpCommon.hpp"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>

namespace fixtures {

namespace {

// Splits "host:port" / "[v6]:port"; port stays 0 when absent.
bool splitAuthority(std::string_view a, std::string& host, std::uint16_t& port) {
    // Brackets are needed for an IPv6 literal, since other text is cut at its last colon.
    // "[::1]:443" gives host "::1" and port 443. The host is stored before the port is checked, so
    // a caller can still have a host after false is returned.
    std::string_view portText;
    if (!a.empty() && a.front() == '[') {
        auto close = a.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(a.substr(1, close - 1));
        std::string_view rest = a.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        auto colon = a.rfind(':');
        if (colon == std::string_view::npos) {
            host = std::string(a);
        } else {
            host = std::string(a.substr(0, colon));
            portText = a.substr(colon + 1);
        }
    }
    if (host.empty()) return false;
    // "host:" counts as having no port and leaves 0, while an explicit 0 is an error. The
    // five-digit limit keeps v at 99999 or less, so it cannot overflow before the range check
    // turns down values such as 65536.
    port = 0;
    if (!portText.empty()) {
        if (portText.size() > 5) return false;
        unsigned long v = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned long>(c - '0');
        }
        if (v == 0 || v > 65535) return false;
        port = static_cast<std::uint16_t>(v);
    }
    return true;
}

bool isLoopbackName(const std::string& host) {
    std::string h = detail::lower(host);
    return h == "127.0.0.1" || h == "::1" || h == "localhost";
}

// Copies both ways until both directions ended; onFirstUpstream sees the first upstream bytes.
void splice(detail::Channel& client, detail::Channel& upstream, int stopFd,
            const std::function<void(std::string_view)>& onFirstUpstream) {
    bool clientOpen = true, upstreamOpen = true, first = true;
    while (clientOpen || upstreamOpen) {
        pollfd p[3] = {{client.fd(), static_cast<short>(clientOpen ? POLLIN : 0), 0},
                       {upstream.fd(), static_cast<short>(upstreamOpen ? POLLIN : 0), 0},
                       {stopFd, POLLIN, 0}};
        // The time-out starts again on each pass, so it limits silence and not the total length of
        // a transfer. A time-out, a poll error or a readable stopFd ends both directions at once.
        int r = ::poll(p, 3, detail::kIoTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p[2].revents & POLLIN)) return;
        char buf[16384];
        // poll reports POLLHUP and POLLERR even when they were not asked for; recv then tells
        // whether data, end of stream or an error is behind them.
        if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            long n = ::recv(client.fd(), buf, sizeof buf, 0);
            if (n > 0) {
                if (!upstream.writeAll(std::string_view(buf, static_cast<std::size_t>(n)))) return;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of input closes only the write side of the other socket. A client that has
                // finished sending can therefore still receive the rest of the reply.
                clientOpen = false;
                ::shutdown(upstream.fd(), SHUT_WR);
            }
        }
        if (upstreamOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            long n = ::recv(upstream.fd(), buf, sizeof buf, 0);
            if (n > 0) {
                // The callback runs before the bytes are passed on, so the recorded status is in
                // place when the client reads them.
                if (first && onFirstUpstream) onFirstUpstream(std::string_view(buf, static_cast<std::size_t>(n)));
                first = false;
                if (!client.writeAll(std::string_view(buf, static_cast<std::size_t>(n)))) return;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                upstreamOpen = false;
                ::shutdown(client.fd(), SHUT_WR);
            }
        }
    }
}

}  // namespace

struct ConnectProxy::Impl {
    ConnectProxy* owner = nullptr;   // records the requests
    ConnectProxyOptions options;
    detail::Acceptor acceptor;
    mutable std::mutex mutex;   // guards options

    void update(std::size_t i, int status, std::uint16_t upstreamPort) {
        owner->update(i, [&](ProxyRequest& r) {
            r.status = status;
            r.upstreamPort = upstreamPort;
        });
    }

    // Records the status first, then sends a complete reply. update takes the mutex, which is not
    // recursive, so the caller must not hold it. Every line in extraHeaders must bring its own
    // CRLF.
    void answer(detail::Channel& ch, std::size_t i, int status, const std::string& extraHeaders = {}) {
        update(i, status, 0);
        std::string body = detail::reasonPhrase(status) + "\n";
        ch.writeAll("HTTP/1.1 " + std::to_string(status) + " " + detail::reasonPhrase(status) + "\r\n" + extraHeaders +
                    "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\nProxy-Connection: close\r\n\r\n" + body);
        ch.lingerClose();
    }

    // The local port for an asked host:port; 0 when it must be refused.
    std::uint16_t resolve(const std::string& host, std::uint16_t port, bool tunnel, std::string& connectHost) {
        // The first match wins: "host:port" key, bare host key, the default for this kind of
        // request, then a loopback name with its own port. With "shop.test:443" mapped to 9001 and
        // "shop.test" to 9002, port 443 goes to 9001 and port 80 to 9002. A default, when set,
        // also captures loopback names.
        std::lock_guard lock(mutex);
        std::string h = detail::lower(host);
        connectHost = "127.0.0.1";
        std::string withPort = (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(port);
        for (const auto& [k, v] : options.hosts)
            if (detail::lower(k) == withPort) return v;
        for (const auto& [k, v] : options.hosts)
            if (detail::lower(k) == h) return v;
        if (tunnel && options.defaultConnectPort) return *options.defaultConnectPort;
        if (!tunnel && options.defaultForwardPort) return *options.defaultForwardPort;
        if (isLoopbackName(h)) {
            // Keeps the asked name, so that "::1" is dialled over IPv6 and not at 127.0.0.1.
            connectHost = h;
            return port;
        }
        return 0;
    }

    void handle(int fd) {
        detail::Channel client(fd, acceptor.stopFd());
        std::string buf;
        if (!client.readUntil(buf, "\r\n\r\n", 1 << 20)) return;
        std::size_t end = buf.find("\r\n\r\n") + 4;
        HttpRequest head;
        bool parsed = detail::parseHead(buf.substr(0, end), head);
        buf.erase(0, end);

        ProxyRequest rec;
        rec.requestLine = head.requestLine;
        rec.method = head.method;
        rec.target = head.target;
        rec.headers = head.headers;
        rec.proxyAuthorization = head.header("Proxy-Authorization");
        if (rec.proxyAuthorization) {
            const std::string& v = *rec.proxyAuthorization;
            if (v.size() > 6 && detail::lower(v.substr(0, 6)) == "basic ") {
                std::string token = v.substr(6);
                while (!token.empty() && token.front() == ' ') token.erase(0, 1);
                bool ok = false;
                std::string decoded = detail::base64Decode(token, &ok);
                auto colon = decoded.find(':');
                if (ok && colon != std::string::npos)
                    rec.credentials = ProxyCredentials{decoded.substr(0, colon), decoded.substr(colon + 1)};
            }
        }
        bool tunnel = head.method == "CONNECT";
        std::string originForm;
        bool targetOk = parsed;
        if (parsed && tunnel) {
            targetOk = splitAuthority(head.target, rec.host, rec.port) && rec.port != 0;
        } else if (parsed) {
            const std::string prefix = "http://";
            if (detail::lower(head.target.substr(0, prefix.size())) != prefix) {
                targetOk = false;
            } else {
                std::string rest = head.target.substr(prefix.size());
                auto slash = rest.find_first_of("/?");
                std::string authority = rest.substr(0, slash);
                originForm = slash == std::string::npos ? "/" : rest.substr(slash);
                if (!originForm.empty() && originForm.front() == '?') originForm = "/" + originForm;
                auto at = authority.rfind('@');
                if (at != std::string::npos) authority.erase(0, at + 1);
                targetOk = splitAuthority(authority, rec.host, rec.port);
                if (targetOk && rec.port == 0) rec.port = 80;
            }
        }
        std::size_t index = owner->record(rec);

        bool stall;
        int refuse;
        std::optional<ProxyCredentials> basic;
        std::string realm;
        {
            std::lock_guard lock(mutex);
            stall = options.stall;
            refuse = options.refuseStatus;
            basic = options.basic;
            realm = options.realm;
        }
        if (stall) {
            client.waitPeerGone();
            return;
        }
        if (refuse) return answer(client, index, refuse);
        if (basic && rec.credentials != basic)
            return answer(client, index, 407, "Proxy-Authenticate: Basic realm=\"" + realm + "\"\r\n");
        if (!targetOk) return answer(client, index, 400);

        std::string connectHost;
        std::uint16_t localPort = resolve(rec.host, rec.port, tunnel, connectHost);
        if (localPort == 0) return answer(client, index, 502);
        int up = detail::connectLoopback(connectHost, localPort);
        if (up < 0) return answer(client, index, 502);
        detail::Channel upstream(up, acceptor.stopFd());

        if (tunnel) {
            update(index, 200, localPort);
            if (!client.writeAll("HTTP/1.1 200 Connection established\r\n\r\n")) return;
            if (!buf.empty() && !upstream.writeAll(buf)) return;
            splice(client, upstream, acceptor.stopFd(), nullptr);
            return;
        }
        update(index, 0, localPort);
        std::string out = head.method + " " + originForm + " " + head.version + "\r\n";
        for (const auto& [k, v] : head.headers) {
            std::string name = detail::lower(k);
            if (name == "proxy-authorization" || name == "proxy-connection" || name == "connection" ||
                name == "keep-alive")
                continue;
            out += k + ": " + v + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        if (!upstream.writeAll(out + buf)) return answer(client, index, 502);
        splice(client, upstream, acceptor.stopFd(), [&](std::string_view first) {
            // Record the origin's status as what the client got.
            int status = 0;
            if (first.size() >= 12 && first.substr(0, 5) == "HTTP/") status = std::atoi(std::string(first.substr(9, 3)).c_str());
            update(index, status, localPort);
        });
    }
};

ConnectProxy::ConnectProxy() : ConnectProxy(ConnectProxyOptions{}) {}

ConnectProxy::ConnectProxy(ConnectProxyOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->options = std::move(options);
    Impl* self = impl_.get();
    impl_->acceptor.start([self](int fd, int) { self->handle(fd); });
}

ConnectProxy::~ConnectProxy() { stop(); }
void ConnectProxy::stop() { impl_->acceptor.stop(); }

std::uint16_t ConnectProxy::port() const { return impl_->acceptor.port(); }
std::string ConnectProxy::hostPort() const { return "127.0.0.1:" + std::to_string(port()); }
std::string ConnectProxy::url() const { return "http://" + hostPort(); }

// Replaces an existing entry with the same key. Takes effect for requests that have not reached
// resolve yet; open tunnels keep their port.
void ConnectProxy::map(std::string hostOrHostPort, std::uint16_t localPort) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.hosts[std::move(hostOrHostPort)] = localPort;
}

// An empty optional turns the check off.
void ConnectProxy::requireBasic(std::optional<ProxyCredentials> credentials) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.basic = std::move(credentials);
}

void ConnectProxy::setStall(bool stall) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.stall = stall;
}

// 0 turns the refusal off; another value applies even to requests with correct credentials.
void ConnectProxy::setRefuseStatus(int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.refuseStatus = status;
}

int ConnectProxy::connectCount() const {
    int n = 0;
    for (const auto& r : requests()) n += r.method == "CONNECT" ? 1 : 0;
    return n;
}

// Comes from the acceptor and not from the records, so clearRecords leaves it unchanged and a
// connection without a complete head can count.
int ConnectProxy::connectionCount() const { return impl_->acceptor.accepted(); }

}  // namespace fixtures
