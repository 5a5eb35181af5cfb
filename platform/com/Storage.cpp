// Structured storage in memory, on byte arrays and in files of this system's own layout.
#include "com/Storage.h"
#include "com/Bstr.h"
#include "com/HGlobal.h"
#include "com/detail/Storage.h"
#include "com/detail/Wire.h"

#include "win/Time.h"
#include "win/WriteAll.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quarnet::com::detail::Reader;
using quarnet::com::detail::Writer;

const IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumSTATSTG = {0x0000000D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ILockBytes = {0x0000000A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace
{
// Taken low byte first, the bytes 0x51 0x53 0x54 0x47 spell the quoted name. Parse and
// StgIsStorageFile both compare against this value, so changing it makes existing files
// unreadable.
constexpr uint32_t kMagic = 0x47545351; // "QSTG"
constexpr uint32_t kVersion = 1;
// The top storage is read at depth 0, so a file may hold storages nested up to 32 levels below it.
// The bound keeps the recursion in ReadNode from running the call stack out on bad input.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxName = 31;
// 4 GiB. A stream is held whole in memory, so Write and SetSize compare against this before they
// let the vector grow.
constexpr ULONGLONG kMaxStreamSize = ULONGLONG(1) << 32;
// 2 GiB. It bounds what is loaded from a file or a byte array and how far HGlobalLockBytes may
// grow. A size within it also fits the ULONG counts that ReadAt takes.
constexpr ULONGLONG kMaxFileSize = ULONGLONG(1) << 31;

// One element of the tree, either a storage with children or a stream with data. Nodes are held
// through shared_ptr by their parent and by each object opened on them, so a node taken out of the
// tree stays in memory while a caller still holds an object for it.
struct Node
{
    bool isStorage = true;
    // Set once the element, or a storage above it, has been destroyed or replaced. Objects still
    // open on the node test it and answer STG_E_REVERTED instead of working on data that no longer
    // belongs to the tree.
    bool removed = false;
    // Empty for the top node. Children have 1 to kMaxName units, and no two children of one
    // storage have names that SameName calls equal.
    std::u16string name;
    CLSID clsid = GUID_NULL;
    DWORD stateBits = 0;
    // The times live in memory only. WriteNode does not store them, so after a file is opened
    // again they start at zero.
    FILETIME ctime{};
    FILETIME mtime{};
    FILETIME atime{};
    std::vector<std::shared_ptr<Node>> children;
    std::vector<uint8_t> data;
};

// What a tree of storages is kept on.
struct Tree
{
    // Guards the nodes as well as the fields of the tree. All storages and streams opened from one
    // root share it.
    std::recursive_mutex mutex;
    std::shared_ptr<Node> top = std::make_shared<Node>();
    // Set by changes to what WriteNode stores and cleared by Flush after a successful write. While
    // it is false, Flush does nothing.
    bool dirty = false;
    std::string file;            // a file, or
    // Holds a reference of its own, taken by the function that sets the field and given back in
    // the destructor.
    ILockBytes* bytes = nullptr; // a byte array, or neither (memory only)
    // Applies to the whole tree, whatever mode a single storage or stream was opened with, and
    // also keeps Flush from writing.
    bool readOnly = false;

    // What is still unwritten goes out when the last storage or stream of the tree goes.
    ~Tree();
};

// Only A to Z are folded. Letters outside ASCII compare exactly, so names that differ only in the
// case of an accented letter are two different elements.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Equality for element names throughout: "Data" and "DATA" are the same element. Folding maps one
// unit to one unit, so different lengths can be turned down at once.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// Accepts names of 1 to 31 units without the four separators. The null test has to come before the
// assignment, which reads up to the terminator. On a failure after that, out may already hold the
// refused name, so callers use it only on S_OK.
HRESULT CheckName(const OLECHAR* name, std::u16string& out)
{
    if (name == nullptr)
        return STG_E_INVALIDPOINTER;
    out = name;
    if (out.empty() || out.size() > kMaxName)
        return STG_E_INVALIDNAME;
    for (char16_t c : out)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return STG_E_INVALIDNAME;
    return S_OK;
}

FILETIME Now()
{
    FILETIME t{};
    GetSystemTimeAsFileTime(&t);
    return t;
}

// Marks the whole subtree, because a caller may hold a stream deep below the element being
// destroyed without holding any storage in between. The caller must hold the tree's mutex.
void MarkRemoved(Node& node)
{
    node.removed = true;
    for (auto& child : node.children)
        MarkRemoved(*child);
}

// Copies the name with its terminator into task memory, which the receiver frees with
// CoTaskMemFree. An empty name still yields an allocated string of one unit; null means that the
// allocation failed.
LPOLESTR TaskMemName(const std::u16string& name)
{
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (p)
        std::memcpy(p, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return p;
}

// Overwrites the whole structure without freeing a name it held before. Unless STATFLAG_NONAME is
// given, the caller becomes the owner of pwcsName. A storage reports size 0, and elements listed
// by an enumeration get mode 0.
void FillStat(const Node& node, STATSTG* stat, DWORD flag, DWORD mode)
{
    std::memset(stat, 0, sizeof *stat);
    if (!(flag & STATFLAG_NONAME))
        stat->pwcsName = TaskMemName(node.name);
    stat->type = node.isStorage ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize.QuadPart = node.isStorage ? 0 : node.data.size();
    stat->mtime = node.mtime;
    stat->ctime = node.ctime;
    stat->atime = node.atime;
    stat->grfMode = mode;
    stat->clsid = node.clsid;
    stat->grfStateBits = node.stateBits;
}

// The layout: see com/Storage.h.
void WriteNode(Writer& w, const Node& node)
{
    // A node writes its class, state bits and children, but not its own name. Kind and name are
    // written by the parent in front of the child, which is why the top storage has no name in the
    // file. ReadNode must take the fields in exactly this order.
    w.Guid(node.clsid);
    w.U32(node.stateBits);
    w.U32(static_cast<uint32_t>(node.children.size()));
    for (const auto& child : node.children)
    {
        // 1 marks a storage and 2 a stream; ReadNode refuses any other value.
        w.U8(child->isStorage ? 1 : 2);
        w.U16(static_cast<uint16_t>(child->name.size()));
        w.Raw(child->name.data(), child->name.size() * sizeof(char16_t));
        if (child->isStorage)
            WriteNode(w, *child);
        else
        {
            w.U64(child->data.size());
            w.Raw(child->data.data(), child->data.size());
        }
    }
}

// Rebuilds one storage from the layout of WriteNode and calls itself for storages inside it. False
// can leave the node half filled, so Parse reads into a fresh node and drops it on failure.
bool ReadNode(Reader& r, Node& node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    node.clsid = r.Guid();
    node.stateBits = r.U32();
    uint32_t count = 0;
    // An element takes at least its kind, its name length and a one-unit name.
    if (!r.Count(count, 5))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto child = std::make_shared<Node>();
        const uint8_t kind = r.U8();
        const uint16_t length = r.U16();
        // The reader's state is tested before the values are used, so a file that ends inside
        // these fields is refused here. The length is also held to the limit that CheckName sets
        // for new names.
        if (!r.Ok() || (kind != 1 && kind != 2) || length == 0 || length > kMaxName)
            return false;
        child->name.resize(length);
        if (!r.Raw(child->name.data(), length * sizeof(char16_t)))
            return false;
        // Two equal names would leave the second element out of reach, since Find returns the
        // first match.
        for (const auto& other : node.children)
            if (SameName(other->name, child->name))
                return false;
        child->isStorage = kind == 1;
        if (child->isStorage)
        {
            if (!ReadNode(r, *child, depth + 1))
                return false;
        }
        else
        {
            const uint64_t size = r.U64();
            // The stored size is compared with the bytes that are left before anything is
            // allocated. A damaged size of several gigabytes in a file of 100 bytes therefore
            // fails here and not in resize.
            if (!r.Ok() || size > r.Left())
                return false;
            child->data.resize(static_cast<size_t>(size));
            if (!r.Raw(child->data.data(), child->data.size()))
                return false;
        }
        node.children.push_back(std::move(child));
    }
    return r.Ok();
}

std::vector<uint8_t> Serialize(const Node& top)
{
    Writer w;
    w.U32(kMagic);
    w.U32(kVersion);
    WriteNode(w, top);
    return std::move(w.Data());
}

// Tells a foreign file (STG_E_INVALIDHEADER) from a damaged one (STG_E_DOCFILECORRUPT). Bytes left
// over after the top storage count as damage. On failure top keeps the node it had.
HRESULT Parse(const std::vector<uint8_t>& bytes, std::shared_ptr<Node>& top)
{
    Reader r(bytes);
    if (r.U32() != kMagic || !r.Ok())
        return STG_E_INVALIDHEADER;
    if (r.U32() != kVersion)
        return STG_E_INVALIDHEADER;
    auto node = std::make_shared<Node>();
    if (!ReadNode(r, *node, 0) || !r.AtEnd())
        return STG_E_DOCFILECORRUPT;
    top = node;
    return S_OK;
}

// Turns a Windows path into the UTF-8 form the file calls take: data\a.stg becomes data/a.stg.
// Drive letters get no special treatment.
std::string PathOf(const OLECHAR* name)
{
    std::string path = quarnet::com::Utf16ToUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

HRESULT FromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
        return STG_E_MEDIUMFULL;
    case EMFILE:
        return STG_E_TOOMANYOPENFILES;
    default:
        return STG_E_WRITEFAULT;
    }
}

// Writes the whole file through a temporary sibling that replaces it, so a failure never
// leaves half a file.
HRESULT WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary file lies in the directory of the target, because rename cannot replace a file
    // across file systems. For the path a.stg and process 1234 the name is a.stg.~1234.tmp.
    const std::string temp = path + ".~" + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FromErrno(errno);
    if (const int error = quarnet::win::WriteAll(fd, bytes.data(), bytes.size()); error != 0)
    {
        ::close(fd);
        ::unlink(temp.c_str());
        return FromErrno(error);
    }
    // The order matters. The bytes must be on the disk before the rename gives them the real name,
    // otherwise a crash could leave that name on incomplete contents. Since || stops at the first
    // failure, the old file stays in place unless each earlier step succeeded.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        // Kept before unlink, which may change errno.
        const int error = errno;
        ::unlink(temp.c_str());
        return FromErrno(error);
    }
    return S_OK;
}

