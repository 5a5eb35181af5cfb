#include "com/detail/Channel.h"
#include "com/detail/Server.h"

#include "com/ErrorInfo.h"
#include "com/HResult.h"
#include "com/MainLoop.h"
#include "win/Exception.h"
#include "win/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarnet::com::detail
{
const IID IID_IRemoteObject = {0x9C3F7A52, 0x1B4E, 0x4D8A, {0xB6, 0x2C, 0x51, 0x7E, 0x09, 0xA4, 0x3D, 0x60}};

// A thread waiting for the answer to its call; the calls the peer (or another peer) makes back
// on the same logical thread are handed to it.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t chain = 0;
    uint64_t sequence = 0; // of the answer
    bool done = false;
    bool dead = false;
    Message reply;
    struct Nested
    {
        std::shared_ptr<Connection> connection;
        Message message;
        uint64_t sequence; // among what the connection handed to waiting threads
    };
    std::deque<Nested> nested;
};

namespace
{
thread_local uint64_t t_chain = 0;

// While a thread serves a call of a peer, the releases of that peer's objects wait until the
// answer has gone: the answer may name those objects, and the peer must read it before it lets
// them go.
struct DeferredRelease
{
    std::shared_ptr<Connection> connection;
    uint64_t id;
    uint32_t count;
};
thread_local int t_serving = 0;
thread_local std::vector<DeferredRelease> t_deferred;

uint64_t NewChain()
{
    static std::atomic<uint32_t> counter{1};
    return (uint64_t(getpid()) << 32) | counter.fetch_add(1);
}

// Every waiting thread of the process by its logical thread, innermost call last.
std::mutex& ChainMutex()
{
    static std::mutex m;
    return m;
}
std::map<uint64_t, std::vector<Waiter*>>& Chains()
{
    static auto* chains = new std::map<uint64_t, std::vector<Waiter*>>;
    return *chains;
}

bool ReadFull(int fd, void* p, size_t n)
{
    auto* b = static_cast<uint8_t*>(p);
    while (n > 0)
    {
        const ssize_t got = ::recv(fd, b, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        b += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool ReadMessage(int fd, Message& m)
{
    if (!ReadFull(fd, &m.header, sizeof m.header))
        return false;
    if (m.header.magic != kWireMagic || m.header.length > kMaxPayload || m.header.kind < 1 || m.header.kind > 6)
        return false;
    m.payload.resize(m.header.length);
    return m.header.length == 0 || ReadFull(fd, m.payload.data(), m.header.length);
}

void WriteErrorObject(Writer& w, HRESULT hr)
{
    IErrorInfo* info = nullptr;
    if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK && info)
    {
        BSTR source = nullptr;
        BSTR description = nullptr;
        BSTR helpFile = nullptr;
        DWORD context = 0;
        GUID guid = GUID_NULL;
        info->GetSource(&source);
        info->GetDescription(&description);
        info->GetHelpFile(&helpFile);
        info->GetHelpContext(&context);
        info->GetGUID(&guid);
        info->Release();
        w.U8(1);
        w.Bstr(source);
        w.Bstr(description);
        w.Bstr(helpFile);
        w.U32(context);
        w.Guid(guid);
        SysFreeString(source);
        SysFreeString(description);
        SysFreeString(helpFile);
        return;
    }
    w.U8(0);
}

bool ReadErrorObject(Reader& r)
{
    if (r.U8() == 0)
    {
        SetErrorInfo(0, nullptr);
        return r.Ok();
    }
    BSTR source = nullptr;
    BSTR description = nullptr;
    BSTR helpFile = nullptr;
    bool ok = r.Bstr(source) && r.Bstr(description) && r.Bstr(helpFile);
    const DWORD context = r.U32();
    const GUID guid = r.Guid();
    ok = ok && r.Ok();
    if (ok)
    {
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create)))
        {
            create->SetSource(source);
            create->SetDescription(description);
            create->SetHelpFile(helpFile);
            create->SetHelpContext(context);
            create->SetGUID(guid);
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
            {
                SetErrorInfo(0, info);
                info->Release();
            }
            create->Release();
        }
    }
    SysFreeString(source);
    SysFreeString(description);
    SysFreeString(helpFile);
    return ok;
}
} // namespace

