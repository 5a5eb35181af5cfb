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
constexpr int kHimetricPerInch = 2540;
// A saved extent past this (HIMETRIC, 5 m) is taken as damaged and kept within it; a picture asked
// of a provider is never larger than this many pixels a side.
constexpr LONG kMaxExtent = 500000;
constexpr int kMaxPicturePixels = 8192;
constexpr DISPID kDocFullName = 28;

struct ScreenDpi
{
    int x = 96;
    int y = 96;
};

ScreenDpi GetScreenDpi()
{
    ScreenDpi dpi;
    // A memory context made for the screen answers the screen's resolution.
    if (HDC screen = CreateCompatibleDC(nullptr))
    {
        dpi.x = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
        dpi.y = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        DeleteDC(screen);
    }
    return dpi;
}

SIZEL PixelsToHimetric(int width, int height)
{
    const ScreenDpi dpi = GetScreenDpi();
    return SIZEL{MulDiv(kHimetricPerInch, width, dpi.x), MulDiv(kHimetricPerInch, height, dpi.y)};
}

LONG ClampExtent(LONG value)
{
    return std::clamp<LONG>(value, 0, kMaxExtent);
}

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

template <class Object> void SaveNested(IOStream* stream, const char* key, const Object& object)
{
    stream->BeginRecordOut(key);
    stream->BeginCompositeOut();
    object.Save(stream);
    stream->EndCompositeOut();
}

// Runs a load or save of the base library; its exceptions become E_FAIL.
template <class Work> HRESULT GuardStream(Work work)
{
    try
    {
        work();
        return S_OK;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}

std::vector<CComPtr<IDispatch>>& LiveDocuments()
{
    static std::vector<CComPtr<IDispatch>> documents;
    return documents;
}
} // namespace

// ---------------------------------------------------------------------------------------------

int CLiveWordDocuments::TokenOf(IDispatch* document)
{
    if (document == nullptr)
        return 0;
    std::vector<CComPtr<IDispatch>>& documents = LiveDocuments();
    const CComPtr<IUnknown> identity = IdentityOf(document);
    for (size_t i = 0; i < documents.size(); ++i)
        if (documents[i] && IdentityOf(documents[i]) == identity)
            return int(i + 1);
    documents.emplace_back(document);
    return int(documents.size());
}

CComPtr<IDispatch> CLiveWordDocuments::Find(int token)
{
    std::vector<CComPtr<IDispatch>>& documents = LiveDocuments();
    if (token < 1 || size_t(token) > documents.size() || !documents[size_t(token - 1)])
        return nullptr;
    CComPtr<IDispatch>& document = documents[size_t(token - 1)];
    // A document that no longer answers was closed: its place stays empty, never reused.
    VARIANT name;
    VariantInit(&name);
    const HRESULT hr = com::InvokeByDispid(document, kDocFullName, DISPATCH_PROPERTYGET, nullptr, 0, &name);
    VariantClear(&name);
    if (FAILED(hr))
    {
        document.Release();
        return nullptr;
    }
    return document;
}

// ---------------------------------------------------------------------------------------------

CComReportClipart::CComReportClipart()
    : m_version(kSkandorAddinVersion),
      m_traits(new CReportClipartTraits(ClipartCreationContext::Instance().GetNextTraits()))
{
    const SIZE size = m_traits->GetDefaultSize();
    m_extent = PixelsToHimetric(size.cx, size.cy);
}

CComReportClipart::~CComReportClipart() = default;

STDMETHODIMP CComReportClipart::GetNativeClipartInterface(void** pReportClipart)
{
    if (pReportClipart == nullptr)
        return E_POINTER;
    *pReportClipart = static_cast<IComNativeReportClipart*>(&m_native);
    m_native.AddRef();
    return S_OK;
}

