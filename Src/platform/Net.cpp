/*
 * Implements the socket interface over POSIX calls and picks the backend every caller reaches.
 * Net::instance() returns whatever setInstance installed, or one function-static PosixNet when
 * nothing is installed; the atomic pointer lets that choice be read from any thread.
 * PosixNet::connect makes a non-blocking socket and polls it in 20 ms steps, checking the caller's
 * stop flag before each step, until it becomes writable, the timeout runs out or an error comes.
 * send and recv turn errno into IoResult kinds, so callers retry on kWouldBlock instead of
 * blocking.
 */
#include "platform/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {
// Null until a set installs a backend, and null again once a set puts null back.
std::atomic<Net*> g_installed{nullptr};

PosixNet& posixNet() {
    static PosixNet backend;
    return backend;
}

// Connect failures report the socket's pending error.
int pendingError(Socket socket) {
    int error = 0;
    socklen_t size = sizeof error;
    // When getsockopt itself fails, its own errno stands in for the connection's error.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}
}  // namespace

std::string errorName(int error) {
    // strerrorname_np returns null for a number it has no name for, so 9999 reads "errno 9999".
    const char* name = ::strerrorname_np(error);
    return name ? std::string(name) : "errno " + std::to_string(error);
}

Net& Net::instance() {
    Net* installed = g_installed.load();
    return installed ? *installed : posixNet();
}

void Net::setInstance(Net* backend) { g_installed.store(backend); }

ConnectResult OfflineNet::connect(std::uint32_t, std::uint16_t, const std::atomic<std::uint32_t>&) {
    ConnectResult result;
    result.reason = errorName(ENETUNREACH);
    return result;
}

bool parseDottedAddress(const std::string& text, std::uint32_t& address) {
    in_addr parsed{};
    // inet_pton accepts only the four-part dotted form; anything else, a host name among it,
    // returns false and leaves `address` untouched.
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::vector<std::uint32_t> PosixNet::resolve(const std::string& host) {
    std::uint32_t address = 0;
    // A literal address skips the resolver and comes back as the only entry.
    if (parseDottedAddress(host, address)) return {address};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::uint32_t> addresses;
    // A failed lookup yields an empty list; `found` is freed only after getaddrinfo succeeded.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        addresses.push_back(ntohl(in->sin_addr.s_addr));
    }
    ::freeaddrinfo(found);
    return addresses;
}

ConnectResult PosixNet::connect(std::uint32_t address, std::uint16_t port,
                                const std::atomic<std::uint32_t>& stop) {
    ConnectResult result;
    // SOCK_NONBLOCK makes ::connect return at once, usually with EINPROGRESS; SOCK_CLOEXEC keeps
    // the socket out of programs started by exec.
    Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        result.socketFailed = true;
        result.reason = errorName(errno);
        return result;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    int error = 0;
    // A connection that completes at once leaves error at 0 and skips the wait.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) error = errno;
    if (error == EINPROGRESS) {
        // Assumed until the socket reports otherwise, so a wait that runs out is logged as
        // ETIMEDOUT; 10000 / 20 allows at most 500 polls.
        error = ETIMEDOUT;
        for (std::uint32_t waited = 0; waited < kConnectTimeoutMs; waited += kWaitStepMs) {
            // Checked before each step, so a stop is seen within about one 20 ms step.
            if (stop.load() != 0) {
                result.stopped = true;
                break;
            }
            pollfd entry{socket, POLLOUT, 0};
            int ready = ::poll(&entry, 1, static_cast<int>(kWaitStepMs));
            // An interrupted poll counts as a spent step and the loop goes on.
            if (ready < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (ready > 0) {
                // Writable means the attempt has finished; SO_ERROR then says whether it succeeded
                // (0) or failed, e.g. ECONNREFUSED.
                error = pendingError(socket);
                break;
            }
        }
    }
    // From here the caller holds the socket and ends it through close().
    if (error == 0 && !result.stopped) {
        result.socket = socket;
        return result;
    }
    ::close(socket);
    result.reason = result.stopped ? "Stopped" : errorName(error);
    return result;
}

IoResult PosixNet::send(Socket socket, const void* data, std::size_t size) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE; a
    // partial send is kDone with fewer bytes than asked.
    ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return {IoResult::kDone, static_cast<std::size_t>(sent), 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoResult::kWouldBlock, 0, 0};
    return {IoResult::kError, 0, errno};
}

IoResult PosixNet::recv(Socket socket, void* data, std::size_t size) {
    // recv of no bytes answers 0, the same as a peer that closed: a read of
    // nothing is done at once instead.
    if (size == 0) return {IoResult::kDone, 0, 0};
    ssize_t received = ::recv(socket, data, size, 0);
    if (received > 0) return {IoResult::kDone, static_cast<std::size_t>(received), 0};
    // Zero from a non-empty read means the peer shut down its side.
    if (received == 0) return {IoResult::kClosed, 0, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoResult::kWouldBlock, 0, 0};
    return {IoResult::kError, 0, errno};
}

// The poll's result is ignored; the caller learns the outcome by trying send again.
void PosixNet::waitWritable(Socket socket) {
    pollfd entry{socket, POLLOUT, 0};
    ::poll(&entry, 1, static_cast<int>(kWaitStepMs));
}

void PosixNet::shutdownSend(Socket socket) {
    // Negative sockets such as kNoSocket are ignored.
    if (socket >= 0) ::shutdown(socket, SHUT_WR);
}

void PosixNet::close(Socket socket) {
    if (socket >= 0) ::close(socket);
}

}  // namespace net
