/*
 * Opens a framed binary file and positions the inner stream on a frame. The constructor tries the
 * stored table, falls back to walking the jumps, then selects frame 0. Both ways fill m_frames,
 * which SelectFrame uses to seek; after that, records are read through the inner stream.
 */
#include "basalt/IStreamS.h"

#include "basalt/CheckedReader.h"
#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

uint64_t CIStreamS::FrameEntry::GetOffset() const
{
    return LoadU64(bytes, false);
}

CIStreamS::CIStreamS(const char* path) : m_stream(path)
{
    if (!LoadFrameTable())
        ScanFrames();
    SelectFrame(0);
}

bool CIStreamS::LoadFrameTable()
{
    m_frames.clear();
    try
    {
        const uint64_t length = m_stream.GetFileLength();
        // Below 8 bytes there is no trailing offset, and length - 8 would wrap.
        if (length <= 7)
            return false;
        unsigned char tail[8];
        m_stream.Seek(length - 8);
        // The trailing offset is plain bytes, not an item.
        if (!m_stream.ReadRaw(tail, 8))
            return false;
        const uint64_t offset = LoadU64(tail, false);
        if (offset >= length)
            return false;
        m_stream.Seek(offset);
        CString name;
        if (!m_stream.BeginRecordIn(name) || name != "nftable")
            return false;
        int kind = 0, size = 0;
        const void* data = nullptr;
        m_stream.ReadValue(kind, data, size);
        // Only whole entries are accepted: 96 bytes make 3 frames.
        if (kind != e_Binary || size <= 0 || size % 32 != 0)
            return false;
        m_frames.resize(size_t(size) / 32);
        std::memcpy(m_frames.data(), data, size_t(size));
        return true;
    }
    catch (CException* e)
    {
        // An exception here means only that there is no usable table; the list is emptied so that
        // the scan starts afresh.
        e->Delete();
        m_frames.clear();
        return false;
    }
}

// Jumps of 100, 60 and 0 give frames at 0, 100 and 160. Damage ends the walk but keeps the frames
// found before it.
void CIStreamS::ScanFrames()
{
    m_frames.clear();
    try
    {
        const uint64_t length = m_stream.GetFileLength();
        uint64_t offset = 0;
        while (offset < length)
        {
            m_stream.Seek(offset);
            CString name;
            if (!m_stream.BeginRecordIn(name) || name != "nfjump")
                break;
            int kind = 0, size = 0;
            const void* data = nullptr;
            m_stream.ReadValue(kind, data, size);
            if (kind != e_Int || size != 4)
                break;
            int32_t jump;
            std::memcpy(&jump, data, 4);
            FrameEntry entry{};
            // Lowest byte first: offset 300 is stored as 44, 1 and six zeros. The other 24 bytes
            // stay zero.
            for (int i = 0; i < 8; ++i)
                entry.bytes[i] = static_cast<unsigned char>(offset >> (8 * i));
            // Stored before the jump is tested, since the last frame has jump 0 and still counts.
            m_frames.push_back(entry);
            // Only forward jumps: a chain that turns back would never end.
            if (jump <= 0)
                break;
            offset += uint64_t(jump);
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

void CIStreamS::SelectFrame(size_t index)
{
    if (index >= m_frames.size())
    {
        m_stream.Seek(0);
        return;
    }
    const uint64_t offset = m_frames[index].GetOffset();
    Check(offset < m_stream.GetFileLength());
    m_stream.Seek(offset);
    CString name;
    Check(m_stream.BeginRecordIn(name) && name == "nfjump");
    int kind = 0, size = 0;
    const void* data = nullptr;
    // Reading the jump's value, though unused, leaves the stream at the frame's first own record.
    m_stream.ReadValue(kind, data, size);
}

} // namespace quarnet
