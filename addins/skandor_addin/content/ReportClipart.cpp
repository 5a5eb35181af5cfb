/*
 * Keeps one picture of a report frame as an OLE control in a word processor document, draws it and
 * saves its state. SetClientSite finds the document; OnDraw calls RefreshImage, which goes from
 * the document through its data provider and frame data to an image stream and caches the decoded
 * picture in m_image. OnDraw then chooses between picture, error text and placeholder by m_image
 * and m_imageUpdateError. The Native methods change that state from outside. A process-wide table
 * numbers the open documents, so that a control loaded without a site can find its document by the
 * number SaveImpl wrote.
 */
#include "ReportClipart.h"

#include "ClipartCreationContext.h"
#include "ReportClipartPainter.h"

#include "basalt/StreamMemory.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "gdi/Gdi.h"
#include "gdi/GdiPlus.h"
#include "gdi/Metafile.h"
#include "skandor_addin/word/ReportDocument.h"
#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_addin/word/SkandorAddinApp.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldValues.h"
#include "win/Exception.h"
#include "win/Geometry.h"

#include <algorithm>
#include <new>
#include <vector>

// {A740863B-7B61-4F42-A02F-BA85A67548CA}
const IID IID_IComReportClipart = {0xA740863B, 0x7B61, 0x4F42, {0xA0, 0x2F, 0xBA, 0x85, 0xA6, 0x75, 0x48, 0xCA}};

namespace quarnet
{
namespace
{
// The word processor's _Document interface, as its container answers it.
const IID kIID_WordDocument = {0x0002096B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID kDocFullName = 28;

// COM promises one stable pointer per object only for IUnknown, so two references to a document
// are compared through this and not by their IDispatch pointers. Null gives null, which makes two
// missing documents equal.
CComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    CComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// A GDI+ image read from the stream; null when it cannot be read.
std::unique_ptr<Gdiplus::Image> ReadImage(::IStream* stream)
{
    // FromStream can return an object even for data it could not decode, so the null test alone is
    // not enough; the status and a zero width show the failure.
    std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream));
    if (!image || image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0)
        return nullptr;
    return image;
}

// The value of a composite record written by another object's own Save: the object's record is
// looked up inside it, and what follows it is skipped.
template <class Object> void LoadNested(IIStream* stream, Object& object)
{
    stream->BeginCompositeIn();
    object.Load(stream);
    CString rest;
    while (stream->BeginRecordIn(rest))
        stream->SkipRecord();
}

// Counterpart of LoadNested: the key names the outer record, and the object writes its own record
// inside the composite. Change both together, or saved collections no longer read back.
template <class Object> void SaveNested(IOStream* stream, const char* key, const Object& object)
{
    stream->BeginRecordOut(key);
    stream->BeginCompositeOut();
    object.Save(stream);
    stream->EndCompositeOut();
}

// The table behind CLiveWordDocuments. A document's token is its index plus one, so places may be
// emptied but not erased or reordered while a token is in use.
std::vector<CComPtr<IDispatch>>& LiveDocuments()
{
    static std::vector<CComPtr<IDispatch>> documents;
    return documents;
}

// A closed document no longer answers: its full name is the cheapest thing to ask.
bool LiveDocumentAnswers(IDispatch* document)
{
    VARIANT name;
    VariantInit(&name);
    const HRESULT hr = com::InvokeByDispid(document, kDocFullName, DISPATCH_PROPERTYGET, nullptr, 0, &name);
    // The name comes back as a string the caller owns; without this each query would leak it.
    VariantClear(&name);
    return SUCCEEDED(hr);
}
} // namespace

// ---------------------------------------------------------------------------------------------

int CLiveWordDocuments::TokenOf(IDispatch* document)
{
    // Token 0 stands for no document and is what SaveImpl writes when the control has none.
    if (document == nullptr)
        return 0;
    std::vector<CComPtr<IDispatch>>& documents = LiveDocuments();
    const CComPtr<IUnknown> identity = IdentityOf(document);
    for (size_t i = 0; i < documents.size(); ++i)
        if (documents[i] && IdentityOf(documents[i]) == identity)
            return int(i + 1);
    // Reached only for a document not yet in the table. Closed ones are let go first, but their
    // places stay: with places A, empty, C, asking for C gives 3 and a new D gets 4, not 2.
    ForgetClosed();
    documents.emplace_back(document);
    return int(documents.size());
}

