/*
 * Encodes and decodes the values that need more than a raw copy: nullable texts, BSTRs and STATSTG
 * records. Reader::Wide does the checking for all texts, and Reader::Bstr and Reader::Stat build
 * on it.
 */
#include "com/detail/Wire.h"
#include "com/HGlobal.h"

namespace quarnet::com::detail
{
// Reader::Stat reads the fields in this same order, so the two must change together.
void Writer::Stat(const STATSTG& stat)
{
    Text(stat.pwcsName);
    U32(stat.type);
    U64(stat.cbSize.QuadPart);
    Raw(&stat.mtime, sizeof stat.mtime);
    Raw(&stat.ctime, sizeof stat.ctime);
    Raw(&stat.atime, sizeof stat.atime);
    U32(stat.grfMode);
    U32(stat.grfLocksSupported);
    Guid(stat.clsid);
    U32(stat.grfStateBits);
}

bool Reader::Wide(std::u16string& out, bool& isNull)
{
    out.clear();
    isNull = U8() == 0;
    if (!m_ok || isNull)
        return m_ok;
    const uint32_t n = U32();
    // Dividing keeps n * sizeof(OLECHAR) from overflowing: with 10 bytes left, at most 5
    // characters pass.
    if (!m_ok || n > kMaxBstrChars || n > Left() / sizeof(OLECHAR))
    {
        m_ok = false;
        return false;
    }
    out.resize(n);
    return Raw(out.data(), n * sizeof(OLECHAR));
}

bool Reader::Bstr(BSTR& out)
{
    out = nullptr;
    std::u16string text;
    bool isNull = false;
    if (!Wide(text, isNull))
        return false;
    if (isNull)
        return true;
    out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (out == nullptr)
        m_ok = false;
    return out != nullptr;
}

bool Reader::Stat(STATSTG& stat)
{
    std::memset(&stat, 0, sizeof stat);
    std::u16string name;
    bool isNull = false;
    if (!Wide(name, isNull))
        return false;
    stat.type = U32();
    stat.cbSize.QuadPart = U64();
    Raw(&stat.mtime, sizeof stat.mtime);
    Raw(&stat.ctime, sizeof stat.ctime);
    Raw(&stat.atime, sizeof stat.atime);
    stat.grfMode = U32();
    stat.grfLocksSupported = U32();
    stat.clsid = Guid();
    stat.grfStateBits = U32();
    // The name is allocated only after every field has been read, so a failure leaves pwcsName
    // null and nothing to free. On success the caller frees it with CoTaskMemFree.
    if (!m_ok)
        return false;
    if (!isNull)
    {
        stat.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (stat.pwcsName == nullptr)
        {
            m_ok = false;
            return false;
        }
        std::memcpy(stat.pwcsName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    }
    return true;
}
} // namespace quarnet::com::detail
