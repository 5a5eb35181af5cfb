#pragma once
// The messages between processes: a fixed header and a payload written and read with checked
// little helpers. A reader never reads past its payload: every read says whether it could, and
// once one fails the reader stays failed, so a damaged message is refused as a whole.

#include "com/Storage.h"
#include "com/Variant.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarnet::com::detail
{
constexpr uint32_t kWireMagic = 0x4D4F4351; // "QCOM"
constexpr uint32_t kWireVersion = 1;
// The largest payload a peer may announce; a larger announcement drops the peer before
// anything is allocated.
constexpr uint32_t kMaxPayload = 64u << 20;
// The most bytes one stream read or write carries.
constexpr uint32_t kMaxStreamChunk = 1u << 20;

enum class MessageKind : uint32_t
{
    Hello = 1,   // client to server: version, process id
    Welcome = 2, // server to client: version, process id, the root object
    Call = 3,    // object id, interface id, method, arguments
    Reply = 4,   // result, error object, results
    Release = 5, // object id, count
    Window = 6,  // window handle, action, argument
};

struct MessageHeader
{
    uint32_t magic;
    uint32_t kind;
    uint32_t callId;
    uint32_t length;
    uint64_t chain; // the logical thread of the call, so that calls back reach the waiting thread
};
static_assert(sizeof(MessageHeader) == 24);

class Writer
{
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, sizeof v); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void I32(int32_t v) { Raw(&v, sizeof v); }
    void I64(int64_t v) { Raw(&v, sizeof v); }
    void Guid(const GUID& g) { Raw(&g, sizeof g); }
    void Raw(const void* p, size_t n)
    {
        if (n == 0)
            return;
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Bytes(const void* p, uint32_t n)
    {
        U32(n);
        Raw(p, n);
    }
    // A wide text with a flag for null (so a null BSTR stays null).
    void Wide(const OLECHAR* s, size_t n, bool isNull)
    {
        U8(isNull ? 0 : 1);
        if (isNull)
            return;
        U32(static_cast<uint32_t>(n));
        Raw(s, n * sizeof(OLECHAR));
    }
    void Bstr(BSTR s) { Wide(s, SysStringLen(s), s == nullptr); }
    void Text(const OLECHAR* s) { Wide(s, OleStrLen(s), s == nullptr); }
    void Stat(const STATSTG& stat);

    std::vector<uint8_t>& Data() { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit Reader(const std::vector<uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos == m_size; }
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_ok ? m_size - m_pos : 0; }
    void Fail() { m_ok = false; }

    uint8_t U8() { return Get<uint8_t>(); }
    uint16_t U16() { return Get<uint16_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    int64_t I64() { return Get<int64_t>(); }
    GUID Guid() { return Get<GUID>(); }
    bool Raw(void* p, size_t n)
    {
        if (m_ok && n == 0)
            return true;
        if (!m_ok || n > m_size - m_pos)
        {
            m_ok = false;
            return false;
        }
        std::memcpy(p, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    // Bytes with a length in front; false (and failed) when the length passes the end or max.
    bool Bytes(std::vector<uint8_t>& out, uint32_t max)
    {
        const uint32_t n = U32();
        if (!m_ok || n > max || n > Left())
        {
            m_ok = false;
            return false;
        }
        out.assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return true;
    }
    // A wide text; isNull tells a null one from an empty one.
    bool Wide(std::u16string& out, bool& isNull);
    // A new BSTR (null for a null text); false on a damaged message or no memory.
    bool Bstr(BSTR& out);
    bool Stat(STATSTG& stat);
    // A count of elements each taking at least elementBytes: refused when the rest of the
    // message could not hold them.
    bool Count(uint32_t& n, size_t elementBytes)
    {
        n = U32();
        if (!m_ok || (elementBytes && n > Left() / elementBytes))
        {
            m_ok = false;
            return false;
        }
        return true;
    }

private:
    template <class T> T Get()
    {
        T v{};
        Raw(&v, sizeof v);
        return v;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};
} // namespace quarnet::com::detail
