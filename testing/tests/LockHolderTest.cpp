/*
 * Tests two fixtures: a lock holder that keeps a file locked from another process, and helpers for
 * ports that stay silent or refuse. The lock tests probe the file with tryLock(), which opens it
 * anew each time and drops any lock it gets.
 */
#include "testing/LockHolder.hpp"
#include "testing/Ports.hpp"
#include "testing/TempDir.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// errno of a non-blocking exclusive flock on a fresh descriptor; 0 when it was granted.
int tryLock(const std::filesystem::path& file) {
    // flock belongs to the open file description, so a fresh open conflicts with a lock held
    // elsewhere, even by this same process. A failed open gives -1, which matches no errno.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(fd);
    return r;
}

}  // namespace

TEST(LockHolder, HoldsTheLockFromAnotherProcessUntilReleased) {
    TempDir dir;
    auto file = dir / "app.lx";   // created by the holder
    {
        LockHolder lock(file);
        EXPECT_TRUE(lock.held());
        EXPECT_NE(lock.pid(), ::getpid());
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(tryLock(file), EWOULDBLOCK);
        lock.release();
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(tryLock(file), 0);
    }
    {
        LockHolder lock(file);
        EXPECT_EQ(tryLock(file), EWOULDBLOCK);
    }
    EXPECT_EQ(tryLock(file), 0);   // the destructor released it
}

TEST(LockHolder, FailsWithinItsTimeOutWhenTheLockIsTaken) {
    TempDir dir;
    auto file = dir.write("busy", "");
    // This time the test holds the lock itself, so the holder has to give up after 300 ms.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_THROW(LockHolder(file, std::chrono::milliseconds(300)), std::runtime_error);
    // A missing folder means that the lock file cannot be created, which must throw as well.
    EXPECT_THROW(LockHolder(dir / "no such folder" / "f"), std::runtime_error);
    ::close(fd);
    // The holder must not keep a copy of our descriptor (and with it our lock) alive.
    int mine = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock lasts until the last copy of its descriptor is closed. If the holder had inherited
    // one, closing ours would not free the file.
    ASSERT_EQ(::flock(mine, LOCK_EX), 0);
    LockHolder other(dir / "other");
    ::close(mine);
    EXPECT_EQ(tryLock(file), 0);
}

TEST(Ports, SilentListenerConnectsButNeverAnswersAndClosedPortRefuses) {
    // Hands the descriptor back even when connect fails, so the caller has to close it in both
    // cases.
    auto connectTo = [](std::uint16_t port, int* fdOut) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
        *fdOut = fd;
        return r;
    };
    SilentListener silent;
    int fd = -1;
    ASSERT_EQ(connectTo(silent.port(), &fd), 0);
    // 300000 us is 300 ms, after which recv fails with EAGAIN if nothing came.
    timeval tv{0, 300000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    ::close(fd);

    // Refusal shows that nothing listens there, unlike the silent port, which accepts the
    // connection.
    EXPECT_EQ(connectTo(closedPort(), &fd), ECONNREFUSED);
    ::close(fd);
}