// Answers null for a token outside 1 to the table's size, for an emptied place and for a document
// that was closed. With three places, tokens 0 and 4 fail the range test and token 3 reads index
// 2.
CComPtr<IDispatch> CLiveWordDocuments::Find(int token)
{
    std::vector<CComPtr<IDispatch>>& documents = LiveDocuments();
    if (token < 1 || size_t(token) > documents.size() || !documents[size_t(token - 1)])
        return nullptr;
    CComPtr<IDispatch>& document = documents[size_t(token - 1)];
    // A document that no longer answers was closed: its place stays empty, never reused.
    if (!LiveDocumentAnswers(document))
    {
        document.Release();
        return nullptr;
    }
    return document;
}

// Empties the places of closed documents without erasing them; erasing would shift later entries
// and make tokens already handed out name other documents.
void CLiveWordDocuments::ForgetClosed()
{
    // By index (the place is emptied before the release, and the last release of a document may
    // reach this table again).
    std::vector<CComPtr<IDispatch>>& documents = LiveDocuments();
    for (size_t i = 0; i < documents.size(); ++i)
        if (documents[i] && !LiveDocumentAnswers(documents[i]))
            documents[i].Release();
}

// Counts places that still hold a reference, not the table's size. The documents are not asked, so
// a closed one counts until Find or ForgetClosed releases it.
size_t CLiveWordDocuments::HeldCount()
{
    size_t held = 0;
    for (const CComPtr<IDispatch>& document : LiveDocuments())
        if (document)
            ++held;
    return held;
}

// ---------------------------------------------------------------------------------------------

CComReportClipart::CComReportClipart()
    : m_version(kSkandorAddinVersion),
      m_traits(new CReportClipartTraits(ClipartCreationContext::Instance().GetNextTraits()))
{
    // The default size is in pixels, while m_sizeExtent is kept in HIMETRIC units of 0.01 mm, as
    // OLE extents are.
    const SIZE size = m_traits->GetDefaultSize();
    m_sizeExtent = PixelsToHimetric(size.cx, size.cy);
}

CComReportClipart::~CComReportClipart() = default;

STDMETHODIMP CComReportClipart::GetNativeClipartInterface(void** pReportClipart)
{
    if (pReportClipart == nullptr)
        return E_POINTER;
    *pReportClipart = static_cast<IComNativeReportClipart*>(&m_native);
    // The pointer handed out counts as a reference of the caller, who must release it.
    m_native.AddRef();
    return S_OK;
}

STDMETHODIMP CComReportClipart::SetClientSite(IOleClientSite* pClientSite)
{
    const HRESULT hr = CComControlGoodLooking::SetClientSite(pClientSite);
    if (FAILED(hr))
        return hr;
    // Stays null when there is no site, no container or a container that is not a word processor
    // document; m_document is then dropped too.
    CComPtr<IDispatch> found;
    if (pClientSite)
    {
        CComPtr<IOleContainer> container;
        // _Document is a dual interface, so the pointer answered for its IID can be held as an
        // IDispatch.
        if (SUCCEEDED(pClientSite->GetContainer(&container)) && container)
            container->QueryInterface(kIID_WordDocument, reinterpret_cast<void**>(&found));
    }
    // SaveImpl writes a token for m_document, so another document means other saved content. The
    // test must come before the assignment, which overwrites the old value.
    if (IdentityOf(found) != IdentityOf(m_document))
        SetDirty();
    m_document = found;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

void CComReportClipart::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("version");
    stream->WriteInt(static_cast<int>(m_version));
    stream->BeginRecordOut("cx");
    stream->WriteInt(m_sizeExtent.cx);
    stream->BeginRecordOut("cy");
    stream->WriteInt(m_sizeExtent.cy);
    // No key is opened here: the traits write their own record, which LoadImpl recognises by their
    // persist ID.
    m_traits->Save(stream);
    stream->BeginRecordOut("frame_id");
    stream->WriteStr(m_frameId.GetString());
    stream->BeginRecordOut("index");
    stream->WriteInt(m_index);
    stream->BeginRecordOut("image_update_error");
    stream->WriteBool(m_imageUpdateError ? 1 : 0);
    // A missing collection writes no record; Load sets the pointer to null before reading, so it
    // comes back as missing.
    if (m_fieldValues)
        SaveNested(stream, "report_field_value_collection", *m_fieldValues);
    if (m_notations)
        SaveNested(stream, "notations_table_data", *m_notations);
    stream->BeginRecordOut("editor_data");
    stream->WriteStr(m_editorData.GetString());
    stream->BeginRecordOut("cached_word_document");
    // Saving can add the document to the live table, as TokenOf registers one it does not know.
    // The number has meaning only within this process.
    stream->WriteInt(CLiveWordDocuments::TokenOf(m_document));
}