// Reads a regular file of at most kMaxFileSize into bytes. The size is checked before the buffer
// is made.
HRESULT ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ULONGLONG(st.st_size) > kMaxFileSize)
    {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? STG_E_ACCESSDENIED : STG_E_DOCFILECORRUPT;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal arrived before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // The file may have become shorter since fstat. Cutting the buffer to what was read keeps a
    // tail of zero bytes from reaching Parse.
    bytes.resize(done);
    return S_OK;
}

// Writes the tree to what it is kept on.
HRESULT Flush(Tree& tree)
{
    // Nothing has changed, or nothing may be written. A tree that was only read therefore leaves
    // its file untouched.
    if (!tree.dirty || tree.readOnly)
        return S_OK;
    // The tree is written whole each time, so the cost of a flush follows the size of all streams
    // and not the size of the change.
    const std::vector<uint8_t> bytes = Serialize(*tree.top);
    HRESULT hr = S_OK;
    if (!tree.file.empty())
        hr = WriteFileAtomically(tree.file, bytes);
    else if (tree.bytes)
    {
        ULARGE_INTEGER size;
        size.QuadPart = bytes.size();
        // The size is set first, so that a tree smaller than the one before leaves no old bytes
        // behind its end; Parse would refuse them.
        hr = tree.bytes->SetSize(size);
        ULARGE_INTEGER at{};
        ULONG written = 0;
        if (SUCCEEDED(hr))
            hr = tree.bytes->WriteAt(at, bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        // A byte array may report success and still take fewer bytes than it was given.
        if (SUCCEEDED(hr) && written != bytes.size())
            hr = STG_E_MEDIUMFULL;
        if (SUCCEEDED(hr))
            hr = tree.bytes->Flush();
    }
    // After a failure dirty stays set, so a later Commit or the destructor tries again. A tree
    // kept in memory only gets here without a write and is simply marked as up to date.
    if (SUCCEEDED(hr))
        tree.dirty = false;
    return hr;
}

// Runs when the last object sharing the tree is gone, so no lock is needed. The flush must come
// before Release, as it still writes through bytes. Its result has nowhere to go: a caller who
// needs to know whether the data was written must call Commit on a storage first.
Tree::~Tree()
{
    Flush(*this);
    if (bytes)
        bytes->Release();
}

// Supplies reference counting for the objects below. The count starts at 1, so the result of new
// goes straight to the caller as an owned reference without AddRef.
template <class I> class Counted : public I
{
public:
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the object, and m_refs with it, may be gone by
        // the time of the return.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Virtual because Release deletes through this template, and the destructors of the derived
    // classes free names, handles and trees.
    virtual ~Counted() = default;

protected:
    std::atomic<ULONG> m_refs{1};
};

// A position on a stream node. Several objects may share one node: what one writes the others read
// at once, while each keeps its own position. Holding the tree keeps it alive, so a stream still
// works after its storages have been released, and the final flush waits for it.
class StreamObject final : public Counted<IStream>
{
public:
    StreamObject(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node, DWORD mode)
        : m_tree(std::move(tree)), m_node(std::move(node)), m_mode(mode)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream))
        {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_tree->mutex);
        if (m_node->removed)
            return STG_E_REVERTED;
        const auto& data = m_node->data;
        ULONG n = 0;
        // At or past the end n stays 0 and the call still succeeds, so callers find the end
        // through pcbRead. With 10 bytes of data, position 8 and cb 5, n is 2 and the position
        // becomes 10.
        if (m_position < data.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, data.size() - m_position));
        if (n)
            std::memcpy(pv, data.data() + m_position, n);
        m_position += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_tree->mutex);
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        // The sum cannot wrap: Seek refuses targets beyond the range of LONGLONG, and adding a
        // ULONG count to such a position stays within ULONGLONG.
        const ULONGLONG end = m_position + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        auto& data = m_node->data;
        // A write past the end fills the gap with zeros. With 4 bytes of data, position 10 and cb
        // 2, end is 12 and bytes 4 to 9 become 0.
        if (end > data.size())
            data.resize(static_cast<size_t>(end));
        if (cb)
            std::memcpy(data.data() + m_position, pv, cb);
        m_position = end;
        m_node->mtime = Now();
        m_tree->dirty = true;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_tree->mutex);
        LONGLONG base = 0;
        switch (origin)
        {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(m_node->data.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // Only overflow and targets before the start are refused, and the position then stays as
        // it was. Going past the end is allowed and does not grow the stream. For 10 bytes,
        // STREAM_SEEK_END with a move of -3 gives position 7.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        std::lock_guard lock(m_tree->mutex);
        if (m_node->removed)
            return STG_E_REVERTED;
        if (!Writable())
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        // Cuts the stream or extends it with zeros. The position is left alone, even if it now
        // lies past the end; Read then returns no bytes.
        m_node->data.resize(static_cast<size_t>(size.QuadPart));
        m_tree->dirty = true;
        return S_OK;
    }
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        // The bytes are copied out under the lock and written after it is released. Writing under
        // the lock could deadlock two threads that copy between two trees in opposite directions,
        // and a target on the same node could resize the vector being read.
        std::vector<uint8_t> piece;
        {
            std::lock_guard lock(m_tree->mutex);
            if (m_node->removed)
                return STG_E_REVERTED;
            const auto& data = m_node->data;
            if (m_position < data.size())
            {
                // The minimum lets callers pass the largest value of cb for everything up to the
                // end, as MoveElementTo does.
                const size_t n = static_cast<size_t>(std::min<ULONGLONG>(cb.QuadPart, data.size() - m_position));
                piece.assign(data.begin() + static_cast<ptrdiff_t>(m_position),
                             data.begin() + static_cast<ptrdiff_t>(m_position + n));
                // Moves on by all bytes taken from this stream, even if the target later accepts
                // only some of them.
                m_position += n;
            }
        }
        if (pcbRead)
            pcbRead->QuadPart = piece.size();
        size_t done = 0;
        while (done < piece.size())
        {
            // Write takes a ULONG count, so large copies go in pieces of at most 1 GiB: 2.5 GiB
            // become two full pieces and one of half a GiB.
            const ULONG n = static_cast<ULONG>(std::min<size_t>(piece.size() - done, 1u << 30));
            ULONG written = 0;
            const HRESULT hr = target->Write(piece.data() + done, n, &written);
            done += written;
            // Updated after each piece, so that after a failure the caller knows how much reached
            // the target.
            if (pcbWritten)
                pcbWritten->QuadPart = done;
            if (FAILED(hr))
                return hr;
            if (written < n)
                return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    // Writes are already in the shared node at this point, but they are not flushed here. To get
    // them to the file or byte array, call Commit on a storage of the tree.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flag) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_tree->mutex);
        FillStat(*m_node, stat, flag, m_mode);
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** ppstm) override
    {
        if (ppstm == nullptr)
            return STG_E_INVALIDPOINTER;
        auto* clone = new StreamObject(m_tree, m_node, m_mode);
        // The clone starts at the same place and then moves on its own.
        clone->m_position = m_position;
        *ppstm = clone;
        return S_OK;
    }

private:
    // STGM_READ is zero and cannot be tested for, so write access is recognised by either of the
    // two write bits.
    bool Writable() const { return !m_tree->readOnly && (m_mode & (STGM_WRITE | STGM_READWRITE)); }

    std::shared_ptr<Tree> m_tree;
    std::shared_ptr<Node> m_node;
    DWORD m_mode;
    ULONGLONG m_position = 0;
};

