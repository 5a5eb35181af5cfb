#pragma once
// A connection to another process and the objects reached over it.

#include "com/ClassFactory.h"
#include "com/Dispatch.h"
#include "com/Remote.h"
#include "com/detail/Wire.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace quarnet::com::detail
{
class Connection;
class RemoteObject;

struct Message
{
    MessageHeader header{};
    std::vector<uint8_t> payload;
};

// The interface (known to this layer only) by which a proxy tells what it stands for.
extern const IID IID_IRemoteObject;

// Method numbers of the interfaces that travel.
enum : uint32_t
{
    kQueryInterface = 0,
    kClassFactoryCreateInstance = 1,
    kClassFactoryLockServer = 2,
    kDispatchGetTypeInfoCount = 1,
    kDispatchGetIDsOfNames = 2,
    kDispatchInvoke = 3,
    kStreamRead = 1,
    kStreamWrite = 2,
    kStreamSeek = 3,
    kStreamSetSize = 4,
    kStreamCommit = 5,
    kStreamRevert = 6,
    kStreamLockRegion = 7,
    kStreamUnlockRegion = 8,
    kStreamStat = 9,
    kStreamClone = 10,
    kStorageCreateStream = 1,
    kStorageOpenStream = 2,
    kStorageCreateStorage = 3,
    kStorageOpenStorage = 4,
    kStorageMoveElementTo = 5,
    kStorageCommit = 6,
    kStorageRevert = 7,
    kStorageEnumElements = 8,
    kStorageDestroyElement = 9,
    kStorageRenameElement = 10,
    kStorageSetElementTimes = 11,
    kStorageSetClass = 12,
    kStorageSetStateBits = 13,
    kStorageStat = 14,
    kSupportErrorInfo = 1,
};

// The outcome of a call made through a connection: the result, and the reader of what came
// back after it (positioned after the error object, which has been put into the thread's slot).
// While it lives, the peer's releases that came after the answer wait: the answer may name
// objects of this process that those releases would otherwise let go before they are read.
struct CallResult
{
    CallResult() = default;
    CallResult(CallResult&& other) noexcept;
    CallResult& operator=(CallResult&&) = delete;
    ~CallResult();

    HRESULT hr = S_OK;
    std::vector<uint8_t> bytes;
    size_t offset = 0;
    std::shared_ptr<Connection> connection; // whose answer this is
    uint64_t sequence = 0;                  // its place among the answers received
    Reader Rest() const { return Reader(bytes.data() + offset, bytes.size() - offset); }
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    enum class Role
    {
        Client, // this process connected
        Server  // the peer connected to this process
    };

    Connection(int fd, Role role, IUnknown* root, uint32_t peerPid);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the threads that read and serve the connection.
    void Start();
    // Drops the connection (a damaged message, or nothing left to share).
    void Abort();
    bool Alive() const { return m_alive.load(); }
    Role GetRole() const { return m_role; }
    uint32_t PeerProcess() const { return m_peerPid; }

    // Calls a method of an object of the peer and waits for its answer, serving the calls the
    // peer makes back meanwhile.
    CallResult Call(uint64_t objectId, REFIID iid, uint32_t method, Writer& args);
    // A window request to the peer.
    HRESULT CallWindow(HWND hwnd, uint32_t action, int32_t argument, LONG* answer);

    // Writes an interface pointer as a reference the peer can use.
    void WriteObject(Writer& w, IUnknown* object);
    // Reads a reference into an interface pointer of this process asked for iid.
    HRESULT ReadObject(Reader& r, REFIID iid, void** ppv);
    // VARIANT values, with the interface pointers in them as references.
    bool WriteVariant(Writer& w, const VARIANT& v, int depth = 0);
    bool ReadVariant(Reader& r, VARIANT& v, int depth = 0);

    // Handshake of a client connection; the root comes from the server's welcome.
    static HRESULT Connect(const CString& path, std::shared_ptr<Connection>& out, IUnknown** root);

    // A proxy is gone: it gives back its references.
    void ProxyGone(uint64_t id, RemoteObject* proxy, uint32_t remoteRefs);
    void SendRelease(uint64_t id, uint32_t count);
    // The peer locked or unlocked this process through a class object.
    void NoteServerLock(IClassFactory* factory, bool lock);
    // Serves a call, a release or a window request of the peer (on a thread that may serve).
    void Execute(Message& message);
    // An answer has been read to its end.
    void AnswerConsumed(uint64_t sequence);

private:
    struct Export
    {
        IUnknown* identity = nullptr;
        uint64_t refs = 0;
    };

    void ReadLoop();
    void WorkLoop();
    bool Send(MessageKind kind, uint32_t callId, uint64_t chain, const std::vector<uint8_t>& payload);
    void ServeCall(Message& message);
    void ServeRelease(Message& message);
    void ServeWindow(Message& message);
    void ServeHello(Message& message);
    void ReleaseAllExports();
    void CloseIfUnused();
    // Finds the exported object; null for an unknown id.
    IUnknown* FindExport(uint64_t id);

    int m_fd;
    const Role m_role;
    IUnknown* m_root;
    uint32_t m_peerPid;
    std::atomic<bool> m_alive{true};
    bool m_welcomed = false;

    std::mutex m_sendMutex;
    std::mutex m_mutex; // everything below
    std::map<uint32_t, struct Waiter*> m_waiting;
    uint32_t m_nextCall = 1;
    std::deque<Message> m_queue;
    std::condition_variable m_queueWake;
    bool m_queueClosed = false;
    std::map<uint64_t, Export> m_exports;
    std::map<IUnknown*, uint64_t> m_exportIds;
    uint64_t m_nextExport = 1;
    std::map<uint64_t, RemoteObject*> m_proxies;
    uint64_t m_answers = 0;          // answers received
    std::set<uint64_t> m_unconsumed; // of those, the ones still being read
    std::condition_variable m_consumedWake;
    LONG m_serverLocks = 0;
    IClassFactory* m_lockedFactory = nullptr;
};

// Serves a call of the peer on an object of this process; writes the reply's results.
HRESULT ServeInterfaceCall(Connection& connection, IUnknown* identity, REFIID iid, uint32_t method, Reader& args,
                           Writer& results, bool& damaged);

// The proxy of an object of the peer.
class RemoteObject final : public IUnknown
{
public:
    RemoteObject(std::shared_ptr<Connection> connection, uint64_t id);
    ~RemoteObject();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // A new reference unless the proxy is already on its way out.
    bool TryAddRef();
    void AddRemoteReference() { ++m_remoteRefs; }

    uint64_t Id() const { return m_id; }
    Connection& GetConnection() { return *m_connection; }
    const std::shared_ptr<Connection>& ConnectionPtr() const { return m_connection; }
    CallResult Call(REFIID iid, uint32_t method, Writer& args) { return m_connection->Call(m_id, iid, method, args); }

    // What stands for one interface of the object in this process.
    struct Facelet
    {
        virtual ~Facelet() = default;
    };

private:
    HRESULT MakeFacelet(REFIID riid, IUnknown*& out, IDispatch* dispatch);

    std::shared_ptr<Connection> m_connection;
    const uint64_t m_id;
    std::atomic<ULONG> m_refs{1};
    std::atomic<uint32_t> m_remoteRefs{1};
    std::mutex m_lock;
    std::map<GUID, IUnknown*> m_interfaces; // facelets by the interfaces they answer
    std::vector<std::unique_ptr<Facelet>> m_facelets;
    std::vector<GUID> m_refused;
};

// The process's lock around serving calls: one call at a time, a call back into a call that is
// being served is let through.
std::recursive_mutex& ApartmentLock();
} // namespace quarnet::com::detail
