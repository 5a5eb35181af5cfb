/*
 * Carries command text from one process to another of the same user over a Unix socket and hands
 * it to the GUI thread as a WM_DDE_EXECUTE message. SendDdeCommand writes a four-byte length and
 * the text, then waits; ServerLoop, on its own thread, accepts the connection and ServeConnection
 * turns the text into a memory block and posts it under a made-up window handle. An answer posted
 * to that handle reaches PostToDdeClient, which sends the status back, while FinishDdeExecute
 * answers 0 instead. The clients table links both threads: whoever takes an entry out under the
 * mutex must free its block and close its socket.
 */
#include "afx/Dde.h"

#include "afx/Wnd.h"
#include "win/WriteAll.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Commands longer than this are refused before anything is allocated for them.
constexpr uint32_t kMaxCommandBytes = 64 * 1024;
constexpr UINT_PTR kClientBase = 0x7D000000; // pseudo window handles of waiting senders

std::mutex g_pairsMutex;
// The key is the number that travels as lParam. Unpacking leaves the entry in place, so it stays
// until FreeDDElParam or ReuseDDElParam removes it.
std::map<LPARAM, std::pair<UINT_PTR, UINT_PTR>> g_pairs;
LPARAM g_nextPair = 0x6D000000;

struct Client
{
    // Stays open after ServeConnection returns, because the answer is written to it later.
    int fd = -1;
    HGLOBAL mem = nullptr; // the command block, freed once the sender has its answer
};

struct Server
{
    // Guards clients and nextClient. The listening socket, pipe, path and thread id are set before
    // the thread starts, and the descriptors are closed only after it is joined.
    std::mutex mutex;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    std::thread thread;
    CString path;
    DWORD guiThread = 0;
    std::map<UINT_PTR, Client> clients;
    UINT_PTR nextClient = kClientBase;
    std::atomic<bool> running{false};
};
Server g_server;

// Reads exactly n bytes unless the peer goes away or the deadline passes.
bool ReadAll(int fd, void* data, size_t n, int timeoutMs)
{
    char* p = static_cast<char*>(data);
    while (n > 0)
    {
        pollfd pfd{fd, POLLIN, 0};
        // The timeout applies to each wait for more bytes and starts afresh after each piece.
        int r = ::poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        // A stream socket may give fewer bytes than asked for, so p and n advance by what came; 0
        // means the peer has closed.
        ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Lowest byte first, whatever the machine's order: 0x8000 is written as 00 80 00 00.
void PutU32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetU32(const unsigned char* b)
{
    // Each byte is widened before the shift, so that a top byte of 0x80 or more does not run into
    // the sign bit of an int.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

// Drops everything but ASCII letters, digits, '-' and '_', so a name cannot bring in a '/' and
// lead out of the folder. "My App!" becomes "MyApp"; names that differ only in dropped characters
// share one socket.
CString SafeName(const CString& appName)
{
    std::string out;
    for (char ch : appName.str())
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_')
            out += ch;
    if (out.empty())
        out = "app";
    return CString(out.substr(0, 40));
}

// The folder must be ours, a real folder and closed to everyone else; a folder that is not is never used.
bool EnsurePrivateFolder(const std::string& dir, CString* error)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    {
        if (error)
            error->Format("The folder %s cannot be created: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even if it leads to a good
    // folder. Any permission bit for group or others also refuses it: 0750 & 077 leaves 050.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    {
        if (error)
            error->Format("The folder %s is not private to this user; the program does not use it.", dir.c_str());
        return false;
    }
    return true;
}

// Takes over the descriptor: each early return closes it, and otherwise it passes to the clients
// entry.
void ServeConnection(int fd)
{
    // Only processes of the same user may hand us commands.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
    {
        ::close(fd);
        return;
    }
    unsigned char head[4];
    if (!ReadAll(fd, head, 4, 5000))
    {
        ::close(fd);
        return;
    }
    const uint32_t n = GetU32(head);
    if (n > kMaxCommandBytes)
    {
        unsigned char answer[4];
        PutU32(answer, 0);
        quarnet::win::SendAll(fd, answer, 4);
        ::close(fd);
        return;
    }
    std::string text(n, '\0');
    if (n && !ReadAll(fd, text.data(), n, 5000))
    {
        ::close(fd);
        return;
    }
    // One byte more for the terminating zero, so an empty command still gives a valid empty
    // string.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n + 1);
    if (!mem)
    {
        ::close(fd);
        return;
    }
    char* p = static_cast<char*>(GlobalLock(mem));
    std::memcpy(p, text.data(), n);
    p[n] = 0;
    GlobalUnlock(mem);

    HWND client;
    DWORD gui;
    {
        // The entry must be in the table before the message is posted, since the GUI thread may
        // answer before the post returns. Handles go up by 4: 0x7D000000, then 0x7D000004.
        std::lock_guard lock(g_server.mutex);
        client = reinterpret_cast<HWND>(g_server.nextClient);
        g_server.nextClient += 4;
        g_server.clients[reinterpret_cast<UINT_PTR>(client)] = Client{fd, mem};
        gui = g_server.guiThread;
    }
    HWND target = quarnet::afx::detail::DdeTargetWindow();
    const LPARAM lp = PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(mem));
    BOOL posted = target ? PostMessage(target, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), lp)
                         : PostThreadMessage(gui, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), lp);
    // Nobody will answer a message that was not posted, so the entry is removed here and the
    // sender gets 0 at once.
    if (!posted)
        quarnet::afx::detail::FinishDdeExecute(client);
}