// A view of one storage node. Create and Open find or make child nodes under the lock, and the
// public methods wrap these in new objects that share the tree. Changes to the tree go through
// CheckWritable, Find and the dirty flag, which all belong under one hold of the mutex.
class StorageObject final : public Counted<IStorage>
{
public:
    StorageObject(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node, DWORD mode, bool isRoot)
        : m_tree(std::move(tree)), m_node(std::move(node)), m_mode(mode), m_isRoot(isRoot)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStorage))
        {
            *ppv = static_cast<IStorage*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** ppstm) override
    {
        if (ppstm == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        std::shared_ptr<Node> node;
        const HRESULT hr = Create(name, mode, false, node);
        if (SUCCEEDED(hr))
            *ppstm = new StreamObject(m_tree, node, mode);
        return hr;
    }
    STDMETHODIMP OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** ppstm) override
    {
        if (ppstm == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        std::shared_ptr<Node> node;
        const HRESULT hr = Open(name, mode, false, node);
        if (SUCCEEDED(hr))
            *ppstm = new StreamObject(m_tree, node, mode);
        return hr;
    }
    STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** ppstg) override
    {
        if (ppstg == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        std::shared_ptr<Node> node;
        const HRESULT hr = Create(name, mode, true, node);
        if (SUCCEEDED(hr))
            *ppstg = new StorageObject(m_tree, node, mode, false);
        return hr;
    }
    STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB, DWORD, IStorage** ppstg) override
    {
        if (ppstg == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        // Opening through a priority storage is not supported.
        if (priority)
            return STG_E_INVALIDPARAMETER;
        std::shared_ptr<Node> node;
        const HRESULT hr = Open(name, mode, true, node);
        if (SUCCEEDED(hr))
            *ppstg = new StorageObject(m_tree, node, mode, false);
        return hr;
    }
    STDMETHODIMP CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* dest) override
    {
        if (dest == nullptr)
            return STG_E_INVALIDPOINTER;
        bool skipStorages = false;
        bool skipStreams = false;
        // Only IStorage and IStream have a meaning here; other interface ids in the list change
        // nothing. A null list excludes nothing, whatever the count says.
        for (DWORD i = 0; rgiidExclude && i < ciidExclude; ++i)
        {
            skipStorages |= IsEqualIID(rgiidExclude[i], IID_IStorage) != 0;
            skipStreams |= IsEqualIID(rgiidExclude[i], IID_IStream) != 0;
        }
        return quarnet::com::detail::CopyStorageElements(this, dest, skipStorages, skipStreams, snbExclude);
    }
    STDMETHODIMP MoveElementTo(const OLECHAR* name, IStorage* dest, const OLECHAR* newName, DWORD flags) override
    {
        if (dest == nullptr || newName == nullptr)
            return STG_E_INVALIDPOINTER;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        std::shared_ptr<Node> node;
        // Open reports STG_E_FILENOTFOUND for an element of the other kind too, so a second try as
        // a storage settles which kind the name has.
        HRESULT hr = Open(name, STGM_READ, false, node);
        if (hr == STG_E_FILENOTFOUND)
            hr = Open(name, STGM_READ, true, node);
        if (FAILED(hr))
            return hr;
        // With STGM_CREATE, an element of the new name in a destination of this class is replaced,
        // not reported as already existing.
        const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (node->isStorage)
        {
            IStorage* target = nullptr;
            hr = dest->CreateStorage(newName, mode, 0, 0, &target);
            if (SUCCEEDED(hr))
            {
                StorageObject source(m_tree, node, STGM_READ, false);
                // The source lives on the stack, so its count must not reach zero, where Release
                // would delete it. The extra reference keeps balanced AddRef and Release calls
                // during the copy well above that.
                source.AddRef();
                hr = quarnet::com::CopyStorage(&source, target);
                target->Release();
            }
        }
        else
        {
            IStream* target = nullptr;
            hr = dest->CreateStream(newName, mode, 0, 0, &target);
            if (SUCCEEDED(hr))
            {
                StreamObject source(m_tree, node, STGM_READ);
                source.AddRef();
                ULARGE_INTEGER all;
                // Larger than any stream can be, so CopyTo takes everything from the start to the
                // end.
                all.QuadPart = ~0ull;
                hr = source.CopyTo(target, all, nullptr, nullptr);
                target->Release();
            }
        }
        // A move is a copy followed by removal. The original goes only after a complete copy, so a
        // failure leaves it where it was.
        if (SUCCEEDED(hr) && flags == STGMOVE_MOVE)
            hr = DestroyElement(name);
        return hr;
    }
    STDMETHODIMP Commit(DWORD) override
    {
        std::lock_guard lock(m_tree->mutex);
        if (m_node->removed)
            return STG_E_REVERTED;
        // Writes the whole tree and not just this storage, because the file or byte array holds a
        // single image of it.
        return Flush(*m_tree);
    }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override
    {
        if (ppenum == nullptr)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        // A snapshot. Elements created, renamed or destroyed later do not affect an enumeration
        // already handed out. The names in the items pass to the enumerator, which frees them.
        std::vector<STATSTG> items;
        {
            std::lock_guard lock(m_tree->mutex);
            if (m_node->removed)
                return STG_E_REVERTED;
            for (const auto& child : m_node->children)
            {
                STATSTG stat;
                FillStat(*child, &stat, STATFLAG_DEFAULT, 0);
                items.push_back(stat);
            }
        }
        *ppenum = quarnet::com::detail::CreateStatEnumerator(std::move(items));
        return *ppenum ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP DestroyElement(const OLECHAR* name) override
    {
        std::u16string checked;
        HRESULT hr = CheckName(name, checked);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_tree->mutex);
        if ((hr = CheckWritable()) != S_OK)
            return hr;
        auto& children = m_node->children;
        auto it = Find(checked);
        if (it == children.end())
            return STG_E_FILENOTFOUND;
        // Marked before it leaves the list, since erase may drop the last reference to the node.
        MarkRemoved(**it);
        children.erase(it);
        m_tree->dirty = true;
        return S_OK;
    }
    STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override
    {
        std::u16string from;
        std::u16string to;
        HRESULT hr = CheckName(oldName, from);
        if (SUCCEEDED(hr))
            hr = CheckName(newName, to);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_tree->mutex);
        if ((hr = CheckWritable()) != S_OK)
            return hr;
        auto it = Find(from);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        auto existing = Find(to);
        // Finding the element itself is no conflict, which lets a rename change only the case, as
        // from "data" to "Data". Objects already open on the element go on working, because they
        // hold the node and not the name.
        if (existing != m_node->children.end() && existing != it)
            return STG_E_FILEALREADYEXISTS;
        (*it)->name = to;
        m_tree->dirty = true;
        return S_OK;
    }
    // A null name addresses this storage itself, and a null time leaves that time as it is. The
    // tree is not marked dirty, because the times are not part of the written layout.
    STDMETHODIMP SetElementTimes(const OLECHAR* name, const FILETIME* c, const FILETIME* a, const FILETIME* m) override
    {
        std::lock_guard lock(m_tree->mutex);
        Node* node = m_node.get();
        if (name)
        {
            std::u16string checked;
            const HRESULT hr = CheckName(name, checked);
            if (FAILED(hr))
                return hr;
            auto it = Find(checked);
            if (it == m_node->children.end())
                return STG_E_FILENOTFOUND;
            node = it->get();
        }
        if (c)
            node->ctime = *c;
        if (a)
            node->atime = *a;
        if (m)
            node->mtime = *m;
        return S_OK;
    }
    STDMETHODIMP SetClass(REFCLSID clsid) override
    {
        std::lock_guard lock(m_tree->mutex);
        const HRESULT hr = CheckWritable();
        if (hr != S_OK)
            return hr;
        m_node->clsid = clsid;
        m_tree->dirty = true;
        return S_OK;
    }
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override
    {
        std::lock_guard lock(m_tree->mutex);
        const HRESULT hr = CheckWritable();
        if (hr != S_OK)
            return hr;
        // Only bits set in mask change. State 0xC with mask 0x6 and bits 0x2 gives 0x8 | 0x2 =
        // 0xA.
        m_node->stateBits = (m_node->stateBits & ~mask) | (bits & mask);
        m_tree->dirty = true;
        return S_OK;
    }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flag) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_tree->mutex);
        FillStat(*m_node, stat, flag, m_mode);
        // The top node has an empty name, so the root of a tree kept in a file reports the file's
        // path instead. FillStat has already allocated the empty name, which must be freed before
        // it is replaced. The path is the one PathOf made, with forward slashes.
        if (m_isRoot && !(flag & STATFLAG_NONAME) && !m_tree->file.empty())
        {
            CoTaskMemFree(stat->pwcsName);
            stat->pwcsName = TaskMemName(quarnet::com::Utf8ToUtf16(m_tree->file));
        }
        return S_OK;
    }

