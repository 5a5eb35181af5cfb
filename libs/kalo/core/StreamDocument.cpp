/*
 * Finds, reads and rewrites the document record of a binary record stream. StreamDocumentReader
 * keeps its progress in the position of the stream, so the order of calls matters:
 * FindDocumentType enters the document and stops behind the name of a type record, and
 * LoadDocument reads on from there. LoadStreamDocument runs both for a path and turns exceptions
 * into 0 and a message. RewriteStreamDocument copies one file to another record by record and lets
 * the saver replace the collection and the preview on the way.
 */
#include "kalo/core/StreamDocument.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/Utils.h"
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{

// Readers compare this many top-level names before giving up on a file.
constexpr int kDocumentSearchDepth = 5;

void WriteSameValue(IOStream* out, int kind, const void* data, int length)
{
    // A double's length is its text precision for text streams: keep every digit.
    out->WriteValue(kind, data, kind == IStream::e_Double ? -1 : length, IOStream::e_PackDefault);
}

// Copies the value of the record whose name was just read (in) and written (out). Nested
// composites are followed with a counter, not recursion, so a hostile file cannot exhaust the
// stack.
void CopyValue(IIStream* in, IOStream* out)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    in->ReadValue(kind, data, length);
    if (kind != IStream::e_Composite)
    {
        WriteSameValue(out, kind, data, length);
        return;
    }
    out->BeginCompositeOut();
    int depth = 1;
    // depth counts the composites still open in out. For a value {a: {b: 1}} it goes from 1 to 2
    // at a, stays there while b is copied, and falls to 1 and then 0 as the two composites end.
    // BeginRecordIn failing is the sign that the innermost one has ended.
    while (depth > 0)
    {
        CString name;
        if (!in->BeginRecordIn(name))
        {
            out->EndCompositeOut();
            --depth;
            continue;
        }
        out->BeginRecordOut(name);
        in->ReadValue(kind, data, length);
        if (kind == IStream::e_Composite)
        {
            // Only the output needs a begin call: ReadValue has already entered the composite of
            // the input, as the next pass reads a member name straight away.
            out->BeginCompositeOut();
            ++depth;
        }
        else
            WriteSameValue(out, kind, data, length);
    }
}

// The name must already have been read from in, so that only the value is left there.
void CopyRecord(IIStream* in, IOStream* out, const CString& name)
{
    out->BeginRecordOut(name);
    CopyValue(in, out);
}

void CopyRemainingRecords(IIStream* in, IOStream* out)
{
    CString name;
    while (in->BeginRecordIn(name))
        CopyRecord(in, out, name);
}

bool SameFile(const CString& a, const CString& b)
{
    // Compares the files themselves, not the spelling of the paths, so a link to the source counts
    // as the same file. A comparison that fails, as when neither file exists, gives false.
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.GetString()), std::filesystem::path(b.GetString()),
                                       error);
}

} // namespace

StreamDocumentReader::StreamDocumentReader(IIStream* stream) : m_stream(stream)
{
    m_stream->GetPosition(m_start);
}

int StreamDocumentReader::EnterDocument()
{
    // Starting over from the remembered position lets this be called again after the stream has
    // moved on, as SeekRecord does.
    m_stream->SetPosition(m_start);
    CString name;
    // The count is tested before the name is read, so a document in sixth place is not found and
    // no sixth name is consumed.
    for (int i = 0; i < kDocumentSearchDepth && m_stream->BeginRecordIn(name); ++i)
    {
        if (name == kStreamDocumentTag)
        {
            m_stream->BeginCompositeIn();
            return 1;
        }
        m_stream->SkipRecord();
    }
    m_stream->SetPosition(m_start);
    return 0;
}

CKaloType* StreamDocumentReader::FindDocumentType()
{
    if (EnterDocument())
    {
        const std::vector<CKaloType*>& types = GetRegisteredTypes();
        CString name;
        while (m_stream->BeginRecordIn(name))
        {
            // The order of the records decides, not that of the registry: the first record that
            // bears the name of a type wins.
            for (CKaloType* type : types)
                if (type->GetName() == name)
                    return type;
            m_stream->SkipRecord();
        }
    }
    // Check(0) throws, so the null below is not returned.
    m_stream->Check(0);
    return nullptr;
}

void StreamDocumentReader::SeekRecord(const char* name)
{
    EnterDocument();
    CString current;
    while (m_stream->BeginRecordIn(current))
    {
        if (current == name)
            return;
        m_stream->SkipRecord();
    }
    m_stream->Check(0);
}

