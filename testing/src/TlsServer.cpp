/*
 * Runs a TLS endpoint for tests and keeps a record of what each accepted connection did. The
 * acceptor hands handle() a descriptor and an index counted from 1, and handle() closes, stalls,
 * or does the handshake and reads, storing its progress through update(). During the handshake the
 * SNI callback writes to the same record and may swap the certificate context. The mutex guards
 * the records, which the query methods read, and each update wakes the wait methods. The contexts
 * and options are complete before the acceptor starts, so handlers read them without the lock.
 */
#include "testing/TlsServer.hpp"

#include "Net.hpp"

#include <condition_variable>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <unistd.h>

namespace fixtures {

struct TlsServer::Impl {
    TlsServerOptions options;
    SSL_CTX* ctx = nullptr;
    std::map<std::string, SSL_CTX*> sniContexts;   // lower-case name -> context
    detail::Acceptor acceptor;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<TlsConnectionRecord> records;      // index = accept index - 1
    std::atomic<bool> stopped{false};

    ~Impl() {
        for (auto& [name, c] : sniContexts) SSL_CTX_free(c);
        if (ctx) SSL_CTX_free(ctx);
    }

    // The vector grows on demand: if index 3 comes first, default records for 1 and 2 are created
    // with it. f runs with the mutex held, so it must not call update() or a query method, which
    // would lock the same non-recursive mutex again.
    void update(int index, const std::function<void(TlsConnectionRecord&)>& f) {
        {
            std::lock_guard lock(mutex);
            if (records.size() < static_cast<std::size_t>(index)) records.resize(static_cast<std::size_t>(index));
            f(records[static_cast<std::size_t>(index) - 1]);
        }
        // Notified after the lock is dropped, so a woken waiter does not run straight into a held
        // mutex.
        changed.notify_all();
    }

    // Applies the same options to the default context and to each SNI context. A version of 0
    // leaves the library's own limit in place.
    void configure(SSL_CTX* c) {
        if (options.minVersion) SSL_CTX_set_min_proto_version(c, options.minVersion);
        if (options.maxVersion) SSL_CTX_set_max_proto_version(c, options.maxVersion);
        // OpenSSL keeps the TLS 1.3 suites apart from the list for older versions, so the two
        // strings need separate calls and separate checks.
        if (!options.cipherList.empty() && SSL_CTX_set_cipher_list(c, options.cipherList.c_str()) != 1)
            throw std::invalid_argument("cipher list: " + options.cipherList);
        if (!options.cipherSuites.empty() && SSL_CTX_set_ciphersuites(c, options.cipherSuites.c_str()) != 1)
            throw std::invalid_argument("cipher suites: " + options.cipherSuites);
        if (options.clientAuth != ClientAuth::None) {
            int mode = SSL_VERIFY_PEER;
            // A missing certificate fails the handshake through this flag and not through the
            // verify callback, so Require still holds although the callback accepts every chain.
            if (options.clientAuth == ClientAuth::Require) mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
            // Client chains are recorded, not judged.
            SSL_CTX_set_verify(c, mode, [](int, X509_STORE_CTX*) { return 1; });
            STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
            // The context takes ownership of the name list, while X509_get_subject_name only lends
            // a pointer into the certificate, so each name must be duplicated.
            for (const auto& ca : options.clientCas)
                sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(ca.get())));
            SSL_CTX_set_client_CA_list(c, names);
        }
        SSL_CTX_set_tlsext_servername_callback(c, &Impl::onServerName);
        // The context keeps this raw pointer, so the Impl must stay at one address for as long as
        // its contexts are used; holding it in a unique_ptr ensures that.
        SSL_CTX_set_tlsext_servername_arg(c, this);
    }

    // Read back from the SSL's app data by the SNI callback, to find the record it has to write.
    struct Conn {
        Impl* self;
        int index;
    };

    // Runs while the ClientHello is processed, so helloSeen and the name are kept even when the
    // handshake fails later. A client without SNI gets an empty name and sniPresent false.
    static int onServerName(SSL* ssl, int*, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        auto* conn = static_cast<Conn*>(SSL_get_app_data(ssl));
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        if (conn) {
            self->update(conn->index, [&](TlsConnectionRecord& r) {
                r.helloSeen = true;
                r.sniPresent = name != nullptr;
                r.sni = name ? name : "";
            });
        }
        if (name) {
            // The map's keys were lowered in the constructor, so the name must be lowered too:
            // Shop.Test finds shop.test. An unknown name stays on the default context and is not
            // refused.
            auto it = self->sniContexts.find(detail::lower(name));
            if (it != self->sniContexts.end()) SSL_set_SSL_CTX(ssl, it->second);
        }
        return SSL_TLSEXT_ERR_OK;
    }

    // Runs one connection to its end. Each way out sets closed, which waitForConnections() counts;
    // a new early return must do so as well.
    void handle(int fd, int index) {
        Conn conn{this, index};   // outlives the channel and its SSL object
        // The empty update creates the record and wakes waitForAccepts() before any mode-specific
        // work.
        update(index, [](TlsConnectionRecord&) {});
        if (options.mode == TlsMode::CloseAfterAccept) {
            ::close(fd);
            // Recorded after the close, so a waiter that sees closed knows the descriptor is
            // already gone.
            update(index, [](TlsConnectionRecord& r) {
                r.error = "closed after accept";
                r.closed = true;
            });
            return;
        }
        detail::Channel ch(fd, acceptor.stopFd());
        if (options.mode == TlsMode::StallAfterAccept) {
            ch.waitPeerGone();
            update(index, [](TlsConnectionRecord& r) {
                r.error = "stalled";
                r.closed = true;
            });
            return;
        }
        std::string error;
        if (!ch.tlsAccept(ctx, &conn, &error)) {
            update(index, [&](TlsConnectionRecord& r) {
                r.error = error;
                r.closed = true;
            });
            return;
        }
        SSL* ssl = ch.ssl();
        update(index, [&](TlsConnectionRecord& r) {
            r.handshakeOk = true;
            r.sessionReused = SSL_session_reused(ssl) == 1;
            r.version = SSL_get_version(ssl);
            r.cipher = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
            if (X509* peer = SSL_get0_peer_certificate(ssl)) {
                // A null pointer makes i2d_X509 allocate the buffer, which then has to be freed
                // here. The peer certificate itself is only borrowed.
                unsigned char* out = nullptr;
                int len = i2d_X509(peer, &out);
                if (len > 0) r.clientChain.emplace_back(out, out + len);
                OPENSSL_free(out);
                // On the server side the stack excludes the peer's own certificate.
                if (STACK_OF(X509)* rest = SSL_get_peer_cert_chain(ssl)) {
                    for (int i = 0; i < sk_X509_num(rest); ++i) {
                        // Must be reset on each round, or i2d_X509 would write into the buffer
                        // just freed.
                        out = nullptr;
                        len = i2d_X509(sk_X509_value(rest, i), &out);
                        if (len > 0) r.clientChain.emplace_back(out, out + len);
                        OPENSSL_free(out);
                    }
                }
            }
        });
        bool responded = false;
        for (;;) {
            char buf[16384];
            long n = ch.read(buf, sizeof buf);
            if (n <= 0) break;
            update(index, [&](TlsConnectionRecord& r) { r.appData.append(buf, static_cast<std::size_t>(n)); });
            // The response goes out once, after the first successful read, whether or not that
            // read held a whole request. Reading then goes on, so later data is still recorded.
            if (options.response && !responded) {
                responded = true;
                if (!ch.writeAll(*options.response)) break;
            }
        }
        // Set while ch is still in scope: here closed means that the read loop has ended.
        update(index, [](TlsConnectionRecord& r) { r.closed = true; });
    }
};