// Resets what a stream may leave out, so that nothing of the earlier state survives there. Size,
// traits, frame id and index are not reset and keep their present values when their records are
// absent.
void CComReportClipart::Load(IIStream* stream)
{
    m_version = 0;
    m_imageUpdateError = false;
    m_fieldValues = nullptr;
    m_notations = nullptr;
    m_editorData.Empty();
    IPersistent::Load(stream);
}

// Answers 1 when the record was read and 0, with nothing read, for an unknown name. Sizes pass
// through ClampExtent here just as in SetFrame.
int CComReportClipart::LoadImpl(IIStream* stream, const CString& name)
{
    // The version was written as a signed int; the cast through unsigned int restores large
    // values, so that -2147483648 becomes 2147483648 again.
    if (name == "version")
        m_version = static_cast<unsigned long>(static_cast<unsigned int>(stream->ReadInt()));
    else if (name == "cx")
        m_sizeExtent.cx = ClampExtent(stream->ReadInt());
    else if (name == "cy")
        m_sizeExtent.cy = ClampExtent(stream->ReadInt());
    else if (name == m_traits->GetPersistID())
        m_traits->Load(stream);
    else if (name == "clipart_id")
        m_traits->SetId(stream->ReadStr());
    else if (name == "clipart_traits")
    {
        // Older add-ins wrote the id first: it outlives the traits read after it.
        const CString id = m_traits->GetId();
        m_traits->Load(stream);
        m_traits->SetId(id);
    }
    else if (name == "frame_id")
        m_frameId = stream->ReadStr();
    else if (name == "index")
        m_index = stream->ReadInt();
    else if (name == "image_update_error")
        m_imageUpdateError = stream->ReadBool() != 0;
    else if (name == "notations_table_data")
    {
        // Reading starts from a new object, so a repeated record replaces the earlier collection
        // and does not add to it.
        CRefcountPtr<CNotationsTableData> data(new CNotationsTableData);
        m_notations = data;
        LoadNested(stream, *data);
    }
    else if (name == "report_field_value_collection")
    {
        CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
        m_fieldValues = values;
        LoadNested(stream, *values);
    }
    else if (name == "editor_data")
        m_editorData = stream->ReadStr();
    else if (name == "cached_word_document")
    {
        // Only a number of this process's table is taken, and only when it names an open
        // document; the control's own site wins.
        const int token = stream->ReadInt();
        if (!m_document && token != 0)
            m_document = CLiveWordDocuments::Find(token);
    }
    else
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------------

bool CComReportClipart::RefreshImage()
{
    // Nothing to fetch: either no frame is chosen or the picture is already cached. Both count as
    // success and leave the error flag as it was.
    if (m_frameId.IsEmpty() || m_image)
        return true;
    // Set before the first step that can fail, so that every early return below leaves the error
    // recorded; only reaching the end clears it.
    m_imageUpdateError = true;
    if (!m_document)
        return false;
    CComPtr<::IStream> stream;
    // TRUE makes the stream free its memory block when the last reference to it goes.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        return false;
    CRefcountPtr<CReportDocumentManager> manager;
    if (!ClipartCreationContext::Instance().GetDocumentManager(manager))
        return false;
    CRefcountPtr<IReportDataProvider> provider;
    CRefcountPtr<IReportFrameData> frameData;
    try
    {
        CRefcountPtr<CReportDocument> document;
        manager->GetReportDocument(m_document, document);
        if (!document || !document->GetDataProvider(provider) || !provider)
            return false;
        if (!provider->GetFrameData(m_frameId, frameData) || !frameData)
            return false;
    }
    catch (const _com_error&)
    {
        return false; // recorded by the error hook; the error picture shows it
    }
    // The picture is requested in the control's own size, not that of the current drawing, because
    // the cached image serves later draws with other bounds too.
    const SIZE pixels = ExtentToPicturePixels(m_sizeExtent);
    CReportFrameDataImageParams::Traits traits;
    traits.clipartId = m_traits->GetId();
    traits.options = m_traits->GetOptions();
    traits.allowedOptions = m_traits->GetAllowedOptions();
    traits.infraredImageIndex = 0;
    CReportFrameDataImageParams params(traits, m_index, pixels);
    params.SetEditorData(m_editorData);
    std::unique_ptr<Gdiplus::Image> image;
    if (frameData->GetImage(params, stream))
    {
        // Decoding has to begin at the first byte, wherever writing the image left the stream
        // position.
        LARGE_INTEGER zero{};
        if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
            return false;
        image = ReadImage(stream);
    }
    // May be null when the frame data gave no image or it could not be decoded. That is not
    // recorded as an error: OnDraw shows the placeholder, and the next draw asks again.
    m_image = std::move(image);
    m_imageUpdateError = false;
    return true;
}

HRESULT CComReportClipart::OnDraw(HDC hdc, const RECT& bounds)
{
    // The result is not needed, as m_image and m_imageUpdateError carry the outcome. A failed
    // refresh is drawn as the error picture, and S_OK is still returned.
    RefreshImage();
    CRefcountPtr<CReportClipartPainter> painter;
    if (m_image)
        painter = new CPictureClipartPainter(m_image.get());
    else if (m_imageUpdateError)
        painter = new CErrorClipartPainter(
            CTranslatorCSV::Instance().Translate(
                "QV000329", "The source infrared image is deleted, moved or currently inaccessible."),
            CTranslatorCSV::Instance().Translate(
                "QV000330",
                "Use \"Edit\" command to select another image. Or use \"Undo\" command to show previous image."));
    else
        painter = new CPlaceholderClipartPainter(*m_traits);
    painter->Draw(hdc, SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top});
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

void CComReportClipart::Native::SetTraits(const CReportClipartTraits& traits)
{
    m_owner.SetDirty();
    // The control takes its own copy, so later changes to the caller's traits do not reach it. A
    // picture already cached in m_image stays.
    m_owner.m_traits = new CReportClipartTraits(traits);
    m_owner.SendOnDataChange();
}

void CComReportClipart::Native::SetFrame(const CString& frameId, int index, int width, int height, ::IStream* image)
{
    // The picture is decoded before any member changes, so an unreadable one raises E_FAIL and
    // leaves the control as it was. Without a stream m_image becomes null, and the next draw
    // fetches the picture through RefreshImage.
    std::unique_ptr<Gdiplus::Image> read;
    if (image)
    {
        read = ReadImage(image);
        if (!read)
            _com_issue_error(E_FAIL);
    }
    m_owner.m_frameId = frameId;
    m_owner.m_index = index;
    m_owner.m_image = std::move(read);
    m_owner.m_imageUpdateError = false;
    const SIZEL extent = PixelsToHimetric(width, height);
    m_owner.m_sizeExtent = SIZEL{ClampExtent(extent.cx), ClampExtent(extent.cy)};
    m_owner.SetDirty();
    // Notified only after all members are set, because a container may ask for the new data during
    // the call.
    m_owner.SendOnDataChange();
    m_owner.FireViewChange();
}

void CComReportClipart::Native::Clear()
{
    // With the frame id empty RefreshImage returns at once, and with the flag cleared OnDraw shows
    // the placeholder. Traits and size are kept.
    m_owner.m_frameId.Empty();
    m_owner.m_index = 0;
    m_owner.m_image.reset();
    m_owner.m_imageUpdateError = false;
    m_owner.m_fieldValues = nullptr;
    m_owner.m_notations = nullptr;
    m_owner.m_editorData.Empty();
    m_owner.SetDirty();
    m_owner.SendOnDataChange();
    m_owner.FireViewChange();
}

void CComReportClipart::Native::SetFieldValues(CReportFieldValueCollection* values)
{
    // The collection is shared, not copied, so changes the caller makes later are part of the next
    // save. Null removes it.
    m_owner.m_fieldValues = values;
}

bool CComReportClipart::Native::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& values)
{
    // Replaces the caller's pointer even when there is no collection; it is then null and the
    // answer is false.
    values = m_owner.m_fieldValues;
    return values != nullptr;
}

void CComReportClipart::Native::SetNotationsTableData(CNotationsTableData* data)
{
    m_owner.m_notations = data;
}

bool CComReportClipart::Native::GetNotationsTableData(CRefcountPtr<CNotationsTableData>& data)
{
    data = m_owner.m_notations;
    return data != nullptr;
}

void CComReportClipart::Native::SetEditorData(const CString& data)
{
    m_owner.SetDirty();
    // Passed on unread to the frame data with the next image request, which RefreshImage makes
    // only while no picture is cached.
    m_owner.m_editorData = data;
    m_owner.SendOnDataChange();
}
} // namespace quarnet