private:
    // Call it with the mutex held, and do not use the iterator after children has changed. A
    // result of end() means that there is no such name.
    std::vector<std::shared_ptr<Node>>::iterator Find(const std::u16string& name)
    {
        return std::find_if(m_node->children.begin(), m_node->children.end(),
                            [&](const std::shared_ptr<Node>& n) { return SameName(n->name, name); });
    }
    // Removal is tested first, so a destroyed storage answers STG_E_REVERTED even in a read-only
    // tree. The caller holds the mutex, which must stay held until the change is done.
    HRESULT CheckWritable() const
    {
        if (m_node->removed)
            return STG_E_REVERTED;
        if (m_tree->readOnly || !(m_mode & (STGM_WRITE | STGM_READWRITE)))
            return STG_E_ACCESSDENIED;
        return S_OK;
    }
    HRESULT Create(const OLECHAR* name, DWORD mode, bool storage, std::shared_ptr<Node>& out)
    {
        std::u16string checked;
        HRESULT hr = CheckName(name, checked);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_tree->mutex);
        if ((hr = CheckWritable()) != S_OK)
            return hr;
        auto it = Find(checked);
        if (it != m_node->children.end())
        {
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            // A replaced element gets a new node and is not emptied in place. Streams and storages
            // still open on the old one fail with STG_E_REVERTED and cannot write into its
            // successor. The old element may be of either kind.
            MarkRemoved(**it);
            m_node->children.erase(it);
        }
        auto node = std::make_shared<Node>();
        node->isStorage = storage;
        node->name = checked;
        node->ctime = node->mtime = node->atime = Now();
        m_node->children.push_back(node);
        m_tree->dirty = true;
        out = node;
        return S_OK;
    }
    // Gives out the node that is in the tree, not a copy, so opening a name twice yields two
    // objects on the same data. A name that exists as the other kind counts as not found.
    HRESULT Open(const OLECHAR* name, DWORD mode, bool storage, std::shared_ptr<Node>& out)
    {
        std::u16string checked;
        const HRESULT hr = CheckName(name, checked);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_tree->mutex);
        if (m_node->removed)
            return STG_E_REVERTED;
        if ((mode & (STGM_WRITE | STGM_READWRITE)) && m_tree->readOnly)
            return STG_E_ACCESSDENIED;
        auto it = Find(checked);
        if (it == m_node->children.end() || (*it)->isStorage != storage)
            return STG_E_FILENOTFOUND;
        out = *it;
        return S_OK;
    }

    std::shared_ptr<Tree> m_tree;
    std::shared_ptr<Node> m_node;
    DWORD m_mode;
    bool m_isRoot;
};

