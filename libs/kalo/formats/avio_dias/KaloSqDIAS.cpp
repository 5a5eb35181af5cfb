/*
 * Reads DIAS and IRDx image sequences frame by frame. The DIAS reader loads the companion header
 * once into a template thermogram; a frame is a copy of that template with its own time and, on
 * request, its pixels. The IRDx reader indexes the file first and lets the IRDx type load a frame
 * through that index. Both throw from the constructor when the file is unusable, and both read
 * frames under a mutex because callers share one file position.
 */
#include "kalo/formats/avio_dias/KaloSqDIAS.h"

#include "basalt/OleDate.h"
#include "kalo/formats/avio_dias/IrdxFile.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <cmath>

namespace quarnet
{

CKaloSqDIAS::CKaloSqDIAS(const CString& path) : CKaloSq(path)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
    m_template = CThermo::Create();
    CKaloTypeDIAS own;
    CKaloType* registered = CKalo::GetType(CKaloTypeDIAS::kId);
    // The type object receives the load error, and a local one takes that part when none is
    // registered. A frame count of 0 means the header was refused and ends construction below.
    m_frameCount = LoadDiasHeader(registered ? registered : &own, m_template, path);
    // Holding the header open keeps it from being replaced while frames are read; a header
    // that cannot be opened is no reason to refuse the frames.
    m_header.Open(DiasHeaderPath(path), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    if (m_frameCount == 0)
        CFileException::ThrowOsError(ERROR_INVALID_BLOCK, path.GetString());
}

BOOL CKaloSqDIAS::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    // The lock also covers the template, whose allocator is changed to the calling thermogram's
    // before the copy.
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= m_frameCount)
        CFileException::ThrowOsError(ERROR_INVALID_BLOCK, GetFileName().GetString());
    m_template->m_allocator = thermo->m_allocator;
    thermo->Assign(m_template);
    const float rate = thermo->m_A[2];
    // A frame's time is the template's time plus index / rate: frame 45 at 30 frames per second
    // gives t = 1.5, so 1 second and 500 milliseconds are added. A rate too small to divide by
    // gives a fixed offset of one second.
    const float t = rate > 0.00001f ? static_cast<float>(index) / rate : 1.0f;
    const int seconds = static_cast<int>(t);
    const int milliseconds = static_cast<int>((t - static_cast<float>(seconds)) * 1000.0f);
    AddToOleDate(&thermo->m_dateTime, 0, seconds, milliseconds);
    if (flags & CKaloType::lfPixels)
        ReadDiasFrame(thermo, m_file, index);
    return TRUE;
}

BOOL CKaloSqDIAS::factory::IsSequenceFile(const CString& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
    size_t count = 0;
    // A file that is not DIAS makes RecognizeDiasFile throw, so FALSE here means a DIAS image with
    // a single frame.
    return RecognizeDiasFile(file, &count) != 0 && count > 1;
}

CRefcountPtr<CKaloSq> CKaloSqDIAS::factory::Create(const CString& path)
{
    return new CKaloSqDIAS(path);
}

BOOL CKaloSqDIAS::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqDIAS(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet

namespace quarnet
{

namespace
{
CKaloTypeDIASx& IrdxType()
{
    static CKaloTypeDIASx own;
    auto* registered = dynamic_cast<CKaloTypeDIASx*>(CKalo::GetType(CKaloTypeDIASx::kId));
    return registered ? *registered : own;
}

[[noreturn]] void ThrowRefused(const CString& path)
{
    CFileException::ThrowOsError(ERROR_INVALID_BLOCK, path.GetString());
}
} // namespace

CKaloSqDIASx::CKaloSqDIASx(const CString& path, bool firstImageOnly) : CKaloSq(path)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
    // Parse takes no file, so the index works on the m_file given here; m_file is declared before
    // m_index and therefore outlives it.
    m_index = std::make_unique<CIRDxFile>(m_file);
    m_index->Parse(firstImageOnly ? TRUE : FALSE);
    // Without a file section m_cameraId stays 0, which the next test refuses.
    if (!m_index->FileSections().empty())
        m_cameraId = CKaloTypeDIASx::CameraIdOfSection(*m_index->FileSections().back());
    if (m_cameraId == 0 || m_index->Images().empty())
        ThrowRefused(path);
}

// Defaulted here, where CIRDxFile is a complete type; the class declaration only knows its name,
// and unique_ptr needs the full type to delete it.
CKaloSqDIASx::~CKaloSqDIASx() = default;

size_t CKaloSqDIASx::GetFrameCount()
{
    return m_index->Images().size();
}

BOOL CKaloSqDIASx::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    std::lock_guard<std::mutex> lock(m_lock);
    thermo->m_typeId = CKaloTypeDIASx::kId;
    thermo->m_cameraId = m_cameraId;
    IrdxType().LoadFrame(thermo, *m_index, index, flags);
    return TRUE;
}

BOOL CKaloSqDIASx::factory::IsSequenceFile(const CString& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
    std::unique_ptr<CIRDxFileSection> section = FindFirstFileSection(file);
    if (!section || CKaloTypeDIASx::CameraIdOfSection(*section) == 0)
        return FALSE;
    file.SeekToBegin();
    return CountImageRecords(file);
}

CRefcountPtr<CKaloSq> CKaloSqDIASx::factory::Create(const CString& path)
{
    return new CKaloSqDIASx(path, false);
}

BOOL CKaloSqDIASx::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    // Frame 0 is enough here, so the index is asked for the first image only.
    CRefcountPtr<CKaloSq> sequence = new CKaloSqDIASx(path, true);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