std::recursive_mutex& ApartmentLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

namespace
{
// Work handed to the loop thread by a connection's thread, which waits until it is done.
struct MainTask
{
    std::function<void()> run;
    bool done = false;
};

struct MainLoopState
{
    std::mutex mutex;
    std::condition_variable doneWake;
    bool installed = false;
    MainLoopHooks hooks{};
    std::thread::id thread;
    std::deque<MainTask*> tasks;
    std::vector<Waiter*> waiters; // the loop thread's calls that wait, innermost last
};

MainLoopState& MainLoop()
{
    static auto* state = new MainLoopState;
    return *state;
}

void FinishTask(MainTask& task)
{
    MainLoopState& s = MainLoop();
    std::lock_guard lock(s.mutex);
    task.done = true;
    s.doneWake.notify_all();
}

// Runs the work on the loop thread when one is installed (waiting for it there), else here.
void RunInApartment(const std::function<void()>& run)
{
    MainLoopState& s = MainLoop();
    MainTask task{run};
    MainLoopHooks hooks{};
    {
        std::lock_guard lock(s.mutex);
        if (!s.installed || s.thread == std::this_thread::get_id())
            hooks.wake = nullptr;
        else
        {
            s.tasks.push_back(&task);
            hooks = s.hooks;
            // A call of the loop thread that waits is woken to serve it at once.
            if (!s.waiters.empty())
            {
                Waiter* top = s.waiters.back();
                std::lock_guard waiting(top->mutex);
                top->wake.notify_all();
            }
        }
    }
    if (hooks.wake == nullptr)
    {
        run();
        return;
    }
    hooks.wake(hooks.context);
    std::unique_lock lock(s.mutex);
    s.doneWake.wait(lock, [&] { return task.done; });
}

bool HasMainTasks()
{
    MainLoopState& s = MainLoop();
    std::lock_guard lock(s.mutex);
    return !s.tasks.empty();
}
} // namespace

Connection::Connection(int fd, Role role, IUnknown* root, uint32_t peerPid)
    : m_fd(fd), m_role(role), m_root(root), m_peerPid(peerPid)
{
    if (m_root)
        m_root->AddRef();
    m_welcomed = role == Role::Client;
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_root)
        m_root->Release();
}

void Connection::Start()
{
    auto self = shared_from_this();
    std::thread([self] { self->ReadLoop(); }).detach();
    std::thread([self] { self->WorkLoop(); }).detach();
}

void Connection::Abort()
{
    m_alive = false;
    ::shutdown(m_fd, SHUT_RDWR);
}

bool Connection::Send(MessageKind kind, uint32_t callId, uint64_t chain, const std::vector<uint8_t>& payload)
{
    if (!m_alive || payload.size() > kMaxPayload)
        return false;
    MessageHeader header{kWireMagic, static_cast<uint32_t>(kind), callId, static_cast<uint32_t>(payload.size()), chain};
    std::lock_guard lock(m_sendMutex);
    if (quarnet::win::SendAll(m_fd, &header, sizeof header) != 0 ||
        (!payload.empty() && quarnet::win::SendAll(m_fd, payload.data(), payload.size()) != 0))
    {
        Abort();
        return false;
    }
    return true;
}