void StreamDocumentReader::LoadDocument(CKaloType* type, CThermo* thermo, unsigned flags)
{
    thermo->m_typeId = type->GetId();
    m_stream->BeginCompositeIn();
    CString name;
    while (m_stream->BeginRecordIn(name))
    {
        // Records are handled in file order, so the calibration is in place for the image only
        // when "header" comes first.
        if (name == "header")
            type->LoadCalibration(m_stream);
        else if (name == "image")
        {
            // A refused image is no image, whatever it left in the thermogram; the type says why.
            if (!type->Load(thermo, m_stream, flags))
                CKaloException::ThrowUnsupportedType(type);
        }
        else
            m_stream->SkipRecord();
    }
    // Also catches a type record without an "image", provided the caller passed in a thermogram
    // that had no size yet.
    m_stream->Check(thermo->m_width >= 1 && thermo->m_height >= 1);
    if (flags & CKalo::lfPixels)
    {
        // Either array will do, but the dead pixel map is applied only when m_raw is there. It is
        // looked up by m_serial, hence after the records have been read.
        m_stream->Check(thermo->m_raw != nullptr || thermo->m_temperatures != nullptr);
        if (thermo->m_raw)
            if (CDeadPixelMap* map = FindDeadPixelMap(GetDeadPixelMapRepository(), CString(thermo->m_serial)))
                CDeadPixelMap::Apply(map, thermo);
    }
    // Done after the records, so that the title follows the present file name and replaces one set
    // while loading.
    CString title;
    SplitPath2(m_stream->GetPath(), nullptr, &title, 0);
    CopyTextField(title.GetString(), thermo->m_fileTitle, CThermo::kFileTitleSize - 1);
    thermo->m_presence |= CThermo::pfFileTitle;
}

int IsStreamDocumentFile(const CString& path)
{
    if (path.IsEmpty())
        return 0;
    try
    {
        CIStreamBinary stream(path.GetString());
        StreamDocumentReader reader(&stream);
        // Looks for the document record only, not for an image type in it, so LoadStreamDocument
        // can still fail on a file accepted here.
        return reader.EnterDocument();
    }
    catch (CException* e)
    {
        e->Delete();
        return 0;
    }
}

int LoadStreamDocument(const CString& path, CThermo* thermo, unsigned flags, CString* error)
{
    try
    {
        CIStreamBinary stream(path.GetString());
        StreamDocumentReader reader(&stream);
        // The type is found while the arguments are evaluated, which leaves the stream where
        // LoadDocument has to start. A failure later on can leave thermo partly filled.
        reader.LoadDocument(reader.FindDocumentType(), thermo, flags);
        return 1;
    }
    catch (CException* e)
    {
        if (error)
        {
            // The message has to be copied out before the exception is deleted. The zeroed buffer
            // is one longer than the limit passed, so the text stays terminated.
            char text[501] = {};
            e->GetErrorMessage(text, 500);
            *error = text;
        }
        e->Delete();
        return 0;
    }
}

void RewriteStreamDocument(const CString& source, const CString& target, ConnexionSaver* saver)
{
    // Writing over the file being read would destroy it before it is read.
    if (SameFile(source, target))
        AfxThrowInvalidArgException();

    CIStreamBinary in(source.GetString());
    CRefcountPtr<IStreamPosition> start;
    in.GetPosition(start);
    StreamDocumentReader reader(&in);
    // Only a probe: the stream is rewound afterwards so that the records in front of the document
    // can be copied too.
    const bool hasDocument = reader.EnterDocument() != 0;
    in.SetPosition(start);
    // Opened only once the source has been opened and searched, so a source that fails up to here
    // leaves the target untouched.
    COStreamBinary out(target.GetString());

    // Top-level records in front of the document keep their places (so the document stays among
    // the first records that readers look at); those behind it follow it.
    CString name;
    if (hasDocument)
    {
        // Stops with the document's name consumed but not copied, since the name is written once
        // below for both cases.
        while (in.BeginRecordIn(name) && name != kStreamDocumentTag)
            CopyRecord(&in, &out, name);
        in.BeginCompositeIn();
    }

    out.BeginRecordOut(kStreamDocumentTag);
    out.BeginCompositeOut();
    const CString collectionTag = saver->GetCollectionTag();
    const CString previewTag = saver->GetPreviewTag();
    bool collectionSeen = false;
    bool previewSeen = false;
    while (hasDocument && in.BeginRecordIn(name))
    {
        if (name == collectionTag)
        {
            collectionSeen = true;
            // On 1 the saver has written nothing and the stored record is copied. Otherwise it has
            // written its own, name included, and the stored one is skipped so that it does not
            // appear twice.
            if (saver->SaveCollection(&out) == 1)
                CopyRecord(&in, &out, name);
            else
                in.SkipRecord();
        }
        else if (name == previewTag)
        {
            previewSeen = true;
            if (saver->SavePreview(&out) == 1)
                CopyRecord(&in, &out, name);
            else
                in.SkipRecord();
        }
        else
            CopyRecord(&in, &out, name);
    }
    // The result does not matter here, as there is no stored record to keep.
    if (!collectionSeen)
        saver->SaveCollection(&out);
    if (!previewSeen)
        saver->SavePreview(&out);
    // The loop above ended with the source's document, so what is left to read is top level.
    // Records a, document, b come out in that order; a source with only a and b gives document, a,
    // b.
    out.EndCompositeOut();

    // Without a document in the source, every record of it follows the new document.
    CopyRemainingRecords(&in, &out);
}

} // namespace quarnet
