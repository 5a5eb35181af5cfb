#pragma once
// The report clipart: the picture place of a report, a control that the word processor holds
// inline or floating in the document. It shows one image of a report frame as the frame's data
// provider renders it, and carries the frame's field values, notations data and the frame
// editor's text; all of it but the picture is saved with the document through the control's
// stream (IPersistStreamInit, or the stream "Contents" of IPersistStorage). The picture is never
// saved: it is asked of the provider again after loading.

#include "ComNativeReportClipart.h"

#include "basalt/Persistent.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComPtr.h"
#include "com/OleContainer.h"

#include <memory>

extern const CLSID CLSID_ThermoClipart;
extern const IID IID_IComReportClipart;

namespace Gdiplus
{
class Image;
}

// The control's dispatch interface; its one member hands out the native interface.
struct IComReportClipart : public IDispatch
{
    STDMETHOD(GetNativeClipartInterface)(void** pReportClipart) = 0;

protected:
    ~IComReportClipart() = default;
};
QUARNET_INTERFACE_ID(IComReportClipart, IID_IComReportClipart)

namespace quarnet
{
class CNotationsTableData;
class CReportClipartTraits;
class CReportFieldValueCollection;

class CComReportClipart : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CComReportClipart, &CLSID_ThermoClipart>,
                          public IDispatchImpl<CComReportClipart, IComReportClipart>,
                          public IOleObject,
                          public IPersistStreamInit,
                          public IPersistStorage,
                          public IViewObjectEx,
                          public IDataObject,
                          public IPersistentStaticImpl<IPersistent>
{
public:
    // Recompose on resize, cannot link inside, inside-out, activate when visible, set client
    // site first.
    static constexpr DWORD kMiscStatus = 0x20191;
    static constexpr LONG kNaturalExtent = 5080;

    CComReportClipart();
    ~CComReportClipart() override;

    DECLARE_REGISTRY_RESOURCEID(102)
    DECLARE_NOT_AGGREGATABLE(CComReportClipart)

    BEGIN_COM_MAP(CComReportClipart)
    COM_INTERFACE_ENTRY(IComReportClipart)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IOleObject)
    COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStorage)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY_IID(IID_IViewObject2, IViewObjectEx)
    COM_INTERFACE_ENTRY_IID(IID_IViewObject, IViewObjectEx)
    COM_INTERFACE_ENTRY(IDataObject)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportClipart)
    END_DISP_TABLE()

    // IComReportClipart
    STDMETHODIMP GetNativeClipartInterface(void** pReportClipart) override;

    // IOleObject: the site, the extent and the status are the control's; the rest is the
    // container's business.
    STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
    STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** ppDataObject) override;
    STDMETHODIMP DoVerb(LONG, void*, IOleClientSite*, LONG, void*, LPCRECT) override { return S_OK; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* pClsid) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* pszUserType) override;
    STDMETHODIMP SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP Advise(IAdviseSink*, DWORD* pdwConnection) override;
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* pdwStatus) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IPersistStreamInit (IPersist's GetClassID serves both persistences)
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(::IStream* pStm) override;
    STDMETHODIMP Save(::IStream* pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override;

    // IPersistStorage: the same record in the storage's stream "Contents".
    STDMETHODIMP InitNew(IStorage* pStg) override;
    STDMETHODIMP Load(IStorage* pStg) override;
    STDMETHODIMP Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // IViewObjectEx: the clipart drawn into the container's context. A plain or enhanced metafile
    // keeps the container's coordinates; any other context is drawn in device pixels at the bounds.
    STDMETHODIMP Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                      HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*pfnContinue)(ULONG_PTR),
                      ULONG_PTR dwContinue) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) override;
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) override;
    STDMETHODIMP GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) override;
    STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* pdwStatus) override;
    STDMETHODIMP QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) override;
    STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, void*, LPSIZEL) override { return E_NOTIMPL; }

    // IDataObject: the clipart rendered as a plain metafile picture (TYMED_MFPICT) or an enhanced
    // metafile (TYMED_ENHMF) at its extent; nothing else.
    STDMETHODIMP GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* pformatetc) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    // Data advice goes to a holder made on first use.
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP DUnadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;
    static constexpr HRESULT kBadAspect = static_cast<HRESULT>(0x8004006BL); // DV_E_DVASPECT
    static constexpr DWORD kViewStatusOpaque = 1, kViewStatusSolidBackground = 2, kHitResultHit = 3;

    // IPersistent: the control's record.
    static constexpr const char* kPersistId = "thermo_clipart";
    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Resets what a record restores before reading it.
    void Load(IIStream* stream) override;

    // Asks the provider for the picture when the clipart shows a frame but has none; false when
    // the request failed (the error picture is then due). Run at the start of every drawing.
    bool RefreshImage();
    // Draws the clipart into bounds of the context (logical units): its picture, the error picture
    // after a failed request, or the placeholder; asks for the picture first when it is due.
    HRESULT OnDraw(HDC hdc, const RECT& bounds);
    bool HasImage() const { return m_image != nullptr; }
    bool HasImageUpdateError() const { return m_imageUpdateError; }
    SIZEL GetControlExtent() const { return m_extent; }
    IDispatch* GetWordDocument() const { return m_document; }
    IComNativeReportClipart* GetNative() { return &m_native; }