// Walks a fixed list of items and owns their names. Names given to callers are copies, so either
// side can free its own without touching the other's.
class StatEnumerator final : public Counted<IEnumSTATSTG>
{
public:
    explicit StatEnumerator(std::vector<STATSTG> items) : m_items(std::move(items)) {}
    ~StatEnumerator()
    {
        for (STATSTG& s : m_items)
            CoTaskMemFree(s.pwcsName);
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumSTATSTG))
        {
            *ppv = static_cast<IEnumSTATSTG*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override
    {
        // Without fetched the caller could not tell how many of several items were filled in, so
        // it may be null only for a request of at most one.
        if (rgelt == nullptr || (celt > 1 && fetched == nullptr))
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        for (; n < celt && m_next < m_items.size(); ++n, ++m_next)
        {
            rgelt[n] = m_items[m_next];
            // The assignment above copied the pointer as well. It must be replaced by a fresh
            // copy, or the caller and the destructor would both free the same string.
            rgelt[n].pwcsName = m_items[m_next].pwcsName ? TaskMemName(m_items[m_next].pwcsName) : nullptr;
        }
        if (fetched)
            *fetched = n;
        // With one item left, a request for two fills one, sets fetched to 1 and returns S_FALSE.
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override
    {
        const size_t left = m_items.size() - m_next;
        // Stops at the end, so m_next never passes the size. Skipping 3 with 1 left moves to the
        // end and returns S_FALSE.
        m_next += std::min<size_t>(left, celt);
        return celt <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATSTG** ppenum) override
    {
        if (ppenum == nullptr)
            return STG_E_INVALIDPOINTER;
        std::vector<STATSTG> copy = m_items;
        // Copying the vector copied only the pointers. Each name is duplicated before the new
        // enumerator takes the list, since both destructors free what they hold.
        for (STATSTG& s : copy)
            s.pwcsName = s.pwcsName ? TaskMemName(s.pwcsName) : nullptr;
        auto* clone = new StatEnumerator(std::move(copy));
        clone->m_next = m_next;
        *ppenum = clone;
        return S_OK;
    }

private:
    std::vector<STATSTG> m_items;
    size_t m_next = 0;
};

// A byte array on a global memory handle, whose current size is the size of the array. The handle
// itself may be exchanged when the array grows or shrinks, so the methods go through m_h each
// time.
class HGlobalLockBytes final : public Counted<ILockBytes>
{
public:
    HGlobalLockBytes(HGLOBAL h, bool deleteOnRelease) : m_h(h), m_deleteOnRelease(deleteOnRelease) {}
    ~HGlobalLockBytes()
    {
        if (m_deleteOnRelease)
            GlobalFree(m_h);
    }
    HGLOBAL Handle() const { return m_h; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ILockBytes))
        {
            *ppv = static_cast<ILockBytes*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        const SIZE_T size = GlobalSize(m_h);
        ULONG n = 0;
        // Reading at or past the end succeeds with 0 bytes. For a block of 100 bytes, offset 90
        // and cb 20 give 10.
        if (offset.QuadPart < size)
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, size - offset.QuadPart));
        if (n)
        {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(m_h));
            if (p == nullptr)
                return STG_E_READFAULT;
            std::memcpy(pv, p + offset.QuadPart, n);
            GlobalUnlock(m_h);
        }
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }
    STDMETHODIMP WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (pv == nullptr && cb)
            return STG_E_INVALIDPOINTER;
        const ULONGLONG end = offset.QuadPart + cb;
        // Growing must come before GlobalLock, because reallocation may move the block and leave
        // an earlier pointer stale. For a block of 100 bytes, offset 90 and cb 20 grow it to 110.
        if (end > GlobalSize(m_h))
        {
            ULARGE_INTEGER size;
            size.QuadPart = end;
            const HRESULT hr = SetSize(size);
            if (FAILED(hr))
                return hr;
        }
        if (cb)
        {
            auto* p = static_cast<uint8_t*>(GlobalLock(m_h));
            if (p == nullptr)
                return STG_E_WRITEFAULT;
            std::memcpy(p + offset.QuadPart, pv, cb);
            GlobalUnlock(m_h);
        }
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return S_OK; }
    STDMETHODIMP SetSize(ULARGE_INTEGER cb) override
    {
        if (cb.QuadPart > kMaxFileSize)
            return STG_E_MEDIUMFULL;
        HGLOBAL h = GlobalReAlloc(m_h, static_cast<SIZE_T>(cb.QuadPart), GMEM_MOVEABLE);
        // When reallocation fails the old block is still valid, so m_h is replaced only after
        // success.
        if (h == nullptr)
            return STG_E_MEDIUMFULL;
        m_h = h;
        return S_OK;
    }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize.QuadPart = GlobalSize(m_h);
        return S_OK;
    }

