#include "testing/HttpServer.hpp"

#include "HttpCommon.hpp"

#include <map>
#include <openssl/ssl.h>

namespace fixtures {

HttpAnswer HttpAnswer::ok(std::string body, std::string contentType) {
    HttpAnswer a;
    a.body = std::move(body);
    a.headers.emplace_back("Content-Type", std::move(contentType));
    return a;
}

HttpAnswer HttpAnswer::withStatus(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

HttpAnswer HttpAnswer::redirect(int status, std::string location) {
    HttpAnswer a;
    a.status = status;
    a.headers.emplace_back("Location", std::move(location));
    return a;
}

// Content-Length is later computed from the full body while only sentBytes of it are written, so
// the client sees the connection end too early.
HttpAnswer HttpAnswer::truncated(std::string body, std::size_t sentBytes) {
    HttpAnswer a = ok(std::move(body));
    a.action = Action::Truncate;
    a.truncateAt = sentBytes;
    return a;
}

HttpAnswer HttpAnswer::closeWithoutAnswer() {
    HttpAnswer a;
    a.action = Action::CloseWithoutAnswer;
    return a;
}

HttpAnswer HttpAnswer::stall() {
    HttpAnswer a;
    a.action = Action::Stall;
    return a;
}

HttpAnswer HttpAnswer::trickled(std::string body, std::chrono::milliseconds interval) {
  HttpAnswer a = ok(std::move(body));
  a.action = Action::Trickle;
  a.trickleInterval = interval;
  return a;
}

struct HttpServer::Impl {
    HttpServer* owner = nullptr;   // records the requests
    HttpServerOptions options;
    SSL_CTX* ctx = nullptr;
    std::unique_ptr<detail::Acceptor> plain;
    std::unique_ptr<detail::Acceptor> tls;
    std::atomic<int> connections{0};
    std::atomic<int> tlsConnections{0};

    struct Route {
        std::vector<HttpAnswer> answers;
        std::size_t next = 0;
    };
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler;

    ~Impl() {
        if (ctx) SSL_CTX_free(ctx);
    }

    // Looks for the full target first, then for the path without its query, then asks the handler,
    // and falls back to 404. A route for "/a?x=1" therefore beats one for "/a".
    HttpAnswer pick(const HttpRequest& req) {
        std::function<std::optional<HttpAnswer>(const HttpRequest&)> h;
        {
            std::lock_guard lock(mutex);
            auto it = routes.find(req.target);
            if (it == routes.end()) it = routes.find(req.path);
            if (it != routes.end() && !it->second.answers.empty()) {
                Route& r = it->second;
                HttpAnswer a = r.answers[r.next];
                // The index stops at the last answer, which then repeats: with answers A and B,
                // three requests get A, B, B.
                if (r.next + 1 < r.answers.size()) ++r.next;
                return a;
            }
            // Copied so that the handler runs without the mutex. It may then call route() or
            // requests() without a deadlock, and slow handlers do not block other connections.
            h = handler;
        }
        if (h)
            if (auto a = h(req)) return *a;
        return HttpAnswer::withStatus(404, "not found\n");
    }

    // False when the connection must end after this answer.
    bool send(detail::Channel& ch, const HttpRequest& req, const HttpAnswer& a, bool keepAlive) {
        using Action = HttpAnswer::Action;
        if (a.action == Action::CloseWithoutAnswer) return false;
        if (a.action == Action::Stall) {
            ch.waitPeerGone();
            return false;
        }
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " +
                          (a.reason.empty() ? detail::reasonPhrase(a.status) : a.reason) + "\r\n";
        for (const auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
        bool noBody = req.method == "HEAD" || a.status == 204 || a.status == 304 || (a.status >= 100 && a.status < 200);
        if (a.chunked) {
            if (!findHeader(a.headers, "Transfer-Encoding")) out += "Transfer-Encoding: chunked\r\n";
        } else if (!findHeader(a.headers, "Content-Length") && a.status != 204 && a.status != 304) {
            out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        }
        if (!keepAlive && !findHeader(a.headers, "Connection")) out += "Connection: close\r\n";
        out += "\r\n";
        std::string body;
        if (!noBody) {
            if (a.chunked) {
                std::size_t step = a.body.size() / 3 + 1;
                for (std::size_t pos = 0; pos < a.body.size(); pos += step) {
                    std::size_t n = std::min(step, a.body.size() - pos);
                    char hex[32];
                    std::snprintf(hex, sizeof hex, "%zx\r\n", n);
                    body += hex;
                    body.append(a.body, pos, n);
                    body += "\r\n";
                }
                body += "0\r\n\r\n";
            } else {
                body = a.body;
            }
        }
        if (a.action == Action::Trickle) {
          if (!ch.writeAll(out)) return false;
          for (char c : body)
            if (!ch.pause(static_cast<int>(a.trickleInterval.count())) || !ch.writeAll(std::string_view(&c, 1)))
              return false;
          return false;
        }
        bool truncate = a.action == Action::Truncate;
        if (truncate) body.resize(std::min(body.size(), a.truncateAt));
        if (!ch.writeAll(out + body)) return false;
        return keepAlive && !truncate;
    }

    void handle(int fd, bool isTls) {
        int index = ++connections;
        if (isTls) ++tlsConnections;
        detail::Channel ch(fd, (isTls ? tls : plain)->stopFd());
        std::string sni;
        if (isTls) {
            std::string error;
            if (!ch.tlsAccept(ctx, nullptr, &error)) return;
            if (const char* n = SSL_get_servername(ch.ssl(), TLSEXT_NAMETYPE_host_name)) sni = n;
        }
        std::string buf;
        for (;;) {
            if (!ch.readUntil(buf, "\r\n\r\n", 1 << 20)) return;
            std::size_t end = buf.find("\r\n\r\n") + 4;
            HttpRequest req;
            bool parsed = detail::parseHead(buf.substr(0, end), req);
            buf.erase(0, end);
            req.tls = isTls;
            req.sni = sni;
            req.connection = index;
            bool bodyOk = parsed && detail::readBody(ch, req, buf);
            owner->record(req);
            if (!bodyOk) {
                ch.writeAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
            }
            auto conn = req.header("Connection");
            bool keepAlive = options.keepAlive && !(conn && detail::lower(*conn) == "close") &&
                             !(req.version == "HTTP/1.0" && !(conn && detail::lower(*conn) == "keep-alive"));
            HttpAnswer answer = pick(req);
            if (!send(ch, req, answer, keepAlive)) {
                if (answer.action == HttpAnswer::Action::Stall) return;
                break;
            }
        }
        ch.lingerClose();
    }
};

HttpServer::HttpServer() : HttpServer(HttpServerOptions{}) {}

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->options = std::move(options);
    Impl* self = impl_.get();
    if (impl_->options.tls) {
        const auto& id = *impl_->options.tls;
        impl_->ctx = detail::makeServerContext(id.chain, id.key ? &*id.key : nullptr);
        impl_->tls = std::make_unique<detail::Acceptor>();
        impl_->tls->start([self](int fd, int) { self->handle(fd, true); });
    }
    if (impl_->options.plain) {
        impl_->plain = std::make_unique<detail::Acceptor>();
        impl_->plain->start([self](int fd, int) { self->handle(fd, false); });
    }
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    if (impl_->plain) impl_->plain->stop();
    if (impl_->tls) impl_->tls->stop();
}

std::uint16_t HttpServer::port() const { return impl_->plain ? impl_->plain->port() : 0; }
std::uint16_t HttpServer::tlsPort() const { return impl_->tls ? impl_->tls->port() : 0; }

static std::string makeUrl(std::string_view scheme, std::string_view host, std::uint16_t port, std::string_view path) {
    std::string h(host);
    if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
    std::string p(path);
    if (p.empty() || p.front() != '/') p = "/" + p;
    return std::string(scheme) + "://" + h + ":" + std::to_string(port) + p;
}

std::string HttpServer::url(std::string_view pathAndQuery, std::string_view host) const {
    return makeUrl("http", host, port(), pathAndQuery);
}

std::string HttpServer::tlsUrl(std::string_view pathAndQuery, std::string_view host) const {
    return makeUrl("https", host, tlsPort(), pathAndQuery);
}

void HttpServer::route(std::string target, HttpAnswer answer) {
    route(std::move(target), std::vector<HttpAnswer>{std::move(answer)});
}

// Replaces an existing route for the same target and starts again at its first answer.
void HttpServer::route(std::string target, std::vector<HttpAnswer> answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[std::move(target)] = Impl::Route{std::move(answers), 0};
}

void HttpServer::setHandler(std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requestsFor(std::string_view path) const {
    std::vector<HttpRequest> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

int HttpServer::connectionCount() const { return impl_->connections.load(); }
int HttpServer::tlsConnectionCount() const { return impl_->tlsConnections.load(); }

}  // namespace fixtures