// Requests are read one after another, but the loop does not wait for their answers, which are
// sent from wherever the command is finished.
void ServerLoop()
{
    for (;;)
    {
        pollfd fds[2] = {{g_server.listenFd, POLLIN, 0}, {g_server.wakePipe[0], POLLIN, 0}};
        // There is no timeout; a byte in the wake pipe is how StopDdeServer ends this wait.
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN))
            return;
        if (fds[0].revents & POLLIN)
        {
            int fd = ::accept4(g_server.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                ServeConnection(fd);
        }
    }
}

int ConnectTo(const CString& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy includes the terminating zero; DdeSocketPath has already refused paths that would
    // not fit.
    std::memcpy(addr.sun_path, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// An execute message carries the block handle itself as lParam and drops uiLo. Other messages
// store both values and carry a number to look them up by.
LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi)
{
    if (msg == WM_DDE_EXECUTE)
        return static_cast<LPARAM>(uiHi);
    std::lock_guard lock(g_pairsMutex);
    const LPARAM id = g_nextPair++;
    g_pairs[id] = {uiLo, uiHi};
    return id;
}

BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR puiLo, PUINT_PTR puiHi)
{
    if (msg == WM_DDE_EXECUTE)
    {
        if (puiLo)
            *puiLo = 0;
        if (puiHi)
            *puiHi = static_cast<UINT_PTR>(lParam);
        return TRUE;
    }
    std::lock_guard lock(g_pairsMutex);
    auto it = g_pairs.find(lParam);
    // An unknown or already freed number leaves the caller's variables untouched.
    if (it == g_pairs.end())
        return FALSE;
    if (puiLo)
        *puiLo = it->second.first;
    if (puiHi)
        *puiHi = it->second.second;
    return TRUE;
}

// The old number is no longer valid afterwards; the caller must send the returned one.
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi)
{
    FreeDDElParam(msgIn, lParam);
    return PackDDElParam(msgOut, uiLo, uiHi);
}

BOOL FreeDDElParam(UINT msg, LPARAM lParam)
{
    if (msg == WM_DDE_EXECUTE)
        return TRUE;
    std::lock_guard lock(g_pairsMutex);
    return g_pairs.erase(lParam) ? TRUE : FALSE;
}

namespace quarnet::afx
{
// Server and sender both work out the path here, so they meet only if they pass the same name and
// see the same XDG_RUNTIME_DIR. An empty result means failure.
CString DdeSocketPath(const CString& appName, CString* error)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && runtime[0] == '/' ? runtime : "/tmp";
    std::string dir = base + "/quarnet-" + std::to_string(::getuid());
    if (!EnsurePrivateFolder(dir, error))
        return CString();
    std::string path = dir + "/" + SafeName(appName).str() + ".dde";
    // Equality is refused too, as the terminating zero needs a byte: with the 108 bytes of Linux,
    // 107 characters fit and 108 do not.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
    {
        if (error)
            error->Format("The socket path %s is too long.", path.c_str());
        return CString();
    }
    return CString(path);
}

BOOL StartDdeServer(const CString& appName, DWORD guiThread)
{
    // A second call changes nothing: the first name and GUI thread stay in use.
    if (g_server.running)
        return TRUE;
    CString path = DdeSocketPath(appName);
    if (path.IsEmpty())
        return FALSE;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FALSE;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        if (errno != EADDRINUSE)
        {
            ::close(fd);
            return FALSE;
        }
        // Someone answers: another instance serves. No one: a socket left by an instance that ended.
        int probe = ConnectTo(path);
        if (probe >= 0)
        {
            ::close(probe);
            ::close(fd);
            return FALSE;
        }
        ::unlink(path.GetString());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        {
            ::close(fd);
            return FALSE;
        }
    }
    ::chmod(path.GetString(), 0600);
    if (::listen(fd, 8) != 0 || ::pipe2(g_server.wakePipe, O_CLOEXEC) != 0)
    {
        ::close(fd);
        ::unlink(path.GetString());
        return FALSE;
    }
    // All of this is set before the thread starts, because ServerLoop reads it without the lock.
    g_server.listenFd = fd;
    g_server.path = path;
    g_server.guiThread = guiThread;
    g_server.running = true;
    g_server.thread = std::thread(ServerLoop);
    return TRUE;
}

