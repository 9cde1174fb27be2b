// Small socket helpers for time-out and refusal cases.
//
//   fixtures::SilentListener silent;   // listens on 127.0.0.1, never accepts: connects succeed, reads time out
//   auto p = fixtures::closedPort();   // a port that was bound and closed again: connecting is refused
#pragma once

#include <cstdint>
#include <string>

namespace fixtures {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return port_; }
    std::string hostPort() const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback port with nothing listening on it (best effort: another process may take it).
std::uint16_t closedPort();

}  // namespace fixtures
