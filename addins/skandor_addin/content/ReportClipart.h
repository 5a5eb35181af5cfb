#pragma once
// The report clipart: the picture place of a report, a control that the word processor holds
// inline or floating in the document. It shows one image of a report frame as the frame's data
// provider renders it, and carries the frame's field values, notations data and the frame
// editor's text; all of it but the picture is saved with the document through the control's
// stream (IPersistStreamInit, or the stream "Contents" of IPersistStorage). The picture is never
// saved: it is asked of the provider again after loading.

#include "ComControlGoodLooking.h"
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
                          public CComControlGoodLooking,
                          public IDataObjectGoodLookingImpl,
                          public IPersistentStreamInitImpl,
                          public IPersistentStaticImpl<IPersistent>
{
public:
    // Recompose on resize, cannot link inside, inside-out, activate when visible, set client
    // site first.
    static constexpr DWORD kMiscStatus = 0x20191;

    CComReportClipart();
    ~CComReportClipart() override;

    DECLARE_REGISTRY_RESOURCEID(102)
    DECLARE_NOT_AGGREGATABLE(CComReportClipart)

    BEGIN_COM_MAP(CComReportClipart)
    COM_INTERFACE_ENTRY(IComReportClipart)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_CONTROL_ENTRIES()
    COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStorage)
    COM_INTERFACE_ENTRY(IDataObject)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportClipart)
    END_DISP_TABLE()

    // IComReportClipart
    STDMETHODIMP GetNativeClipartInterface(void** pReportClipart) override;

    // IOleObject: after the site is taken, the word processor's document is looked up through
    // the site's container; a different document marks the clipart dirty.
    STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;

    const CLSID& GetControlClassID() const override { return CLSID_ThermoClipart; }
    DWORD GetControlMiscStatus() const override { return kMiscStatus; }

    // IPersistent: the control's record.
    static constexpr const char* kPersistId = "thermo_clipart";
    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Resets what a record restores before reading it.
    void Load(IIStream* stream) override;
    using IPersistentStreamInitImpl::Load;

    // Asks the provider for the picture when the clipart shows a frame but has none; false when
    // the request failed (the error picture is then due). Run at the start of every drawing.
    bool RefreshImage();
    // Draws the clipart into bounds of the context (logical units): its picture, the error picture
    // after a failed request, or the placeholder; asks for the picture first when it is due.
    HRESULT OnDraw(HDC hdc, const RECT& bounds) override;
    bool HasImage() const { return m_image != nullptr; }
    bool HasImageUpdateError() const { return m_imageUpdateError; }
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

    CComControlBase& RenderedControl() override { return *this; }
    IPersistent& PersistentRecord() override { return *this; }
    bool& RequiresSave() override { return m_requiresSave; }
    const CLSID& PersistClassID() const override { return CLSID_ThermoClipart; }
    void SetDirty() { m_requiresSave = true; }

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
    long m_nativeCount = 0;
    Native m_native{*this};
};

// Word documents of this process by a small number that a clipart saves with itself, so that a
// clipart restored without a site (copied, undone) finds its document again while the process
// runs. A number is an index into this table, never an address: one that names no document still
// open is refused. The table holds each document it numbers only while that document is open: a
// closed document, with its whole content, would otherwise stay for the life of the process.
class CLiveWordDocuments
{
public:
    // The number of the document (given on first use); 0 for none.
    static int TokenOf(IDispatch* document);
    // The document of the number while it is open; null otherwise.
    static CComPtr<IDispatch> Find(int token);
    // Lets go of every numbered document that has been closed; its number stays refused. Called
    // when the word processor says its documents changed, and before a new document is numbered.
    static void ForgetClosed();
    // How many documents the table holds now.
    static size_t HeldCount();
};
} // namespace quarnet