void StopDdeServer()
{
    if (!g_server.running)
        return;
    const char x = 1;
    (void)!::write(g_server.wakePipe[1], &x, 1);
    // Only after the join may the descriptors be closed, as the loop polls them until then; no new
    // client can be added after it either.
    g_server.thread.join();
    ::close(g_server.listenFd);
    ::close(g_server.wakePipe[0]);
    ::close(g_server.wakePipe[1]);
    ::unlink(g_server.path.GetString());
    g_server.listenFd = -1;
    g_server.running = false;
    std::lock_guard lock(g_server.mutex);
    // Senders still waiting see their connection close, so their SendDdeCommand returns 0.
    for (auto& [h, c] : g_server.clients)
    {
        ::close(c.fd);
        GlobalFree(c.mem);
    }
    g_server.clients.clear();
}

bool IsDdeServerRunning()
{
    return g_server.running;
}

// Returns -1 when no server can be reached, 1 when the answer has bit 0x8000 set, and 0 for a
// refusal, a failed transfer or no answer in time.
int SendDdeCommand(const CString& appName, const CString& command, DWORD timeoutMs)
{
    CString path = DdeSocketPath(appName);
    if (path.IsEmpty())
        return -1;
    int fd = ConnectTo(path);
    if (fd < 0)
        return -1;
    if (static_cast<uint32_t>(command.GetLength()) > kMaxCommandBytes)
    {
        ::close(fd);
        return 0;
    }
    unsigned char head[4];
    PutU32(head, static_cast<uint32_t>(command.GetLength()));
    if (quarnet::win::SendAll(fd, head, 4) != 0 ||
        quarnet::win::SendAll(fd, command.GetString(), static_cast<size_t>(command.GetLength())) != 0)
    {
        ::close(fd);
        return 0;
    }
    unsigned char answer[4];
    // The cap keeps the value positive as an int; poll takes a negative timeout as no limit.
    const bool got = ReadAll(fd, answer, 4, static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)));
    ::close(fd);
    return got && (GetU32(answer) & 0x8000) ? 1 : 0;
}

namespace detail
{
bool IsDdeClientWindow(HWND hWnd)
{
    std::lock_guard lock(g_server.mutex);
    return g_server.clients.count(reinterpret_cast<UINT_PTR>(hWnd)) != 0;
}

// Returns false if the handle is not a waiting sender. The entry is taken out under the lock, so a
// sender is answered once, and the socket is written after the lock is released. A message other
// than WM_DDE_ACK leaves the status 0, which the sender reads as a refusal.
bool PostToDdeClient(HWND hWnd, UINT msg, WPARAM, LPARAM lParam)
{
    Client c;
    {
        std::lock_guard lock(g_server.mutex);
        auto it = g_server.clients.find(reinterpret_cast<UINT_PTR>(hWnd));
        if (it == g_server.clients.end())
            return false;
        c = it->second;
        g_server.clients.erase(it);
    }
    const int fd = c.fd;
    UINT_PTR status = 0, data = 0;
    if (msg == WM_DDE_ACK)
    {
        UnpackDDElParam(WM_DDE_ACK, lParam, &status, &data);
        FreeDDElParam(WM_DDE_ACK, lParam);
    }
    // The sender's side owns the command block and frees it once answered.
    GlobalFree(c.mem);
    unsigned char answer[4];
    PutU32(answer, static_cast<uint32_t>(status));
    quarnet::win::SendAll(fd, answer, 4);
    ::close(fd);
    return true;
}

// Answers 0 for a command that got no acknowledgement; if the sender was already answered, its
// entry is gone and nothing happens.
void FinishDdeExecute(HWND client)
{
    int fd = -1;
    {
        std::lock_guard lock(g_server.mutex);
        auto it = g_server.clients.find(reinterpret_cast<UINT_PTR>(client));
        if (it == g_server.clients.end())
            return;
        fd = it->second.fd;
        GlobalFree(it->second.mem);
        g_server.clients.erase(it);
    }
    unsigned char answer[4];
    PutU32(answer, 0);
    quarnet::win::SendAll(fd, answer, 4);
    ::close(fd);
}
} // namespace detail
} // namespace quarnet::afx