void Connection::ReadLoop()
{
    for (;;)
    {
        Message m;
        if (!ReadMessage(m_fd, m))
            break;
        const auto kind = static_cast<MessageKind>(m.header.kind);
        if (!m_welcomed)
        {
            // A server's peer starts with its hello and nothing else.
            if (kind != MessageKind::Hello)
                break;
            ServeHello(m);
            if (!m_welcomed)
                break;
            continue;
        }
        if (kind == MessageKind::Hello || kind == MessageKind::Welcome)
            break;
        if (kind == MessageKind::Reply)
        {
            Waiter* w = nullptr;
            uint64_t sequence = 0;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_waiting.find(m.header.callId);
                if (it != m_waiting.end())
                {
                    w = it->second;
                    sequence = ++m_answers;
                    m_unconsumed.insert(sequence);
                }
            }
            if (w == nullptr)
                break; // an answer to nothing asked
            std::lock_guard lock(w->mutex);
            w->sequence = sequence;
            w->reply = std::move(m);
            w->done = true;
            w->wake.notify_all();
            continue;
        }
        if (kind != MessageKind::Release && m.header.chain != 0)
        {
            // A call back on a logical thread that waits in this process goes to that thread.
            std::lock_guard chains(ChainMutex());
            auto it = Chains().find(m.header.chain);
            if (it != Chains().end() && !it->second.empty())
            {
                Waiter* w = it->second.back();
                uint64_t sequence = 0;
                {
                    std::lock_guard lock(m_mutex);
                    sequence = ++m_answers;
                    m_unconsumed.insert(sequence);
                }
                std::lock_guard lock(w->mutex);
                w->nested.push_back(Waiter::Nested{shared_from_this(), std::move(m), sequence});
                w->wake.notify_all();
                continue;
            }
        }
        std::lock_guard lock(m_mutex);
        // A release is served once the answers received before it have been read.
        if (kind == MessageKind::Release)
            m.header.chain = m_answers;
        m_queue.push_back(std::move(m));
        m_queueWake.notify_all();
    }
    m_alive = false;
    ::shutdown(m_fd, SHUT_RDWR);
    std::vector<Waiter*> waiting;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, w] : m_waiting)
            waiting.push_back(w);
        m_queueClosed = true;
        m_queueWake.notify_all();
        m_consumedWake.notify_all();
    }
    for (Waiter* w : waiting)
    {
        std::lock_guard lock(w->mutex);
        w->dead = true;
        w->wake.notify_all();
    }
}

void Connection::WorkLoop()
{
    for (;;)
    {
        Message m;
        {
            std::unique_lock lock(m_mutex);
            m_queueWake.wait(lock, [this] { return !m_queue.empty() || m_queueClosed; });
            if (m_queueClosed)
                break;
            m = std::move(m_queue.front());
            m_queue.pop_front();
            if (m.header.kind == static_cast<uint32_t>(MessageKind::Release))
            {
                const uint64_t barrier = m.header.chain;
                m_consumedWake.wait(lock, [&]
                                    { return !m_alive || m_unconsumed.empty() || *m_unconsumed.begin() > barrier; });
                m.header.chain = 0;
            }
        }
        RunInApartment([&] { Execute(m); });
    }
    RunInApartment([&] { ReleaseAllExports(); });
    if (m_role == Role::Server)
        ServerConnectionEnded();
}

void Connection::Execute(Message& message)
{
    std::lock_guard apartment(ApartmentLock());
    const uint64_t saved = t_chain;
    t_chain = message.header.chain;
    switch (static_cast<MessageKind>(message.header.kind))
    {
    case MessageKind::Call:
        ServeCall(message);
        break;
    case MessageKind::Release:
        ServeRelease(message);
        break;
    case MessageKind::Window:
        ServeWindow(message);
        break;
    default:
        Abort();
        break;
    }
    t_chain = saved;
}

void Connection::ServeHello(Message& message)
{
    Reader r(message.payload);
    const uint32_t version = r.U32();
    const uint32_t pid = r.U32();
    if (!r.Ok() || !r.AtEnd() || version != kWireVersion)
        return;
    m_peerPid = pid;
    Writer w;
    w.U32(kWireVersion);
    w.U32(static_cast<uint32_t>(getpid()));
    WriteObject(w, m_root);
    m_welcomed = Send(MessageKind::Welcome, 0, 0, w.Data());
}

