// Local servers: the owner-only socket folder, the listeners of registered class objects,
// starting a server program on activation, the server's wait for its last client, and window
// requests between processes.
#include "com/AtlModule.h"
#include "com/HResult.h"
#include "com/Remote.h"
#include "com/detail/Activation.h"
#include "com/detail/Channel.h"
#include "com/detail/RegKey.h"
#include "com/detail/Server.h"

#include "win/Folders.h"
#include "win/Guid.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn, so a started server gets this process's environment.
extern char** environ;

using quarnet::com::detail::Connection;

namespace
{
// A folder only this user may enter: made with mode 0700, and refused when it is not a real
// folder of this user closed to others.
bool EnsurePrivateFolder(const std::string& path)
{
    // An existing entry is no failure yet; the checks below decide whether it can be used. mkdir
    // makes one level only, so a parent has to be there first.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link planted under this name fails the S_ISDIR
    // test instead of leading to another folder.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // A folder of this user with wider rights is narrowed, not refused: 0755 & 077 is 055, so
    // chmod sets 0700, and only a failing chmod gives false.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string RootHash()
{
    // FNV-1a of the root: programs of different roots never meet.
    const CString root = quarnet::win::QuarnetRoot();
    uint64_t h = 1469598103934665603ull;
    for (char c : root.str())
    {
        // Without the cast a byte from 0x80 up could be sign-extended and flip the upper bits of
        // the hash too.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // The mask below leaves 48 bits, which is 12 hex digits plus the terminator. The short name
    // also helps socket paths fit the small limit ListenAt checks.
    char text[17];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFull));
    return text;
}

// Keeps only the hex digits of the text form, so punctuation drops out and the rest can be used in
// a file name.
std::string GuidHex(REFGUID guid)
{
    std::string out;
    const CString text = quarnet::win::GuidToString(guid);
    for (char c : text.str())
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// Holds an exclusive lock on a file for its lifetime.
class FileLock
{
public:
    // With wait the constructor blocks until the lock is free; without it a lock held elsewhere
    // fails at once. Either failure leaves Held() false, so callers that depend on the lock must
    // ask.
    FileLock(const std::string& path, bool wait)
    {
        // O_CLOEXEC matters for the lock itself: flock belongs to the open file, so a spawned
        // program that inherited the descriptor would keep the lock after this process closed it.
        m_fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0)
        {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closing the descriptor gives up the lock; the lock file itself stays in the folder.
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // Passes the descriptor, and the lock with it, to the caller, who must close it; the
    // destructor then does nothing.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// Returns a listening socket, or -1 with nothing left open. It removes whatever is at the path
// first, because bind fails on an existing name, so a caller must know that no live server uses
// the path.
int ListenAt(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must be strictly smaller, so that a zero byte of the cleared address is left to end
    // the path.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The mode is narrowed before listen, and until listen a connect is refused, so no peer gets
    // in under the wider mode.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 64) != 0)
    {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

// The listeners of this process and the connections peers made to it.
class Hub
{
public:
    static Hub& Get()
    {
        // Never deleted: the detached accept thread uses the hub until the process ends, even
        // while static objects are being destroyed.
        static auto* hub = new Hub;
        return *hub;
    }

    // Takes over fd and lockFd and adds its own reference to root; Remove gives all three back.
    // Ids start at 1, which leaves 0 free to mean "no listener".
    DWORD Add(int fd, const std::string& path, IUnknown* root, int lockFd)
    {
        std::lock_guard lock(m_mutex);
        StartLocked();
        const DWORD id = m_nextId++;
        if (root)
            root->AddRef();
        m_listeners[id] = Listener{fd, path, root, lockFd};
        // The accept thread may be asleep in poll with the old set of descriptors; waking it makes
        // it build a new set that includes this one.
        Wake();
        return id;
    }

    void Remove(DWORD id)
    {
        IUnknown* root = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                return;
            ::unlink(it->second.path.c_str());
            ::shutdown(it->second.fd, SHUT_RDWR);
            // The accept thread may be polling this descriptor right now. If it were closed here,
            // its number could be reused and the thread would accept on a stranger, so the thread
            // closes it itself at the start of its next round.
            m_toClose.push_back(it->second.fd);
            // Closing this lets another server take the class. It comes after the unlink, which
            // could otherwise delete the socket file the next server has just made.
            if (it->second.lockFd >= 0)
                ::close(it->second.lockFd);
            root = it->second.root;
            m_listeners.erase(it);
            Wake();
        }
        // Released outside the mutex: a last release may run code that calls back into the hub,
        // and the mutex is not recursive.
        if (root)
            root->Release();
    }

    // Balances the increment in Accept, so it must be called once for each connection accepted
    // there.
    void ConnectionEnded()
    {
        std::lock_guard lock(m_mutex);
        --m_serverConnections;
        m_idle.notify_all();
    }

    void LockChanged()
    {
        std::lock_guard lock(m_mutex);
        m_idle.notify_all();
    }

    // Returns once there are no connections and no locks, provided a client has ever connected or
    // the startup time is over. With a startup of 5 seconds and no client it returns after about 5
    // seconds; once a client has come and gone, it returns without waiting for the rest.
    void WaitIdle(LONG (*lockCount)(void*), void* context, std::chrono::milliseconds startup)
    {
        const auto deadline = std::chrono::steady_clock::now() + startup;
        std::unique_lock lock(m_mutex);
        for (;;)
        {
            // lockCount runs with m_mutex held, so it must not call into the hub,
            // NotifyServerLockChanged included.
            const bool idle = m_serverConnections == 0 && lockCount(context) == 0;
            if (idle && (m_everAccepted || std::chrono::steady_clock::now() >= deadline))
                return;
            // Looks again now and then as well, so a change that came between the look and the
            // wait is not missed for long.
            m_idle.wait_for(lock, std::chrono::milliseconds(200));
        }
    }

    // Neither this nor SetProcessListener locks; the caller holds Mutex() around them.
    bool HasProcessListener() const { return m_processListener != 0; }
    void SetProcessListener(DWORD id) { m_processListener = id; }
    std::mutex& Mutex() { return m_mutex; }

private:
    // root is null and lockFd is -1 for the window request listener, which serves no class.
    struct Listener
    {
        int fd;
        std::string path;
        IUnknown* root;
        int lockFd;
    };

    // Non-blocking at both ends: the drain loop must stop at an empty pipe, and Wake, which runs
    // under the mutex, must not hang on a full one.
    Hub()
    {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
    }

    void Wake()
    {
        const char c = 1;
        if (m_wake[1] >= 0 && ::write(m_wake[1], &c, 1) < 0)
        {
            // A full pipe already wakes the loop.
        }
    }

    // The caller holds m_mutex, so two first calls of Add cannot start two threads.
    void StartLocked()
    {
        if (m_started)
            return;
        m_started = true;
        std::thread([this] { AcceptLoop(); }).detach();
    }

    // Each round copies the listeners under the mutex, then polls and accepts without it, so Add
    // and Remove are never held up by a sleeping poll.
    void AcceptLoop()
    {
        for (;;)
        {
            std::vector<pollfd> fds;
            std::vector<IUnknown*> roots;
            {
                std::lock_guard lock(m_mutex);
                // No poll is running at this point, so the descriptors Remove left here can be
                // closed.
                for (int fd : m_toClose)
                    ::close(fd);
                m_toClose.clear();
                // Slot 0 is the wake pipe. Its null root keeps the two vectors in step, so fds[i]
                // and roots[i] belong to the same listener.
                fds.push_back(pollfd{m_wake[0], POLLIN, 0});
                roots.push_back(nullptr);
                for (auto& [id, l] : m_listeners)
                {
                    fds.push_back(pollfd{l.fd, POLLIN, 0});
                    roots.push_back(l.root);
                    // Remove may drop the listener's own reference while this round is polling;
                    // this one keeps the object alive until the round ends.
                    if (l.root)
                        l.root->AddRef();
                }
            }
            const int ready = ::poll(fds.data(), fds.size(), -1);
            if (ready > 0 && (fds[0].revents & POLLIN))
            {
                char drain[64];
                while (::read(m_wake[0], drain, sizeof drain) > 0)
                {
                }
            }
            for (size_t i = 1; ready > 0 && i < fds.size(); ++i)
                if (fds[i].revents & POLLIN)
                    Accept(fds[i].fd, roots[i]);
            for (IUnknown* root : roots)
                if (root)
                    root->Release();
        }
    }

    void Accept(int listenFd, IUnknown* root)
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Also the way out when the listener was removed and shut down during this round.
        if (fd < 0)
            return;
        // Only the user's own processes may call in.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
        {
            ::close(fd);
            return;
        }
        auto connection = std::make_shared<Connection>(fd, Connection::Role::Server, root, 0);
        {
            // Counted before Start, so an end reported through ServerConnectionEnded cannot come
            // before its increment.
            std::lock_guard lock(m_mutex);
            ++m_serverConnections;
            m_everAccepted = true;
        }
        connection->Start();
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<DWORD, Listener> m_listeners;
    // Descriptors taken off the list by Remove, waiting for the accept thread to close them.
    std::vector<int> m_toClose;
    DWORD m_nextId = 1;
    // [0] is the end the accept thread polls, [1] the end Wake writes to.
    int m_wake[2] = {-1, -1};
    bool m_started = false;
    int m_serverConnections = 0;
    bool m_everAccepted = false;
    DWORD m_processListener = 0;
};

// Atomic because it is set on one thread and read on those that handle requests.
std::atomic<quarnet::com::WindowActionHandler> g_windowHandler{nullptr};

// The program and arguments of a "LocalServer32" value: a quoted path with arguments after
// it, or a path alone, or a path and arguments split at the first blank when no such file is.
std::vector<std::string> CommandLine(const std::string& value)
{
    std::vector<std::string> argv;
    std::string rest;
    if (!value.empty() && value[0] == '"')
    {
        // An opening quote without its partner gives an empty list, which StartServer reports as
        // CO_E_APPNOTFOUND.
        const size_t end = value.find('"', 1);
        if (end == std::string::npos)
            return argv;
        argv.push_back(value.substr(1, end - 1));
        rest = value.substr(end + 1);
    }
    else if (::access(value.c_str(), X_OK) == 0)
        argv.push_back(value);
    else
    {
        // Reached only when the whole value is not an executable path, so "/opt/my app/srv" is
        // kept whole if it exists. Otherwise "/opt/srv -a  -b" becomes "/opt/srv", "-a" and "-b".
        const size_t blank = value.find(' ');
        argv.push_back(value.substr(0, blank));
        if (blank != std::string::npos)
            rest = value.substr(blank + 1);
    }
    // Runs of blanks count as one separator, and quotes have no meaning in this part.
    size_t i = 0;
    while (i < rest.size())
    {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < rest.size() && rest[i] != ' ')
            ++i;
        if (i > start)
            argv.push_back(rest.substr(start, i - start));
    }
    return argv;
}

// Expects that a first connect found no server. On success conn and root come from
// Connection::Connect, and the caller owns the reference in root.
HRESULT StartServer(REFCLSID clsid, const std::string& folder, const CString& path, std::shared_ptr<Connection>& conn,
                    IUnknown** root)
{
    const std::optional<CString> value = quarnet::com::detail::ReadDefault(
        HKEY_CLASSES_ROOT, "CLSID\\" + quarnet::win::GuidToString(clsid) + "\\LocalServer32");
    if (!value || value->IsEmpty())
        return REGDB_E_CLASSNOTREG;
    std::vector<std::string> args = CommandLine(value->str());
    if (args.empty() || args[0].empty())
        return CO_E_APPNOTFOUND;
    // The usual COM switch that tells a server it was started for a client and not by the user.
    args.push_back("-Embedding");

    // One process at a time starts the server; the others find it running.
    FileLock starting(folder + "/s" + GuidHex(clsid) + ".lock", true);
    // Tried again under the lock, since another process may have started the server while this one
    // waited. REGDB_E_CLASSNOTREG is the one result that means "start it"; anything else is the
    // final answer.
    HRESULT hr = Connection::Connect(path, conn, root);
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    // The server is this process's child: a thread collects it when it ends.
    auto exited = std::make_shared<std::atomic<bool>>(false);
    // The thread can outlive this call, so it shares ownership of the flag rather than pointing at
    // a local one.
    std::thread(
        [pid, exited]
        {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            *exited = true;
        })
        .detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        // Connects before looking at the exit flag and the deadline, so even the last round gives
        // the server a chance.
        hr = Connection::Connect(path, conn, root);
        if (hr != REGDB_E_CLASSNOTREG)
            return hr;
        if (*exited || std::chrono::steady_clock::now() >= deadline)
            return CO_E_SERVER_EXEC_FAILURE;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Folder()
{
    return quarnet::com::SocketFolder().str();
}
} // namespace

namespace quarnet::com
{
// Returns an empty string when no private folder can be had, and callers must stop there. The
// result looks like "/run/user/1000/qcom/" plus the 12 digits of RootHash, which keeps programs of
// different roots apart.
CString SocketFolder()
{
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    // The runtime folder counts only if it is absolute, a folder of this user and closed to
    // others; otherwise a folder under /tmp with the user id in its name is used.
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
        base = std::string(runtime) + "/qcom";
    else
        base = "/tmp/quarnet-" + std::to_string(::getuid());
    if (!EnsurePrivateFolder(base))
        return CString();
    const std::string folder = base + "/" + RootHash();
    if (!EnsurePrivateFolder(folder))
        return CString();
    return CString(folder);
}

// Names in the folder differ by first letter: "c" for a class socket, "p" for a process's window
// requests, "s" for the lock on starting a server.
CString ClassSocketPath(REFCLSID clsid)
{
    const std::string folder = Folder();
    if (folder.empty())
        return CString();
    return CString(folder + "/c" + GuidHex(clsid));
}

// The process id fills the upper 32 bits: process 1234 (0x4D2) with local id 5 gives
// 0x000004D200000005. This needs 64-bit pointers.
HWND MakeProcessWindowHandle(uint32_t localId)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>((uint64_t(::getpid()) << 32) | localId));
}

// An upper half of zero means a handle that names no process, and it is taken as belonging to this
// one.
DWORD ProcessOfWindow(HWND hwnd)
{
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    const DWORD pid = static_cast<DWORD>(value >> 32);
    return pid ? pid : static_cast<DWORD>(::getpid());
}

// Null only clears the handler; the listener stays, and requests then get E_HANDLE until a new
// handler is set.
HRESULT SetWindowActionHandler(WindowActionHandler handler)
{
    g_windowHandler = handler;
    if (handler == nullptr)
        return S_OK;
    Hub& hub = Hub::Get();
    {
        // Held only for the look, because hub.Add further down takes the same non-recursive mutex.
        std::lock_guard lock(hub.Mutex());
        if (hub.HasProcessListener())
            return S_OK;
    }
    const std::string folder = Folder();
    if (folder.empty())
        return E_ACCESSDENIED;
    const int fd = ListenAt(folder + "/p" + std::to_string(::getpid()));
    if (fd < 0)
        return E_FAIL;
    const DWORD id = hub.Add(fd, folder + "/p" + std::to_string(::getpid()), nullptr, -1);
    std::lock_guard lock(hub.Mutex());
    hub.SetProcessListener(id);
    return S_OK;
}

HRESULT ActOnWindow(HWND hwnd, WindowAction action, int argument, LONG* answer)
{
    if (answer)
        *answer = 0;
    const DWORD pid = ProcessOfWindow(hwnd);
    // A window of this process is served by a direct call, without a socket.
    if (pid == static_cast<DWORD>(::getpid()))
        return detail::HandleWindowActionHere(hwnd, action, argument, answer);
    const std::string folder = Folder();
    if (folder.empty())
        return E_ACCESSDENIED;
    std::shared_ptr<Connection> connection;
    IUnknown* root = nullptr;
    // Any failure to connect, such as a process that has ended, is reported as a bad window
    // handle.
    if (FAILED(Connection::Connect(CString(folder + "/p" + std::to_string(pid)), connection, &root)))
        return E_HANDLE;
    if (root)
        root->Release();
    const HRESULT hr = connection->CallWindow(hwnd, static_cast<uint32_t>(action), argument, answer);
    // The connection served this one call and is ended here.
    connection->Abort();
    return hr;
}

void WaitUntilServerIdle(LONG (*lockCount)(void* context), void* context, std::chrono::milliseconds startupTimeout)
{
    Hub::Get().WaitIdle(lockCount, context, startupTimeout);
}

void NotifyServerLockChanged()
{
    Hub::Get().LockChanged();
}
} // namespace quarnet::com

namespace quarnet::com::detail
{
void ServerConnectionEnded()
{
    Hub::Get().ConnectionEnded();
}

HRESULT HandleWindowActionHere(HWND hwnd, WindowAction action, int argument, LONG* answer)
{
    // Read once into a local, so a handler cleared by another thread after the test cannot turn
    // the call into a null call.
    WindowActionHandler handler = g_windowHandler.load();
    if (handler == nullptr)
        return E_HANDLE;
    // Keeps the handler from running at the same time as other code that holds the apartment lock.
    std::lock_guard apartment(ApartmentLock());
    return handler(hwnd, action, argument, answer);
}

// Connects to a running server first and starts one only when none answers. What the caller gets
// in ppv holds its own reference, so root is released whether or not the query succeeds.
HRESULT GetLocalServerClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    const std::string folder = Folder();
    if (folder.empty())
        return E_ACCESSDENIED;
    const CString path(folder + "/c" + GuidHex(rclsid));
    std::shared_ptr<Connection> connection;
    IUnknown* root = nullptr;
    HRESULT hr = Connection::Connect(path, connection, &root);
    if (hr == REGDB_E_CLASSNOTREG)
        hr = StartServer(rclsid, folder, path, connection, &root);
    if (FAILED(hr))
        return hr;
    if (root == nullptr)
        return CO_E_SERVER_EXEC_FAILURE;
    hr = root->QueryInterface(riid, ppv);
    root->Release();
    return hr;
}

HRESULT ListenForClass(REFCLSID rclsid, IUnknown* classObject, DWORD& listener)
{
    listener = 0;
    const std::string folder = Folder();
    if (folder.empty())
        return E_ACCESSDENIED;
    const std::string path = folder + "/c" + GuidHex(rclsid);
    // The lock is held for as long as the class is served: a second server finds it taken.
    FileLock serving(path + ".lock", false);
    // The lock has to be held before ListenAt, which unlinks the path and would otherwise cut off
    // a server already running.
    if (!serving.Held())
        return CO_E_OBJISREG;
    const int fd = ListenAt(path);
    if (fd < 0)
        return E_FAIL;
    // The lock descriptor moves to the hub and stays held until StopListening. On the earlier
    // failure return it is still in serving, whose destructor frees it.
    listener = Hub::Get().Add(fd, path, classObject, serving.Release());
    return S_OK;
}

void StopListening(DWORD listener)
{
    Hub::Get().Remove(listener);
}
} // namespace quarnet::com::detail