TlsServer::TlsServer(TlsServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    auto& o = impl_->options;
    // Without a chain, ctx stays null in the other modes; that fits only modes in which handle()
    // returns before tlsAccept.
    if (o.mode == TlsMode::Normal || !o.chain.empty()) {
        impl_->ctx = detail::makeServerContext(o.chain, o.key ? &*o.key : nullptr);
        impl_->configure(impl_->ctx);
        for (const auto& [name, chain] : o.chainsBySni) {
            SSL_CTX* c = detail::makeServerContext(chain, nullptr);
            // The default context went through the same options first, so a bad cipher string has
            // already thrown there, with that context owned by the Impl.
            impl_->configure(c);
            impl_->sniContexts[detail::lower(name)] = c;
        }
    }
    Impl* self = impl_.get();
    // Must come last, because a connection may be handled at once and reads the options and
    // contexts set up above.
    impl_->acceptor.start([self](int fd, int index) { self->handle(fd, index); });
}

// Stopping has to come first: ~Impl frees the contexts in its body, before its acceptor member is
// destroyed.
TlsServer::~TlsServer() { stop(); }

void TlsServer::stop() { impl_->acceptor.stop(); }

std::uint16_t TlsServer::port() const { return impl_->acceptor.port(); }
std::string TlsServer::hostPort() const { return "127.0.0.1:" + std::to_string(port()); }
int TlsServer::acceptCount() const { return impl_->acceptor.accepted(); }

int TlsServer::helloCount() const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const auto& r : impl_->records) n += r.helloSeen ? 1 : 0;
    return n;
}

int TlsServer::handshakeCount() const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const auto& r : impl_->records) n += r.handshakeOk ? 1 : 0;
    return n;
}

int TlsServer::reusedCount() const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const auto& r : impl_->records) n += (r.handshakeOk && r.sessionReused) ? 1 : 0;
    return n;
}

std::size_t TlsServer::appBytesReceived() const {
    std::lock_guard lock(impl_->mutex);
    std::size_t n = 0;
    for (const auto& r : impl_->records) n += r.appData.size();
    return n;
}

// One entry for each hello in accept order, repeats included; a hello without SNI adds an empty
// string.
std::vector<std::string> TlsServer::snisSeen() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& r : impl_->records)
        if (r.helloSeen) out.push_back(r.sni);
    return out;
}

// Returns a copy made under the lock, so later traffic does not change what the caller holds.
std::vector<TlsConnectionRecord> TlsServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

// Waits for finished connections, not accepted ones: with n = 2, one closed and one still open
// keep it waiting. Returns false if the time runs out first.
bool TlsServer::waitForConnections(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        int closed = 0;
        for (const auto& r : impl_->records) closed += r.closed ? 1 : 0;
        return closed >= n;
    });
}

bool TlsServer::waitForAccepts(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Counts record slots, which exist before any handshake, so stalled and failed connections
    // count too.
    return impl_->changed.wait_for(lock, timeout, [&] { return static_cast<int>(impl_->records.size()) >= n; });
}

}  // namespace fixtures