private:
    HGLOBAL m_h;
    bool m_deleteOnRelease;
};

HRESULT CheckMode(DWORD mode)
{
    // Only the documented flags are understood.
    const DWORD known = STGM_TRANSACTED | STGM_SIMPLE | STGM_WRITE | STGM_READWRITE | STGM_SHARE_DENY_NONE |
                        STGM_SHARE_DENY_READ | STGM_SHARE_DENY_WRITE | STGM_SHARE_EXCLUSIVE | STGM_PRIORITY |
                        STGM_DELETEONRELEASE | STGM_NOSCRATCH | STGM_CREATE | STGM_CONVERT | STGM_NOSNAPSHOT;
    // STGM_WRITE and STGM_READWRITE exclude each other, so having both is an error. Neither of
    // them means reading only.
    if ((mode & ~known) || ((mode & STGM_WRITE) && (mode & STGM_READWRITE)))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

IStorage* MakeRoot(std::shared_ptr<Tree> tree, DWORD mode)
{
    // Copied before tree is moved. The order in which arguments are evaluated is not fixed, so
    // reading tree->top in the same call could meet a pointer that has already been emptied.
    auto top = tree->top;
    return new StorageObject(std::move(tree), std::move(top), mode, true);
}
} // namespace

namespace quarnet::com::detail
{
// Takes over the names in items, which must come from the task allocator. The caller must not free
// them afterwards.
IEnumSTATSTG* CreateStatEnumerator(std::vector<STATSTG> items)
{
    return new StatEnumerator(std::move(items));
}

// Copies class, state bits and elements through the interfaces alone, so source and target may be
// of any implementation. It stops at the first element that fails; what was copied before stays in
// the target.
HRESULT CopyStorageElements(IStorage* source, IStorage* target, bool skipStorages, bool skipStreams, SNB exclude)
{
    if (source == nullptr || target == nullptr)
        return STG_E_INVALIDPOINTER;
    STATSTG self{};
    HRESULT hr = source->Stat(&self, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    target->SetClass(self.clsid);
    // The full mask replaces the target's state bits instead of merging them.
    target->SetStateBits(self.grfStateBits, ~0u);
    IEnumSTATSTG* items = nullptr;
    hr = source->EnumElements(0, nullptr, 0, &items);
    if (FAILED(hr))
        return hr;
    const DWORD create = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    const DWORD read = STGM_READ | STGM_SHARE_EXCLUSIVE;
    STATSTG stat{};
    ULONG fetched = 0;
    while (SUCCEEDED(hr) && items->Next(1, &stat, &fetched) == S_OK && fetched == 1)
    {
        bool excluded = false;
        // The exclusion list ends with a null pointer, and its names are matched without regard to
        // ASCII case, like other element names.
        for (SNB name = exclude; name && *name && !excluded; ++name)
            excluded = stat.pwcsName && SameName(*name, stat.pwcsName);
        if (!excluded && stat.type == STGTY_STREAM && !skipStreams)
        {
            IStream* from = nullptr;
            IStream* to = nullptr;
            hr = source->OpenStream(stat.pwcsName, nullptr, read, 0, &from);
            if (SUCCEEDED(hr))
                hr = target->CreateStream(stat.pwcsName, create, 0, 0, &to);
            if (SUCCEEDED(hr))
            {
                ULARGE_INTEGER all;
                all.QuadPart = ~0ull;
                hr = from->CopyTo(to, all, nullptr, nullptr);
            }
            // Either pointer can be null here, as the target is not created when opening the
            // source failed. Whatever was obtained is released on success and failure alike.
            if (to)
                to->Release();
            if (from)
                from->Release();
        }
        else if (!excluded && stat.type == STGTY_STORAGE && !skipStorages)
        {
            IStorage* from = nullptr;
            IStorage* to = nullptr;
            hr = source->OpenStorage(stat.pwcsName, nullptr, read, nullptr, 0, &from);
            if (SUCCEEDED(hr))
                hr = target->CreateStorage(stat.pwcsName, create, 0, 0, &to);
            // The exclusions hold for the first level only. Storages that are copied at all are
            // copied with everything in them.
            if (SUCCEEDED(hr))
                hr = CopyStorageElements(from, to, false, false, nullptr);
            if (to)
                to->Release();
            if (from)
                from->Release();
        }
        // Next hands over a new name each time, so it is freed for excluded and failed elements
        // too.
        CoTaskMemFree(stat.pwcsName);
        stat.pwcsName = nullptr;
    }
    items->Release();
    return hr;
}
} // namespace quarnet::com::detail

namespace quarnet::com
{
HRESULT CopyStorage(IStorage* source, IStorage* target)
{
    return detail::CopyStorageElements(source, target, false, false, nullptr);
}
} // namespace quarnet::com

// Creates a storage in a file, or one kept only in memory when the name is null. The empty storage
// is written at once, so a path that cannot be written fails here and not at the first Commit.
HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen)
{
    if (ppstgOpen == nullptr)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    HRESULT hr = CheckMode(grfMode);
    if (FAILED(hr))
        return hr;
    auto tree = std::make_shared<Tree>();
    tree->top->ctime = tree->top->mtime = Now();
    if (pwcsName)
    {
        tree->file = PathOf(pwcsName);
        if (tree->file.empty())
            return STG_E_INVALIDNAME;
        struct stat st
        {
        };
        // Without STGM_CREATE anything already at the path, a directory included, stops the call.
        // With it the file is replaced by the flush below.
        if (!(grfMode & STGM_CREATE) && ::stat(tree->file.c_str(), &st) == 0)
            return STG_E_FILEALREADYEXISTS;
        // The file exists from the start, empty of elements.
        tree->dirty = true;
        if (FAILED(hr = Flush(*tree)))
            return hr;
    }
    *ppstgOpen = MakeRoot(tree, grfMode | STGM_READWRITE);
    return S_OK;
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB, DWORD, IStorage** ppstgOpen)
{
    if (ppstgOpen == nullptr)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (pwcsName == nullptr || pstgPriority)
        return STG_E_INVALIDNAME;
    HRESULT hr = CheckMode(grfMode);
    if (FAILED(hr))
        return hr;
    auto tree = std::make_shared<Tree>();
    tree->file = PathOf(pwcsName);
    std::vector<uint8_t> bytes;
    // If either step fails the tree is destroyed without being dirty, so a file that could not be
    // understood is not overwritten.
    if (FAILED(hr = ReadWholeFile(tree->file, bytes)) || FAILED(hr = Parse(bytes, tree->top)))
        return hr;
    // Holds for everything opened below this root, even if a child is asked for with a write mode.
    tree->readOnly = !(grfMode & (STGM_WRITE | STGM_READWRITE));
    *ppstgOpen = MakeRoot(tree, grfMode);
    return S_OK;
}