void Connection::ServeCall(Message& message)
{
    Reader r(message.payload);
    const uint64_t id = r.U64();
    const GUID iid = r.Guid();
    const uint32_t method = r.U32();
    if (!r.Ok())
    {
        Abort();
        return;
    }
    Writer results;
    bool damaged = false;
    HRESULT hr = S_OK;
    SetErrorInfo(0, nullptr);
    ++t_serving;
    IUnknown* identity = FindExport(id);
    if (identity == nullptr)
        hr = CO_E_OBJNOTCONNECTED;
    else if (method == kQueryInterface)
    {
        IUnknown* p = nullptr;
        hr = identity->QueryInterface(iid, reinterpret_cast<void**>(&p));
        if (p)
            p->Release();
        damaged = !r.AtEnd();
    }
    else
    {
        // A member that throws where no answer can be made drops the connection, not the
        // process.
        try
        {
            hr = ServeInterfaceCall(*this, identity, iid, method, r, results, damaged);
        }
        catch (CException* e)
        {
            e->Delete();
            damaged = true;
        }
        catch (...)
        {
            damaged = true;
        }
    }
    if (identity)
        identity->Release();
    if (damaged || !r.Ok())
        Abort();
    else
    {
        Writer reply;
        reply.I32(hr);
        WriteErrorObject(reply, hr);
        reply.Raw(results.Data().data(), results.Size());
        Send(MessageKind::Reply, message.header.callId, message.header.chain, reply.Data());
    }
    if (--t_serving == 0)
    {
        std::vector<DeferredRelease> deferred;
        deferred.swap(t_deferred);
        for (DeferredRelease& d : deferred)
            d.connection->SendRelease(d.id, d.count);
    }
}

void Connection::SendRelease(uint64_t id, uint32_t count)
{
    if (m_alive && count > 0)
    {
        Writer w;
        w.U64(id);
        w.U32(count);
        Send(MessageKind::Release, 0, 0, w.Data());
    }
    CloseIfUnused();
}

void Connection::ServeRelease(Message& message)
{
    Reader r(message.payload);
    const uint64_t id = r.U64();
    const uint32_t count = r.U32();
    if (!r.Ok() || !r.AtEnd() || count == 0)
    {
        Abort();
        return;
    }
    IUnknown* released = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_exports.find(id);
        if (it == m_exports.end() || count > it->second.refs)
        {
            // The peer gives back more than it was given: it is not to be trusted further.
            m_alive = false;
        }
        else if ((it->second.refs -= count) == 0)
        {
            released = it->second.identity;
            m_exportIds.erase(released);
            m_exports.erase(it);
        }
    }
    if (!m_alive)
        Abort();
    if (released)
        released->Release();
    CloseIfUnused();
}

void Connection::ServeWindow(Message& message)
{
    Reader r(message.payload);
    const uint64_t hwnd = r.U64();
    const uint32_t action = r.U32();
    const int32_t argument = r.I32();
    if (!r.Ok() || !r.AtEnd())
    {
        Abort();
        return;
    }
    LONG answer = 0;
    const HRESULT hr = HandleWindowActionHere(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)),
                                              static_cast<WindowAction>(action), argument, &answer);
    Writer reply;
    reply.I32(hr);
    reply.I32(answer);
    Send(MessageKind::Reply, message.header.callId, message.header.chain, reply.Data());
}