private:
    class Native : public IComNativeReportClipart
    {
    public:
        explicit Native(CComReportClipart& owner) : m_owner(owner) {}
        long AddRef() override { return ++m_owner.m_nativeCount; }
        long Release() override { return --m_owner.m_nativeCount; }
        unsigned long GetVersion() override { return m_owner.m_version; }
        CReportClipartTraits* GetTraits() override { return m_owner.m_traits; }
        void SetTraits(const CReportClipartTraits& traits) override;
        bool HasFrame() override { return !m_owner.m_frameId.IsEmpty(); }
        CString GetFrameId() override { return m_owner.m_frameId; }
        int GetIndex() override { return m_owner.m_index; }
        void SetFrame(const CString& frameId, int index, int width, int height, ::IStream* image) override;
        void Clear() override;
        void SetFieldValues(CReportFieldValueCollection* values) override;
        bool GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& values) override;
        void SetNotationsTableData(CNotationsTableData* data) override;
        bool GetNotationsTableData(CRefcountPtr<CNotationsTableData>& data) override;
        void SetEditorData(const CString& data) override;
        CString GetEditorData() override { return m_owner.m_editorData; }

    private:
        CComReportClipart& m_owner;
    };

    void SetDirty() { m_requiresSave = true; }
    // Tells the container the data changed, and that the view must be drawn again.
    void SendOnDataChange();
    void FireViewChange();

    SIZEL m_extent{kNaturalExtent, kNaturalExtent};
    SIZEL m_naturalExtent{kNaturalExtent, kNaturalExtent};
    bool m_requiresSave = false;
    unsigned long m_version;
    CRefcountPtr<CReportClipartTraits> m_traits;
    CString m_frameId;
    int m_index = 0;
    std::unique_ptr<Gdiplus::Image> m_image;
    bool m_imageUpdateError = false;
    CRefcountPtr<CReportFieldValueCollection> m_fieldValues;
    CRefcountPtr<CNotationsTableData> m_notations;
    CString m_editorData;
    CComPtr<IDispatch> m_document;
    CComPtr<IOleClientSite> m_site;
    CComPtr<IAdviseSink> m_viewSink;
    CComPtr<IDataAdviseHolder> m_dataAdvise;
    DWORD m_viewAspects = 0;
    DWORD m_viewAdvf = 0;
    long m_nativeCount = 0;
    Native m_native{*this};
};

// Word documents of this process by a small number that a clipart saves with itself, so that a
// clipart restored without a site (copied, undone) finds its document again while the process
// runs. A number is an index into this table, never an address: one that names no document still
// open is refused.
class CLiveWordDocuments
{
public:
    // The number of the document (given on first use); 0 for none.
    static int TokenOf(IDispatch* document);
    // The document of the number while it is open; null otherwise.
    static CComPtr<IDispatch> Find(int token);
};
} // namespace quarnet
