#include "kalo/formats/other/KaloSqIRCamerasSBF.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/other/SbfFormat.h"
#include "win/Exception.h"

#include <cmath>
#include <cstring>

namespace quarnet
{

CKaloSqIRCamerasSBF::CKaloSqIRCamerasSBF(const CString& path) : CKaloSq(path)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    CRefcountPtr<SBFImageHeaderRef> header(new SBFImageHeaderRef);
    SBF::ImageHeader& h = header->header;
    if (m_file.Read(h.bytes, kSbfHeaderSize) != kSbfHeaderSize)
        AfxThrowArchiveException(CArchiveException::badIndex);
    if (h.Marker() != 0xFFFF)
        SwapSbfHeaderBytes(h.bytes);
    m_file.Seek(0, CFile::begin);
    CRefcountPtr<SBFNUCTable> correction(new SBFNUCTable(m_file, h));
    const uint64_t frameBytes = uint64_t(h.SensorWidth()) * h.SensorHeight() * 2;
    const uint64_t length = m_file.GetLength();
    const uint64_t first = h.PixelOffset();
    // A header without pixels has no frames (its frame size would list frames without end).
    const uint32_t count = frameBytes == 0 ? 0 : h.FrameCount();
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = first + i * frameBytes;
        // Offsets beyond the file (or beyond 64 bits) end the list.
        if (offset < first || offset > length || frameBytes > length - offset)
            break;
        m_frames.push_back({header, correction, offset});
    }
}

CKaloSqIRCamerasSBF::~CKaloSqIRCamerasSBF()
{
    m_frames.clear();
    m_file.Abort();
}

BOOL CKaloSqIRCamerasSBF::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    if (index >= m_frames.size())
    {
        m_type.SetLastError(CString("There is no such frame."));
        return FALSE;
    }
    const Frame& frame = m_frames[index];
    const SBF::ImageHeader& header = frame.header->header;
    if (!ReadSbfFrame(m_type, thermo, m_file, flags, header, frame.correction, frame.offset))
        return FALSE;
    // A frame rate the header does not give leaves every frame at the acquisition time.
    const float rate = header.FrameRate();
    const double period = static_cast<double>(1.0f / rate);
    if (std::isfinite(period) && period > 0)
        thermo->m_dateTime += period * static_cast<double>(index) / 86400.0;
    return TRUE;
}

BOOL CKaloSqIRCamerasSBF::factory::IsSequenceFile(const CString& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    uint8_t header[kSbfHeaderSize];
    const bool whole = file.Read(header, sizeof header) == sizeof header;
    file.Close();
    if (!whole || !IsValidSbfHeader(header))
        return FALSE;
    SBF::ImageHeader h;
    std::memcpy(h.bytes, header, sizeof header);
    return h.FrameCount() > 1;
}

CRefcountPtr<CKaloSq> CKaloSqIRCamerasSBF::factory::Create(const CString& path)
{
    return CRefcountPtr<CKaloSq>(new CKaloSqIRCamerasSBF(path));
}

BOOL CKaloSqIRCamerasSBF::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    return m_type.Load(thermo, file, flags);
}

} // namespace quarnet