CallResult Connection::Call(uint64_t objectId, REFIID iid, uint32_t method, Writer& args)
{
    CallResult result;
    if (!m_alive)
    {
        result.hr = RPC_E_DISCONNECTED;
        return result;
    }
    Writer request;
    request.U64(objectId);
    request.Guid(iid);
    request.U32(method);
    request.Raw(args.Data().data(), args.Size());

    Waiter waiter;
    const uint64_t saved = t_chain;
    waiter.chain = saved ? saved : NewChain();
    t_chain = waiter.chain;
    uint32_t callId = 0;
    {
        std::lock_guard lock(m_mutex);
        callId = m_nextCall++;
        if (callId == 0)
            callId = m_nextCall++;
        m_waiting[callId] = &waiter;
    }
    {
        std::lock_guard chains(ChainMutex());
        Chains()[waiter.chain].push_back(&waiter);
    }
    const bool loopThread = IsMainLoopThread();
    if (loopThread)
    {
        std::lock_guard lock(MainLoop().mutex);
        MainLoop().waiters.push_back(&waiter);
    }
    if (loopThread && m_alive && Send(MessageKind::Call, callId, waiter.chain, request.Data()))
    {
        // The loop thread serves incoming calls and lets its loop paint and run timers meanwhile.
        MainLoopHooks hooks{};
        {
            std::lock_guard state(MainLoop().mutex);
            hooks = MainLoop().hooks;
        }
        std::unique_lock lock(waiter.mutex);
        while (!waiter.done && !waiter.dead)
        {
            if (!waiter.nested.empty())
            {
                auto item = std::move(waiter.nested.front());
                waiter.nested.pop_front();
                lock.unlock();
                item.connection->Execute(item.message);
                item.connection->AnswerConsumed(item.sequence);
                lock.lock();
                continue;
            }
            if (!m_alive)
                break;
            lock.unlock();
            ServeIncomingCalls();
            if (hooks.pump)
                hooks.pump(hooks.context);
            // Looked at before the waiter's lock is taken again: the loop's state is locked
            // before a waiter's wherever both are held. A task that comes after the look wakes
            // the wait below.
            const bool tasks = HasMainTasks();
            lock.lock();
            if (waiter.done || waiter.dead || !waiter.nested.empty() || tasks)
                continue;
            waiter.wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    else if (!loopThread && m_alive && Send(MessageKind::Call, callId, waiter.chain, request.Data()))
    {
        std::unique_lock lock(waiter.mutex);
        while (!waiter.done && !waiter.dead)
        {
            if (!waiter.nested.empty())
            {
                auto item = std::move(waiter.nested.front());
                waiter.nested.pop_front();
                lock.unlock();
                item.connection->Execute(item.message);
                item.connection->AnswerConsumed(item.sequence);
                lock.lock();
                continue;
            }
            // A disconnect may have come before this thread started waiting.
            if (!m_alive)
                break;
            waiter.wake.wait(lock);
        }
    }
    if (loopThread)
    {
        std::lock_guard lock(MainLoop().mutex);
        auto& waiters = MainLoop().waiters;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), &waiter), waiters.end());
    }
    {
        std::lock_guard chains(ChainMutex());
        auto& stack = Chains()[waiter.chain];
        stack.erase(std::remove(stack.begin(), stack.end(), &waiter), stack.end());
        if (stack.empty())
            Chains().erase(waiter.chain);
    }
    {
        std::lock_guard lock(m_mutex);
        m_waiting.erase(callId);
    }
    t_chain = saved;
    if (!waiter.done)
    {
        result.hr = RPC_E_DISCONNECTED;
        return result;
    }
    result.connection = shared_from_this();
    result.sequence = waiter.sequence;
    result.bytes = std::move(waiter.reply.payload);
    Reader r(result.bytes);
    result.hr = r.I32();
    if (!ReadErrorObject(r))
    {
        Abort();
        result.hr = RPC_E_INVALID_DATAPACKET;
        return result;
    }
    result.offset = r.Position();
    return result;
}

HRESULT Connection::CallWindow(HWND hwnd, uint32_t action, int32_t argument, LONG* answer)
{
    Writer request;
    request.U64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)));
    request.U32(action);
    request.I32(argument);
    Waiter waiter;
    uint32_t callId = 0;
    {
        std::lock_guard lock(m_mutex);
        callId = m_nextCall++;
        m_waiting[callId] = &waiter;
    }
    if (Send(MessageKind::Window, callId, 0, request.Data()))
    {
        // A window request is small work: a process that does not answer within a while is taken
        // for gone rather than waited for without end.
        std::unique_lock lock(waiter.mutex);
        waiter.wake.wait_for(lock, std::chrono::seconds(30), [&] { return waiter.done || waiter.dead || !m_alive; });
    }
    {
        std::lock_guard lock(m_mutex);
        m_waiting.erase(callId);
    }
    if (!waiter.done)
        return RPC_E_DISCONNECTED;
    AnswerConsumed(waiter.sequence);
    Reader r(waiter.reply.payload);
    const HRESULT hr = r.I32();
    const LONG value = r.I32();
    if (!r.Ok() || !r.AtEnd())
        return RPC_E_INVALID_DATAPACKET;
    if (answer)
        *answer = value;
    return hr;
}

