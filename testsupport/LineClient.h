#pragma once
// A TCP client of text lines for tests of the line servers: it connects over loopback (from a
// chosen local address when given), sends bytes, and reads what arrives with a time limit.
// Header only; POSIX sockets. A call that a signal interrupts (a fuzzer's timer, a profiler) is
// carried on, not taken for a failure.

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace quarnet::test
{
class LineClient
{
    // A system call, made again while a signal interrupts it.
    template <class Call> static auto Uninterrupted(Call call)
    {
        auto result = call();
        while (result < 0 && errno == EINTR)
            result = call();
        return result;
    }

public:
    // Connects to the address (127.0.0.1 by default) and port; from, when given, is the local
    // address (any of 127.0.0.0/8).
    explicit LineClient(uint16_t port, const char* from = nullptr, const char* to = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (from)
        {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            {
                Close();
                return;
            }
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, to, &server.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && !ConnectedAfterAll())
            Close();
    }
    ~LineClient() { Close(); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool IsConnected() const { return m_fd >= 0; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes the sending side only (a client that has said all it will say); reading goes on.
    void ShutdownSend()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_WR);
    }
    bool Send(const std::string& bytes)
    {
        // An interrupted send may have sent part of the bytes: the rest follows.
        for (size_t sent = 0; m_fd >= 0;)
        {
            if (sent == bytes.size())
                return true;
            const ssize_t n =
                Uninterrupted([&] { return ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL); });
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return false;
    }
    // Reads until text holds `until` (or, with an empty `until`, until the time is up); what was
    // read, also after the time limit or when the server closed.
    std::string ReadUntil(const std::string& until, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_fd >= 0 && (until.empty() || m_buffer.find(until) == std::string::npos))
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue; // with the time that is left
            if (ready <= 0)
                break;
            char chunk[4096];
            const ssize_t n = Uninterrupted([&] { return ::recv(m_fd, chunk, sizeof chunk, 0); });
            if (n <= 0)
            {
                m_closedByPeer = true;
                break;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        std::string text;
        const size_t at = until.empty() ? std::string::npos : m_buffer.find(until);
        if (at == std::string::npos)
            text.swap(m_buffer);
        else
        {
            text = m_buffer.substr(0, at + until.size());
            m_buffer.erase(0, at + until.size());
        }
        return text;
    }
    // Whether the server closed the connection (seen by a read).
    bool WasClosedByPeer() const { return m_closedByPeer; }

private:
    // A connect that a signal interrupted goes on by itself: waits for it to end, and answers
    // whether it connected.
    bool ConnectedAfterAll() const
    {
        if (errno != EINTR)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        if (Uninterrupted([&] { return ::poll(&p, 1, -1); }) <= 0)
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }

    int m_fd = -1;
    std::string m_buffer;
    bool m_closedByPeer = false;
};
} // namespace quarnet::test
