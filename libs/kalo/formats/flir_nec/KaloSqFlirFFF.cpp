/*
 * Finds the frames of a FLIR sequence by arithmetic on two image sizes instead of an index. The
 * constructor opens the file, measures the first two images and throws unless both fit; frame
 * count and offsets then rely on those sizes. The file stays open for the object's life, and a
 * frame is loaded by seeking to its offset and handing the file to the shared FFF type.
 */
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"

#include "basalt/CustomException.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"

namespace quarnet
{

namespace
{
// The FFF type that reads the frames of every sequence; built once, safely under concurrent first
// use. It keeps no state between calls but its per-thread error texts.
CKaloTypeFlirFFF& FrameType()
{
    static CKaloTypeFlirFFF type;
    return type;
}
} // namespace

CKaloSqFlirFFF::CKaloSqFlirFFF(const CString& path) : CKaloSq(path)
{
    CFileException error;
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    m_length = m_file.GetLength();
    {
        CFlirData first(nullptr);
        m_firstSize = first.GetImageSize(m_file);
    }
    if (m_firstSize > 0 && m_firstSize < m_length)
    {
        m_file.Seek(static_cast<LONGLONG>(m_firstSize), CFile::begin);
        CFlirData second(nullptr);
        m_frameSize = second.GetImageSize(m_file);
    }
    // m_frameSize is still 0 when the first image fills the file. Passing this test also keeps the
    // subtraction and division in GetFrameCount valid.
    if (m_length == 0 || m_firstSize == 0 || m_frameSize == 0 || m_length < m_firstSize + m_frameSize)
        AfxThrowArchiveException(CArchiveException::badIndex, path);
}

size_t CKaloSqFlirFFF::GetFrameCount()
{
    // With a length of 1000, a first image of 300 and later ones of 200, 700 / 200 + 1 gives 4
    // frames; the last 100 bytes are no whole frame and are not counted.
    return static_cast<size_t>((m_length - m_firstSize) / m_frameSize + 1);
}

BOOL CKaloSqFlirFFF::ReadFrame(size_t index, CThermo* thermo, unsigned flags)
{
    // With sizes 300 and 200, frame 3 starts at 300 + 2 * 200 = 700.
    const ULONGLONG at = index == 0 ? 0 : m_firstSize + (index - 1) * m_frameSize;
    m_file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    CKaloTypeFlirFFF& type = FrameType();
    if (!type.Load(thermo, m_file, flags))
        throw new CCustomException(type.GetLastError());
    return TRUE;
}

BOOL CKaloSqFlirFFF::factory::IsSequenceFile(const CString& path)
{
    try
    {
        CRefcountPtr<CKaloSq> sequence = new CKaloSqFlirFFF(path);
        return TRUE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

CRefcountPtr<CKaloSq> CKaloSqFlirFFF::factory::Create(const CString& path)
{
    return new CKaloSqFlirFFF(path);
}

BOOL CKaloSqFlirFFF::factory::LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags)
{
    CRefcountPtr<CKaloSq> sequence = new CKaloSqFlirFFF(path);
    return sequence->ReadFrame(0, thermo, flags);
}

} // namespace quarnet
