/*
 * Moves a thermogram between its image type's storage and a record stream, and serves one held in
 * memory through the same interface as a preloaded image. Writing runs constructor,
 * WriteKaloImage, Close: the constructor may open an enclosing composite, m_open remembers it and
 * Close ends it. The destructor ends nothing, so a document needs an explicit Close. Reading hands
 * the work to the document reader, and CPreMemoryImage answers from the one thermogram it holds.
 */
#include "kalo/core/ImageStream.h"

#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

CString CImageStreamInfo::GetImageStreamFileExt()
{
    return "zvki";
}

int CImageStreamInfo::IsImageStreamFile(const CString& path)
{
    return IsStreamDocumentFile(path);
}

CImageStreamWriter::CImageStreamWriter(IOStream* stream, int document) : m_stream(stream)
{
    if (document)
    {
        m_stream->BeginRecordOut(kStreamDocumentTag);
        m_stream->BeginCompositeOut();
        m_open = 1;
    }
}

CImageStreamWriter::~CImageStreamWriter() = default;

void CImageStreamWriter::WriteKaloImage(const CThermo* thermo)
{
    CKaloType* type = thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
    // The type is null both for a null thermogram and for an unknown type id, so one check covers
    // both before the name is read from it.
    m_stream->Check(type != nullptr);
    m_stream->BeginRecordOut(type->GetName());
    m_stream->BeginCompositeOut();
    m_stream->BeginRecordOut("header");
    if (!type->SaveCalibration(thermo, m_stream))
        AfxThrowArchiveException(CArchiveException::genericException, m_stream->GetPath());
    m_stream->BeginRecordOut("image");
    if (!type->Save(thermo, m_stream, nullptr))
        AfxThrowArchiveException(CArchiveException::genericException, m_stream->GetPath());
    m_stream->EndCompositeOut();
}

void CImageStreamWriter::Close()
{
    if (m_open)
    {
        // Cleared before the composite is ended, so a second Close, or one after EndCompositeOut
        // has thrown, does not end it twice.
        m_open = 0;
        m_stream->EndCompositeOut();
    }
}

CImageStreamReader::CImageStreamReader(IIStream* stream) : m_reader(stream)
{
}

void CImageStreamReader::ReadKaloImage(CKaloType* type, CThermo* thermo, unsigned flags)
{
    GetStream()->Check(type != nullptr && thermo != nullptr);
    m_reader.LoadDocument(type, thermo, flags);
}

CPreMemoryImage::CPreMemoryImage(const CRefcountPtr<CThermo>& thermo) : m_thermo(thermo)
{
}

CRefcountPtr<CPreMemoryImage> CPreMemoryImage::Create(const CRefcountPtr<CThermo>& thermo)
{
    // The constructor is private, so this check is what lets the other methods use m_thermo
    // without testing it.
    if (!thermo)
        return nullptr;
    return CRefcountPtr<CPreMemoryImage>(new CPreMemoryImage(thermo));
}

void CPreMemoryImage::SetSingleImagePath(const CString& path)
{
    m_path = path;
}

int CPreMemoryImage::IsValid()
{
    return m_thermo->m_width > 0 && m_thermo->m_height > 0;
}

int CPreMemoryImage::LoadThermo(CThermo* thermo, unsigned flags)
{
    if (thermo == m_thermo)
        return 1;
    thermo->Assign(m_thermo);
    // A live frame's picture answers for the frame: what automation measured and decided on it
    // (whether it is a processing frame, its condition states) comes along.
    thermo->m_automationState = m_thermo->m_automationState;
    // Without a request for pixels, or with no raw values to give, the parameters alone count as a
    // successful load.
    if (!(flags & CKalo::lfPixels) || !m_thermo->m_raw)
        return 1;
    // AllocRawData takes no size, so the target must already have the source's dimensions; that is
    // why Assign comes first.
    if (!thermo->AllocRawData())
        return 0;
    const size_t count = static_cast<size_t>(m_thermo->RawDataWidth()) * static_cast<size_t>(m_thermo->m_height);
    std::memcpy(thermo->m_raw, m_thermo->m_raw, count * sizeof(WORD));
    return 1;
}

CSize CPreMemoryImage::GetSize()
{
    return CSize(m_thermo->m_width, m_thermo->m_height);
}

CString CPreMemoryImage::GetPath(int* isFile)
{
    if (isFile)
        *isFile = 0;
    return m_path;
}

CString CPreMemoryImage::GetStoragePath(int* isFile)
{
    return GetPath(isFile);
}

CString CPreMemoryImage::GetFileName()
{
    if (m_path.IsEmpty())
        return CString(m_thermo->m_fileTitle);
    // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
    // either kind: "a\b/c.zvki" gives "c.zvki".
    const int slash = std::max(m_path.ReverseFind('/'), m_path.ReverseFind('\\'));
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

DATE CPreMemoryImage::GetDateTime()
{
    return m_thermo->m_dateTime;
}

void ImageTimestampDisplayString(const CThermo* thermo, CString* date, CString* time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (thermo && thermo->m_dateTime != 0)
        SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    // The year doubles as the flag for a missing time stamp, as it stays 0 when the split is
    // skipped. Returning here also keeps a null thermogram from reaching the formatting below.
    if (year == 0)
    {
        if (date)
            date->Empty();
        if (time)
            time->Empty();
        return;
    }
    // In the user's date format, as every other date the programs show.
    if (date)
        *date = FormatOleDate(&thermo->m_dateTime);
    if (time)
        *time = FormatOleTime(&thermo->m_dateTime);
}

} // namespace quarnet
