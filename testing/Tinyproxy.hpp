// Runs the real tinyproxy binary on 127.0.0.1 as a second, independent HTTP proxy.
// Its configuration and log live in a TempDir; it is stopped (SIGTERM, then SIGKILL)
// when the object goes away, and it dies with the thread that started it.
// Give it loopback literals only (it resolves names itself).
//
//   if (!fixtures::Tinyproxy::available()) GTEST_SKIP() << "tinyproxy not installed";
//   fixtures::Tinyproxy proxy({.basic = fixtures::ProxyCredentials{"u", "p"}});
//   ... client with proxy proxy.url() ...
#pragma once

#include "testing/ConnectProxy.hpp"
#include "testing/TempDir.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fixtures {

struct TinyproxyOptions {
    std::optional<ProxyCredentials> basic{};   // BasicAuth user password
    std::vector<std::string> extraConfig{};    // more configuration lines, as given
};

class Tinyproxy {
public:
    // The binary: $TINYPROXY when set, else tinyproxy on PATH, /usr/bin or /usr/sbin.
    static std::string binary();
    static bool available() { return !binary().empty(); }

    // Starts it and returns once it accepts connections; throws when it cannot.
    explicit Tinyproxy(TinyproxyOptions options = {});
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url() const { return "http://" + hostPort(); }
    std::string log() const;                   // its log file and console output so far
    void stop();                               // idempotent

private:
    TempDir dir_{"fx-tinyproxy-"};
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace fixtures