STDMETHODIMP CComReportClipart::SetClientSite(IOleClientSite* pClientSite)
{
    m_site = pClientSite;
    CComPtr<IDispatch> found;
    if (pClientSite)
    {
        CComPtr<IOleContainer> container;
        if (SUCCEEDED(pClientSite->GetContainer(&container)) && container)
            container->QueryInterface(kIID_WordDocument, reinterpret_cast<void**>(&found));
    }
    if (IdentityOf(found) != IdentityOf(m_document))
        SetDirty();
    m_document = found;
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetClientSite(IOleClientSite** ppClientSite)
{
    if (ppClientSite == nullptr)
        return E_POINTER;
    *ppClientSite = m_site;
    if (m_site)
        m_site->AddRef();
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk)
        *ppmk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::GetClipboardData(DWORD, IDataObject** ppDataObject)
{
    if (ppDataObject)
        *ppDataObject = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb)
{
    if (ppEnumOleVerb)
        *ppEnumOleVerb = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::GetUserClassID(CLSID* pClsid)
{
    return GetClassID(pClsid);
}

STDMETHODIMP CComReportClipart::GetUserType(DWORD, LPOLESTR* pszUserType)
{
    if (pszUserType)
        *pszUserType = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::SetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return E_FAIL;
    if (psizel == nullptr)
        return E_POINTER;
    m_extent = SIZEL{ClampExtent(psizel->cx), ClampExtent(psizel->cy)};
    SetDirty();
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return E_FAIL;
    if (psizel == nullptr)
        return E_POINTER;
    *psizel = m_extent;
    return S_OK;
}

STDMETHODIMP CComReportClipart::Advise(IAdviseSink*, DWORD* pdwConnection)
{
    if (pdwConnection)
        *pdwConnection = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::EnumAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (ppenumAdvise)
        *ppenumAdvise = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComReportClipart::GetMiscStatus(DWORD, DWORD* pdwStatus)
{
    if (pdwStatus == nullptr)
        return E_POINTER;
    *pdwStatus = kMiscStatus;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CComReportClipart::GetClassID(CLSID* pClassID)
{
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = CLSID_ThermoClipart;
    return S_OK;
}

STDMETHODIMP CComReportClipart::IsDirty()
{
    return m_requiresSave ? S_OK : S_FALSE;
}

STDMETHODIMP CComReportClipart::Load(::IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    const HRESULT hr = GuardStream(
        [&]
        {
            CStreamMemory stream(pStm);
            LoadKnown(&stream);
        });
    if (SUCCEEDED(hr))
        m_requiresSave = false;
    return hr;
}

STDMETHODIMP CComReportClipart::Save(::IStream* pStm, BOOL fClearDirty)
{
    if (pStm == nullptr)
        return E_POINTER;
    const HRESULT hr = GuardStream(
        [&]
        {
            CStreamMemory stream(pStm);
            IPersistent::Save(&stream);
        });
    if (SUCCEEDED(hr) && fClearDirty)
        m_requiresSave = false;
    return hr;
}

STDMETHODIMP CComReportClipart::InitNew()
{
    SetDirty();
    return S_OK;
}

STDMETHODIMP CComReportClipart::InitNew(IStorage*)
{
    return InitNew();
}

STDMETHODIMP CComReportClipart::Load(IStorage* pStg)
{
    if (pStg == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    const HRESULT hr = pStg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr))
        return hr;
    return Load(stream);
}

STDMETHODIMP CComReportClipart::Save(IStorage* pStgSave, BOOL fSameAsLoad)
{
    if (pStgSave == nullptr)
        return E_POINTER;
    CComPtr<::IStream> stream;
    const HRESULT hr =
        pStgSave->CreateStream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    return Save(stream, fSameAsLoad);
}

// ---------------------------------------------------------------------------------------------

void CComReportClipart::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("version");
    stream->WriteInt(static_cast<int>(m_version));
    stream->BeginRecordOut("cx");
    stream->WriteInt(m_extent.cx);
    stream->BeginRecordOut("cy");
    stream->WriteInt(m_extent.cy);
    m_traits->Save(stream);
    stream->BeginRecordOut("frame_id");
    stream->WriteStr(m_frameId.GetString());
    stream->BeginRecordOut("index");
    stream->WriteInt(m_index);
    stream->BeginRecordOut("image_update_error");
    stream->WriteBool(m_imageUpdateError ? 1 : 0);
    if (m_fieldValues)
        SaveNested(stream, "report_field_value_collection", *m_fieldValues);
    if (m_notations)
        SaveNested(stream, "notations_table_data", *m_notations);
    stream->BeginRecordOut("editor_data");
    stream->WriteStr(m_editorData.GetString());
    stream->BeginRecordOut("cached_word_document");
    stream->WriteInt(CLiveWordDocuments::TokenOf(m_document));
}

void CComReportClipart::Load(IIStream* stream)
{
    m_version = 0;
    m_imageUpdateError = false;
    m_fieldValues = nullptr;
    m_notations = nullptr;
    m_editorData.Empty();
    IPersistent::Load(stream);
}

int CComReportClipart::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "version")
        m_version = static_cast<unsigned long>(static_cast<unsigned int>(stream->ReadInt()));
    else if (name == "cx")
        m_extent.cx = ClampExtent(stream->ReadInt());
    else if (name == "cy")
        m_extent.cy = ClampExtent(stream->ReadInt());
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
    if (m_frameId.IsEmpty() || m_image)
        return true;
    m_imageUpdateError = true;
    if (!m_document)
        return false;
    CComPtr<::IStream> stream;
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
    const ScreenDpi dpi = GetScreenDpi();
    const SIZE pixels{std::clamp(MulDiv(dpi.x, m_extent.cx, kHimetricPerInch), 1, kMaxPicturePixels),
                      std::clamp(MulDiv(dpi.y, m_extent.cy, kHimetricPerInch), 1, kMaxPicturePixels)};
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
        LARGE_INTEGER zero{};
        if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
            return false;
        image = ReadImage(stream);
    }
    m_image = std::move(image);
    m_imageUpdateError = false;
    return true;
}

