#include "testing/Ports.hpp"

#include "Net.hpp"

#include <unistd.h>

namespace fixtures {

SilentListener::SilentListener() {
    // Backlog 1 and never accepting: the kernel completes the handshake, nobody reads.
    fd_ = detail::listenLoopback(&port_, 1);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SilentListener::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::uint16_t closedPort() {
    std::uint16_t port = 0;
    int fd = detail::listenLoopback(&port, 1);
    ::close(fd);
    return port;
}

}  // namespace fixtures
