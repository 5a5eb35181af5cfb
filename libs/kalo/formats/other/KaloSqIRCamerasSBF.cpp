/*
 * Opens an SBF file as a sequence and reads its frames on demand. The constructor reads the header
 * and correction data once, and ReadFrame reuses both for each frame, computing the frame's place
 * from its index. The factory decides whether a file counts as a sequence and can load a first
 * frame without creating one.
 */
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/other/SbfFormat.h"
#include "win/Exception.h"

#include <algorithm>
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
    // Swapped in place before anything else uses the header, because the correction table, the
    // frame size and ReadFrame all work from this same object.
    if (h.Marker() != 0xFFFF)
        SwapSbfHeaderBytes(h.bytes);
    m_file.Seek(0, CFile::begin);
    m_correction = CRefcountPtr<SBFNUCTable>(new SBFNUCTable(m_file, h));
    m_header = header;
    // Frames follow each other without gaps, so a frame's offset is computed when it is read:
    // a file of tiny frames then costs no memory per frame.
    m_frameBytes = uint64_t(h.SensorWidth()) * h.SensorHeight() * 2;
    m_firstFrame = h.PixelOffset();
    const uint64_t length = m_file.GetLength();
    // A header without pixels has no frames; only the complete frames in the file count.
    if (m_frameBytes != 0 && m_firstFrame <= length)
        m_frameCount = static_cast<size_t>(std::min<uint64_t>(h.FrameCount(), (length - m_firstFrame) / m_frameBytes));
}

CKaloSqIRCamerasSBF::~CKaloSqIRCamerasSBF()
{
    // Abort closes the file without throwing, as a destructor requires.
    m_file.Abort();
}

BOOL CKaloSqIRCamerasSBF::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    if (index >= m_frameCount)
    {
        m_type.SetLastError(CString("There is no such frame."));
        return FALSE;
    }
    const SBF::ImageHeader& header = m_header->header;
    if (!ReadSbfFrame(m_type, thermo, m_file, flags, header, m_correction, m_firstFrame + index * m_frameBytes))
        return FALSE;
    // A frame rate the header does not give leaves every frame at the acquisition time.
    const float rate = header.FrameRate();
    const double period = static_cast<double>(1.0f / rate);
    // The time is kept in days: at 50 frames per second, frame 100 is 2 seconds, or 2 / 86400
    // days, after the first.
    if (std::isfinite(period) && period > 0)
        thermo->m_dateTime += period * static_cast<double>(index) / 86400.0;
    return TRUE;
}

// A file that cannot be opened throws, while a short or invalid one, or one with a single frame,
// just gives FALSE.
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
