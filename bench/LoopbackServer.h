#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmaro::bench {

// A bare HTTP listener on 127.0.0.1 for the throughput benchmarks: one thread per connection,
// each handed to FServe with the request head already read. Plain sockets, so the server
// costs as little as possible and the clients are what is measured.
class TLoopbackServer {
public:
    // Answers one connection: the request head (up to the blank line) and the socket, which
    // the handler closes.
    using THandler = std::function<void(int fd, const std::string &request)>;

    explicit TLoopbackServer(THandler serve) : FServe(std::move(serve)) {}

    bool Start()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (FListen < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(FListen, 64) != 0
            || ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        FPort = ntohs(addr.sin_port);
        FAcceptor = std::thread([this] { AcceptLoop(); });
        return true;
    }

    ~TLoopbackServer()
    {
        FStop = true;
        if (FListen >= 0)
            ::shutdown(FListen, SHUT_RDWR);
        if (FAcceptor.joinable())
            FAcceptor.join();
        if (FListen >= 0)
            ::close(FListen);
        std::lock_guard<std::mutex> lock(FMutex);
        for (std::thread &t : FConnections)
            t.join();
    }

    quint16 Port() const { return FPort; }

private:
    void AcceptLoop()
    {
        while (!FStop) {
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            std::lock_guard<std::mutex> lock(FMutex);
            FConnections.emplace_back([this, fd] { FServe(fd, ReadRequest(fd)); });
        }
    }

    static std::string ReadRequest(int fd)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        return request;
    }

    THandler FServe;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAcceptor;
    std::mutex FMutex;
    std::list<std::thread> FConnections;
};

// A handler for TLoopbackServer: GET /<bytes> answers that many bytes with a Content-Length,
// straight from memory, sent iPiece bytes at a time (the piece size is part of what a
// benchmark measures).
inline void ServeBytes(int fd, const std::string &request, size_t iPiece)
{
    long long size = 0;
    const size_t slash = request.find('/');
    if (slash != std::string::npos)
        size = std::atoll(request.c_str() + slash + 1);
    char head[128];
    const int headLen = std::snprintf(head, sizeof head, "HTTP/1.0 200 OK\r\nContent-Length: %lld\r\n\r\n", size);
    bool ok = ::send(fd, head, size_t(headLen), MSG_NOSIGNAL) == headLen;
    static const std::vector<char> block(size_t(1) << 20, 'v');
    const long long piece = static_cast<long long>(std::min(iPiece, block.size()));
    while (ok && size > 0) {
        const ssize_t sent = ::send(fd, block.data(), size_t(std::min(size, piece)), MSG_NOSIGNAL);
        ok = sent > 0;
        if (ok)
            size -= sent;
    }
    ::close(fd);
}

} // namespace velmaro::bench