HRESULT CComReportClipart::OnDraw(HDC hdc, const RECT& bounds)
{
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

STDMETHODIMP CComReportClipart::Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw,
                                     LPCRECTL lprcBounds, LPCRECTL, BOOL (*)(ULONG_PTR), ULONG_PTR)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return kBadAspect;
    if (!hdcDraw || !lprcBounds)
        return E_INVALIDARG;
    RECT bounds{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
    const DWORD type = GetObjectType(hdcDraw);
    if (type == OBJ_METADC || type == OBJ_ENHMETADC)
        return OnDraw(hdcDraw, bounds);
    // Device pixels, the drawing's origin at the bounds' corner.
    POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    LPtoDP(hdcDraw, corners, 2);
    const int saved = SaveDC(hdcDraw);
    SetMapMode(hdcDraw, MM_TEXT);
    SetWindowOrgEx(hdcDraw, 0, 0, nullptr);
    SetViewportOrgEx(hdcDraw, std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y), nullptr);
    const RECT pixels{0, 0, std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
    const HRESULT hr = OnDraw(hdcDraw, pixels);
    RestoreDC(hdcDraw, saved);
    return hr;
}

STDMETHODIMP CComReportClipart::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet)
{
    if (ppColorSet)
        *ppColorSet = nullptr;
    return S_FALSE; // no palette of its own
}

STDMETHODIMP CComReportClipart::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink)
{
    m_viewSink = pAdvSink;
    m_viewAspects = aspects;
    m_viewAdvf = advf;
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink)
{
    if (pAspects)
        *pAspects = m_viewAspects;
    if (pAdvf)
        *pAdvf = m_viewAdvf;
    if (ppAdvSink)
    {
        *ppAdvSink = m_viewSink;
        if (*ppAdvSink)
            (*ppAdvSink)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel)
{
    if (!lpsizel)
        return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT)
        return E_FAIL;
    *lpsizel = m_extent;
    return S_OK;
}

STDMETHODIMP CComReportClipart::GetViewStatus(DWORD* pdwStatus)
{
    if (!pdwStatus)
        return E_POINTER;
    *pdwStatus = kViewStatusOpaque | kViewStatusSolidBackground;
    return S_OK;
}

STDMETHODIMP CComReportClipart::QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG,
                                              DWORD* pHitResult)
{
    if (!pRectBounds || !pHitResult)
        return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT)
        return kBadAspect;
    const RECT& r = *pRectBounds;
    *pHitResult =
        ptlLoc.x >= r.left && ptlLoc.x < r.right && ptlLoc.y >= r.top && ptlLoc.y < r.bottom ? kHitResultHit : 0;
    return S_OK;
}

namespace
{
bool RendersAs(const FORMATETC& format, DWORD tymed)
{
    return (format.tymed & tymed) != 0 && (format.dwAspect == 0 || format.dwAspect == DVASPECT_CONTENT);
}
} // namespace