// Looks at the first four bytes only. S_OK does not promise that StgOpenStorage will succeed,
// because version and contents are not checked. A shorter or different file gives S_FALSE, while
// one that cannot be opened gives an error.
HRESULT StgIsStorageFile(const OLECHAR* pwcsName)
{
    if (pwcsName == nullptr)
        return STG_E_INVALIDNAME;
    const int fd = ::open(PathOf(pwcsName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno);
    uint32_t magic = 0;
    const bool read = ::read(fd, &magic, sizeof magic) == sizeof magic;
    ::close(fd);
    return read && magic == kMagic ? S_OK : S_FALSE;
}

HRESULT CreateILockBytesOnHGlobal(void* hGlobal, BOOL fDeleteOnRelease, ILockBytes** pplkbyt)
{
    if (pplkbyt == nullptr)
        return E_INVALIDARG;
    *pplkbyt = nullptr;
    bool own = false;
    if (hGlobal == nullptr)
    {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (hGlobal == nullptr)
            return E_OUTOFMEMORY;
        // The caller has no handle to free in this case, so the object frees the block whatever
        // fDeleteOnRelease says.
        own = true;
    }
    else if (GlobalSize(hGlobal) == 0 && GlobalLock(hGlobal) == nullptr)
        return E_INVALIDARG;
    else
        GlobalUnlock(hGlobal);
    *pplkbyt = new HGlobalLockBytes(hGlobal, fDeleteOnRelease || own);
    return S_OK;
}

// Works only for byte arrays made by CreateILockBytesOnHGlobal; the cast gives null for others and
// for a null argument. The handle still belongs to the object, and a later change of size may
// exchange it, so fetch it after the writing is done.
HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, void** phglobal)
{
    if (phglobal == nullptr)
        return E_INVALIDARG;
    *phglobal = nullptr;
    auto* bytes = dynamic_cast<HGlobalLockBytes*>(plkbyt);
    if (bytes == nullptr)
        return E_INVALIDARG;
    *phglobal = bytes->Handle();
    return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD, IStorage** ppstgOpen)
{
    if (ppstgOpen == nullptr)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (plkbyt == nullptr)
        return STG_E_INVALIDPOINTER;
    HRESULT hr = CheckMode(grfMode);
    if (FAILED(hr))
        return hr;
    auto tree = std::make_shared<Tree>();
    tree->top->ctime = tree->top->mtime = Now();
    tree->bytes = plkbyt;
    // Paired with the Release in the destructor of the tree, which also runs when the flush below
    // fails.
    plkbyt->AddRef();
    // Makes the flush write an empty storage at once, replacing what the byte array held.
    tree->dirty = true;
    if (FAILED(hr = Flush(*tree)))
        return hr;
    *ppstgOpen = MakeRoot(tree, grfMode | STGM_READWRITE);
    return S_OK;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode, SNB, DWORD,
                                   IStorage** ppstgOpen)
{
    if (ppstgOpen == nullptr)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (plkbyt == nullptr || pstgPriority)
        return STG_E_INVALIDPOINTER;
    HRESULT hr = CheckMode(grfMode);
    if (FAILED(hr))
        return hr;
    STATSTG stat{};
    if (FAILED(hr = plkbyt->Stat(&stat, STATFLAG_NONAME)))
        return hr;
    if (stat.cbSize.QuadPart > kMaxFileSize)
        return STG_E_DOCFILECORRUPT;
    // The whole array is read into memory and parsed. Until the next flush the storage works on
    // this copy, and changes made directly to the byte array are not seen.
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG got = 0;
    ULARGE_INTEGER at{};
    // An empty array is not read at all; Parse then refuses it for its missing header.
    if (!bytes.empty() && FAILED(hr = plkbyt->ReadAt(at, bytes.data(), static_cast<ULONG>(bytes.size()), &got)))
        return hr;
    // Cut to what was delivered, so that a short read is not parsed with zeros in place of the
    // missing bytes.
    bytes.resize(got);
    auto tree = std::make_shared<Tree>();
    if (FAILED(hr = Parse(bytes, tree->top)))
        return hr;
    // Attached only after parsing has succeeded, so on the failure paths above there is no
    // reference to give back.
    tree->bytes = plkbyt;
    plkbyt->AddRef();
    tree->readOnly = !(grfMode & (STGM_WRITE | STGM_READWRITE));
    *ppstgOpen = MakeRoot(tree, grfMode);
    return S_OK;
}

// On failure of Stat the output is still set, to GUID_NULL. No name is asked for, so there is
// nothing to free.
HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid)
{
    if (pStg == nullptr || pclsid == nullptr)
        return E_INVALIDARG;
    STATSTG stat{};
    const HRESULT hr = pStg->Stat(&stat, STATFLAG_NONAME);
    *pclsid = SUCCEEDED(hr) ? stat.clsid : GUID_NULL;
    return hr;
}

HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid)
{
    if (pStg == nullptr)
        return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}