void Connection::AnswerConsumed(uint64_t sequence)
{
    std::lock_guard lock(m_mutex);
    m_unconsumed.erase(sequence);
    m_consumedWake.notify_all();
}

CallResult::CallResult(CallResult&& other) noexcept
    : hr(other.hr), bytes(std::move(other.bytes)), offset(other.offset), connection(std::move(other.connection)),
      sequence(other.sequence)
{
    other.connection.reset();
}

CallResult::~CallResult()
{
    if (connection)
        connection->AnswerConsumed(sequence);
}

IUnknown* Connection::FindExport(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_exports.find(id);
    if (it == m_exports.end())
        return nullptr;
    it->second.identity->AddRef();
    return it->second.identity;
}

void Connection::WriteObject(Writer& w, IUnknown* object)
{
    if (object == nullptr)
    {
        w.U8(0);
        return;
    }
    RemoteObject* proxy = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IRemoteObject, reinterpret_cast<void**>(&proxy))) && proxy)
    {
        const bool ours = &proxy->GetConnection() == this;
        const uint64_t id = proxy->Id();
        proxy->Release();
        if (ours)
        {
            // The peer's own object goes back as the peer's id.
            w.U8(2);
            w.U64(id);
            return;
        }
    }
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || identity == nullptr)
    {
        w.U8(0);
        return;
    }
    uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_exportIds.find(identity);
        if (it == m_exportIds.end())
        {
            id = m_nextExport++;
            m_exportIds[identity] = id;
            m_exports[id] = Export{identity, 0};
            identity = nullptr; // the export keeps this reference
        }
        else
            id = it->second;
        ++m_exports[id].refs;
    }
    if (identity)
        identity->Release();
    w.U8(1);
    w.U64(id);
}

HRESULT Connection::ReadObject(Reader& r, REFIID iid, void** ppv)
{
    *ppv = nullptr;
    const uint8_t tag = r.U8();
    if (!r.Ok())
        return RPC_E_INVALID_DATAPACKET;
    if (tag == 0)
        return S_OK;
    const uint64_t id = r.U64();
    if (!r.Ok() || (tag != 1 && tag != 2))
    {
        r.Fail();
        return RPC_E_INVALID_DATAPACKET;
    }
    if (tag == 2)
    {
        IUnknown* identity = FindExport(id);
        if (identity == nullptr)
        {
            r.Fail();
            return RPC_E_INVALID_DATAPACKET;
        }
        const HRESULT hr = identity->QueryInterface(iid, ppv);
        identity->Release();
        return hr;
    }
    RemoteObject* proxy = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_proxies.find(id);
        if (it != m_proxies.end() && it->second->TryAddRef())
        {
            proxy = it->second;
            proxy->AddRemoteReference();
        }
        else
        {
            proxy = new RemoteObject(shared_from_this(), id);
            m_proxies[id] = proxy;
        }
    }
    const HRESULT hr = proxy->QueryInterface(iid, ppv);
    proxy->Release();
    return hr;
}

void Connection::ProxyGone(uint64_t id, RemoteObject* proxy, uint32_t remoteRefs)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_proxies.find(id);
        if (it != m_proxies.end() && it->second == proxy)
            m_proxies.erase(it);
    }
    if (t_serving > 0)
        t_deferred.push_back(DeferredRelease{shared_from_this(), id, remoteRefs});
    else
        SendRelease(id, remoteRefs);
}

void Connection::NoteServerLock(IClassFactory* factory, bool lock)
{
    std::lock_guard guard(m_mutex);
    if (lock)
    {
        if (m_lockedFactory == nullptr)
        {
            m_lockedFactory = factory;
            factory->AddRef();
        }
        ++m_serverLocks;
    }
    else if (m_serverLocks > 0)
        --m_serverLocks;
}

