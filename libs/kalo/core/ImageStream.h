#pragma once
// Image streams: the binary record files (".zvki") in which a host stores one thermogram together
// with its annexes. The writer and reader work on a stream the caller opened; the document record
// "zvk_document" encloses the thermogram's type record and the annexes the host adds.

#include "basalt/RefCount.h"
#include "basalt/Stream.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/StreamDocument.h"
#include "win/String.h"

namespace quarnet
{

class CKaloType;
class CThermo;

class CImageStreamInfo
{
public:
    // The file extension of image streams, without the dot: "zvki".
    static CString GetImageStreamFileExt();
    // Non-zero when the file holds a document record among its first records.
    static int IsImageStreamFile(const CString& path);
};

// Writes image stream records. With document set, the writer opens the document record at once
// and Close ends it; the host writes its own records between.
class CImageStreamWriter
{
public:
    CImageStreamWriter(IOStream* stream, int document);
    ~CImageStreamWriter();

    IOStream* GetStream() const { return m_stream; }
    // Writes the thermogram as the record named after its image type (its raw values and
    // parameters; computed temperatures are not stored). Throws when the type is unknown or cannot
    // store the thermogram.
    void WriteKaloImage(const CThermo* thermo);
    // Ends the document record; further writes are not allowed.
    void Close();

private:
    IOStream* m_stream;
    int m_open = 0;
};

// Reads image stream records from a stream the caller opened.
class CImageStreamReader
{
public:
    explicit CImageStreamReader(IIStream* stream);

    IIStream* GetStream() const { return m_reader.GetStream(); }
    // Enters the document record: 1, or 0 when the stream holds none.
    int EnterDocument() { return m_reader.EnterDocument(); }
    // Reads the thermogram whose type record name was just read (the stream stands at its value).
    void ReadKaloImage(CKaloType* type, CThermo* thermo, unsigned flags);
    // Stands at the value of the named record of the document; throws when there is none.
    void SeekRecord(const char* name) { m_reader.SeekRecord(name); }

private:
    StreamDocumentReader m_reader;
};

// A thermogram held completely in memory, read from a document record or made by a live camera.
// Its path is empty until the host gives one; loading copies the thermogram and shares its
// automation state.
class CPreMemoryImage : public CPreloadImage
{
public:
    static CRefcountPtr<CPreMemoryImage> Create(const CRefcountPtr<CThermo>& thermo);
    static CString PreImageClassId() { return "memory"; }

    // The image now stands for the file at path (name and folder taken from it).
    void SetSingleImagePath(const CString& path);
    CThermo* GetThermo() const { return m_thermo; }

    CString GetPreImageClassId() override { return PreImageClassId(); }
    int IsValid() override;
    int LoadThermo(CThermo* thermo, unsigned flags) override;
    CSize GetSize() override;
    CString GetPath(int* isFile = nullptr) override;
    CString GetStoragePath(int* isFile = nullptr) override;
    CString GetFileName() override;
    DATE GetDateTime() override;
    const CThermo* GetHeader() override { return m_thermo; }
    const CThermo* GetHeldThermo() override { return m_thermo; }
    int HasAnnex() override { return 0; }
    int IsReserved() override { return 0; }

private:
    explicit CPreMemoryImage(const CRefcountPtr<CThermo>& thermo);

    CRefcountPtr<CThermo> m_thermo;
    CString m_path;
};

// The date and time texts of the thermogram's time stamp, the date in the user's date format
// ("05.03.2024", "03/05/2024" or "2024-03-05"), the time as "14:07:09"; both empty when the
// thermogram has no time stamp.
void ImageTimestampDisplayString(const CThermo* thermo, CString* date, CString* time);

} // namespace quarnet
