/*
 * Serves radiometric AVI recordings frame by frame. The constructor picks up the video streams and
 * settles the frame count once; ReadFrame then gathers a frame header and, on request, the pixels
 * from one stream or from two, and hands them to ReadOptrisPixels. m_pixels, m_pixelBytes and
 * m_cachedFrame describe one buffered frame and have to change together. The buffers are shared
 * between reads, so calls on one object must not overlap.
 */
#include "kalo/formats/other/KaloSqOptris.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/OptrisFrame.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet
{

namespace
{
// Fifteen characters and the closing zero fill the array, so the comparison covers the zero too.
constexpr char kInfoFrame[16] = "InfoFrame.V1000";
} // namespace

CKaloSqOptris::CKaloSqOptris(const CString& path) : CKaloSq(path), m_avi(new AviManager(path))
{
    m_avi->GetVideoStream(0, &m_images);
    m_avi->GetVideoStream(1, &m_metadata);
    if (m_images)
    {
        const int64_t length = std::max(0, m_images->GetFrameCount());
        int64_t notImages = 0;
        try
        {
            const long bytes = length > 0 ? m_images->ReadFrame(static_cast<int>(length - 1), &m_pixels) : 0;
            // Twenty bytes cover the 16-byte tag and the 32-bit count behind it.
            if (bytes >= 20 && std::memcmp(m_pixels.data(), kInfoFrame, sizeof kInfoFrame) == 0)
            {
                // The information frame is never an image, and it cannot take more frames away
                // than the stream holds.
                const int64_t n = static_cast<int32_t>(LoadU32(m_pixels.data() + 16, false));
                // The count leaves out the information frame itself, hence n + 1: with n = 4 and
                // 100 stream frames, 95 remain. The 64-bit sum cannot overflow, and a negative n
                // still removes one frame.
                notImages = std::clamp<int64_t>(n + 1, 1, length);
            }
        }
        catch (CException* e)
        {
            // If the last frame cannot be read, notImages stays 0 and the whole stream counts as
            // images.
            e->Delete();
        }
        m_frameCount = static_cast<size_t>(length - notImages);
        // An image without a header cannot be decoded, so the shorter stream decides: 100 images
        // and 98 headers give 98 frames.
        if (m_metadata)
            m_frameCount = std::min(m_frameCount, static_cast<size_t>(std::max(0, m_metadata->GetFrameCount())));
    }
    // m_pixels may still hold the last stream frame from the check above, which must not pass for
    // a cached image.
    m_cachedFrame = -1;
}

double CKaloSqOptris::FrameRate() const
{
    return m_images ? m_images->GetFrameRate() : 0;
}

double CKaloSqOptris::GetFrameInterval()
{
    const double rate = FrameRate();
    return rate > 0 ? 1000.0 / rate : 40.0;
}

void CKaloSqOptris::FailFrame() const
{
    AfxThrowArchiveException(CArchiveException::badIndex, GetFileName());
}

BOOL CKaloSqOptris::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    if (!m_images || index >= m_frameCount)
        AfxThrowInvalidArgException();
    const int frame = static_cast<int>(index);
    const bool pixels = (flags & CKaloType::lfPixels) != 0;
    uint8_t header[kOptrisHeaderSize] = {};
    const uint8_t* pixelData = nullptr;
    if (m_metadata)
    {
        const long bytes = m_metadata->ReadFrame(frame, &m_header);
        // The first 16-bit value of the header frame is the length it claims; the test for two
        // bytes must come first so that it can be read.
        if (bytes < 2 || bytes < LoadU16(m_header.data(), false))
            FailFrame();
        // A header shorter than kOptrisHeaderSize leaves the rest of the array zero.
        std::memcpy(header, m_header.data(), std::min<size_t>(static_cast<size_t>(bytes), kOptrisHeaderSize));
        if (pixels)
        {
            m_pixelBytes = m_images->ReadFrame(frame, &m_pixels);
            m_cachedFrame = frame;
            const uint64_t need = uint64_t{LoadU16(header + 8, false)} * LoadU16(header + 10, false) * 2;
            if (static_cast<uint64_t>(m_pixelBytes) < need)
                FailFrame();
            pixelData = m_pixels.data();
        }
    }
    else
    {
        // Header-only reads of nearby frames take the header of the frame already held: the
        // parameters of a recording change slowly, and reading every frame would be slow.
        const int64_t threshold = std::max<int64_t>(1, static_cast<int64_t>(m_frameCount / 50));
        // With 1000 frames the threshold is 20: while frame 100 is held, a header-only read of 119
        // reuses it and one of 120 reads anew. Below 100 frames the threshold is 1, so only the
        // same frame is reused.
        if (pixels || m_cachedFrame < 0 || std::llabs(m_cachedFrame - frame) >= threshold)
        {
            m_pixelBytes = m_images->ReadFrame(frame, &m_pixels);
            m_cachedFrame = frame;
        }
        if (m_pixelBytes < static_cast<long>(kOptrisHeaderSize))
            FailFrame();
        std::memcpy(header, m_pixels.data(), kOptrisHeaderSize);
        const uint64_t width = LoadU16(header + 8, false), height = LoadU16(header + 10, false);
        // The header takes one full pixel row, hence height + 1: 382 by 288 needs 382 * 289 * 2 =
        // 220796 bytes, and the pixels start at byte 764.
        if (static_cast<uint64_t>(m_pixelBytes) < (height + 1) * width * 2)
            FailFrame();
        if (pixels)
            pixelData = m_pixels.data() + 2 * width;
    }
    if (!ReadOptrisPixels(m_type, thermo, header, pixelData))
        throw new CCustomException(m_type.GetLastError());

    const double rate = FrameRate();
    if (rate > 0)
    {
        // Frame 40 at 27 frames per second lies 1.481 s into the stream, so 1 second and 481
        // milliseconds are added to the time ReadOptrisPixels has left in the thermogram.
        const double t = static_cast<double>(index) / rate;
        const double whole = std::floor(t);
        const int milliseconds = static_cast<int>(std::round((t - whole) * 1000));
        AddToOleDate(&thermo->m_dateTime, 0, static_cast<int>(whole), milliseconds);
    }
    return TRUE;
}

BOOL CKaloSqOptris::factory::IsSequenceFile(const CString& path)
{
    try
    {
        CRefcountPtr<AviManager> avi(new AviManager(path));
        CRefcountPtr<AviVideoInputStream> images;
        return avi->GetVideoStream(0, &images) && images && images->GetCompression() == MakeFourCC('Y', 'U', 'Y', '2');
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return FALSE;
}

CRefcountPtr<CKaloSq> CKaloSqOptris::factory::Create(const CString& path)
{
    return new CKaloSqOptris(path);
}

BOOL CKaloSqOptris::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqOptris(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