void Connection::ReleaseAllExports()
{
    std::lock_guard apartment(ApartmentLock());
    std::map<uint64_t, Export> exports;
    LONG locks = 0;
    IClassFactory* factory = nullptr;
    {
        std::lock_guard lock(m_mutex);
        exports.swap(m_exports);
        m_exportIds.clear();
        locks = m_serverLocks;
        m_serverLocks = 0;
        factory = m_lockedFactory;
        m_lockedFactory = nullptr;
    }
    for (auto& [id, e] : exports)
        e.identity->Release();
    if (factory)
    {
        // Locks a vanished peer took are given back for it.
        for (; locks > 0; --locks)
            factory->LockServer(FALSE);
        factory->Release();
    }
}

void Connection::CloseIfUnused()
{
    if (m_role != Role::Client)
        return;
    bool unused = false;
    {
        std::lock_guard lock(m_mutex);
        unused = m_proxies.empty() && m_exports.empty();
    }
    if (unused)
        Abort();
}

HRESULT Connection::Connect(const CString& path, std::shared_ptr<Connection>& out, IUnknown** root)
{
    *root = nullptr;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) >= sizeof address.sun_path)
        return E_INVALIDARG;
    std::memcpy(address.sun_path, path.GetString(), path.GetLength());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return E_FAIL;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return REGDB_E_CLASSNOTREG;
    }
    // Only a server of this user is trusted.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
    {
        ::close(fd);
        return E_ACCESSDENIED;
    }
    // The server has a while to welcome us.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Writer hello;
    hello.U32(kWireVersion);
    hello.U32(static_cast<uint32_t>(getpid()));
    MessageHeader header{kWireMagic, static_cast<uint32_t>(MessageKind::Hello), 0, static_cast<uint32_t>(hello.Size()),
                         0};
    Message welcome;
    if (quarnet::win::SendAll(fd, &header, sizeof header) != 0 ||
        quarnet::win::SendAll(fd, hello.Data().data(), hello.Size()) != 0 || !ReadMessage(fd, welcome) ||
        welcome.header.kind != static_cast<uint32_t>(MessageKind::Welcome))
    {
        ::close(fd);
        return CO_E_SERVER_STOPPING;
    }
    timeval none{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    Reader r(welcome.payload);
    const uint32_t version = r.U32();
    const uint32_t pid = r.U32();
    if (!r.Ok() || version != kWireVersion)
    {
        ::close(fd);
        return RPC_E_INVALID_DATAPACKET;
    }
    auto connection = std::make_shared<Connection>(fd, Role::Client, nullptr, pid);
    const HRESULT hr = connection->ReadObject(r, IID_IUnknown, reinterpret_cast<void**>(root));
    if (FAILED(hr) || !r.Ok() || !r.AtEnd())
    {
        if (*root)
            (*root)->Release();
        *root = nullptr;
        connection->Abort();
        return FAILED(hr) ? hr : RPC_E_INVALID_DATAPACKET;
    }
    connection->Start();
    out = connection;
    return S_OK;
}
} // namespace quarnet::com::detail

namespace quarnet::com
{
void SetMainLoop(const MainLoopHooks* hooks)
{
    detail::MainLoopState& s = detail::MainLoop();
    std::deque<detail::MainTask*> left;
    {
        std::lock_guard lock(s.mutex);
        if (hooks && hooks->wake)
        {
            s.installed = true;
            s.hooks = *hooks;
            s.thread = std::this_thread::get_id();
            return;
        }
        s.installed = false;
        s.hooks = MainLoopHooks{};
        left.swap(s.tasks);
    }
    for (detail::MainTask* task : left)
    {
        task->run();
        detail::FinishTask(*task);
    }
}

bool IsMainLoopThread()
{
    detail::MainLoopState& s = detail::MainLoop();
    std::lock_guard lock(s.mutex);
    return s.installed && s.thread == std::this_thread::get_id();
}

void ServeIncomingCalls()
{
    detail::MainLoopState& s = detail::MainLoop();
    for (;;)
    {
        detail::MainTask* task = nullptr;
        {
            std::lock_guard lock(s.mutex);
            if (!s.installed || s.thread != std::this_thread::get_id() || s.tasks.empty())
                return;
            task = s.tasks.front();
            s.tasks.pop_front();
        }
        task->run();
        detail::FinishTask(*task);
    }
}
} // namespace quarnet::com