STDMETHODIMP CComReportClipart::QueryGetData(FORMATETC* pformatetc)
{
    if (!pformatetc)
        return E_POINTER;
    return RendersAs(*pformatetc, TYMED_ENHMF | TYMED_MFPICT) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP CComReportClipart::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium)
        return E_POINTER;
    *pmedium = STGMEDIUM{};
    const ScreenDpi dpi = GetScreenDpi();
    const int width = std::clamp(MulDiv(dpi.x, m_extent.cx, kHimetricPerInch), 1, kMaxPicturePixels);
    const int height = std::clamp(MulDiv(dpi.y, m_extent.cy, kHimetricPerInch), 1, kMaxPicturePixels);
    if (RendersAs(*pformatetcIn, TYMED_ENHMF))
    {
        // The frame in 0.01 mm; the drawing a pixel wider and higher than the picture.
        const RECT frame{0, 0, MulDiv(width, kHimetricPerInch, dpi.x), MulDiv(height, kHimetricPerInch, dpi.y)};
        HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
        if (!dc)
            return E_OUTOFMEMORY;
        const RECTL bounds{0, 0, width + 1, height + 1};
        Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        if (!emf)
            return E_OUTOFMEMORY;
        pmedium->tymed = TYMED_ENHMF;
        pmedium->hEnhMetaFile = emf;
        return S_OK;
    }
    if (RendersAs(*pformatetcIn, TYMED_MFPICT))
    {
        HDC dc = CreateMetaFile(nullptr);
        if (!dc)
            return E_OUTOFMEMORY;
        const RECTL bounds{0, 0, width, height};
        Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
        HMETAFILE metafile = CloseMetaFile(dc);
        HGLOBAL block = metafile ? GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)) : nullptr;
        auto* picture = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
        if (!picture)
        {
            if (block)
                GlobalFree(block);
            if (metafile)
                DeleteMetaFile(metafile);
            return E_OUTOFMEMORY;
        }
        *picture = METAFILEPICT{MM_ANISOTROPIC, m_extent.cx, m_extent.cy, metafile};
        GlobalUnlock(block);
        pmedium->tymed = TYMED_MFPICT;
        pmedium->hMetaFilePict = block;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

STDMETHODIMP CComReportClipart::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection)
{
    if (!m_dataAdvise)
    {
        const HRESULT hr = CreateDataAdviseHolder(&m_dataAdvise);
        if (FAILED(hr))
            return hr;
    }
    return m_dataAdvise->Advise(this, pformatetc, advf, pAdvSink, pdwConnection);
}

STDMETHODIMP CComReportClipart::DUnadvise(DWORD dwConnection)
{
    return m_dataAdvise ? m_dataAdvise->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CComReportClipart::EnumDAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (!m_dataAdvise)
    {
        if (ppenumAdvise)
            *ppenumAdvise = nullptr;
        return E_FAIL;
    }
    return m_dataAdvise->EnumAdvise(ppenumAdvise);
}

void CComReportClipart::SendOnDataChange()
{
    if (m_dataAdvise)
        m_dataAdvise->SendOnDataChange(this, 0, 0);
}

void CComReportClipart::FireViewChange()
{
    if (m_site)
        m_site->ShowObject();
    else if (m_viewSink)
        m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
}

// ---------------------------------------------------------------------------------------------

void CComReportClipart::Native::SetTraits(const CReportClipartTraits& traits)
{
    m_owner.SetDirty();
    m_owner.m_traits = new CReportClipartTraits(traits);
    m_owner.SendOnDataChange();
}

void CComReportClipart::Native::SetFrame(const CString& frameId, int index, int width, int height, ::IStream* image)
{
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
    m_owner.m_extent = SIZEL{ClampExtent(extent.cx), ClampExtent(extent.cy)};
    m_owner.SetDirty();
    m_owner.SendOnDataChange();
    m_owner.FireViewChange();
}

void CComReportClipart::Native::Clear()
{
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
    m_owner.m_fieldValues = values;
}

bool CComReportClipart::Native::GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& values)
{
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
    m_owner.m_editorData = data;
    m_owner.SendOnDataChange();
}
} // namespace quarnet
