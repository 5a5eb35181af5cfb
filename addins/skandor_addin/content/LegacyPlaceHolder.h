#pragma once
// The picture place of report documents made by the earlier report system: a control of the class
// "ZvkReport.PlaceHolder" that documents of that system hold. It is served again so that such
// documents open, show and keep their data when saved, and so that the converters can read what
// it holds (its "Type" text string, size and colours) to put a clipart in its place.
//
// The control is a rectangle with a caption and a set of named text strings, optionally showing a
// picture read from a file once, with a sub-storage of opaque user data ("User_Data") that travels
// with the document's storage. Its stream is a key/value record; streams of the earlier system (a
// fixed binary layout) are read too, never written.

#include "ComControlGoodLooking.h"

#include "basalt/Persistent.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComBSTR.h"
#include "com/ComPtr.h"
#include "com/Storage.h"

#include <map>
#include <memory>
#include <string>

extern const CLSID CLSID_LegacyPlaceHolder;
extern const IID IID_ILegacyPlaceHolder;
extern const IID IID_ILegacyUserData;
extern const IID IID_ILegacyReportSystemVersion;
extern const IID IID_ILegacyOptions;

namespace Gdiplus
{
class Image;
}
struct HBRUSH__;
struct HPEN__;
struct HFONT__;

// Sizes are screen pixels; colours 0x00BBGGRR.
struct ILegacyPlaceHolder : public IDispatch
{
    STDMETHOD(get_Width)(LONG* pVal) = 0;
    STDMETHOD(put_Width)(LONG newVal) = 0;
    STDMETHOD(get_Heigth)(LONG* pVal) = 0;
    STDMETHOD(put_Heigth)(LONG newVal) = 0;
    STDMETHOD(get_AutoSizeX)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_AutoSizeX)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_AutoSizeY)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_AutoSizeY)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ColorBack)(LONG* pVal) = 0;
    STDMETHOD(put_ColorBack)(LONG newVal) = 0;
    STDMETHOD(put_ColorText)(LONG newVal) = 0;
    STDMETHOD(get_ColorText)(LONG* pVal) = 0;
    STDMETHOD(get_Caption)(BSTR* pVal) = 0;
    STDMETHOD(put_Caption)(BSTR newVal) = 0;
    STDMETHOD(get_TextString)(BSTR sId, BSTR* pVal) = 0;
    STDMETHOD(put_TextString)(BSTR sId, BSTR newVal) = 0;
    STDMETHOD(LoadPicture)(BSTR sPath, VARIANT_BOOL bDeleteAfterUse, VARIANT_BOOL* pLoaded) = 0;
    STDMETHOD(ResetPicture)() = 0;

protected:
    ~ILegacyPlaceHolder() = default;
};
QUARNET_INTERFACE_ID(ILegacyPlaceHolder, IID_ILegacyPlaceHolder)

struct ILegacyUserData : public IDispatch
{
    STDMETHOD(get_DataStorage)(IStorage** ppStorage) = 0;
    STDMETHOD(SetDirty)() = 0;
    STDMETHOD(Clean)() = 0;

protected:
    ~ILegacyUserData() = default;
};
QUARNET_INTERFACE_ID(ILegacyUserData, IID_ILegacyUserData)

struct ILegacyReportSystemVersion : public IDispatch
{
    STDMETHOD(GetRSVersion)(ULONG* pVersion) = 0;

protected:
    ~ILegacyReportSystemVersion() = default;
};
QUARNET_INTERFACE_ID(ILegacyReportSystemVersion, IID_ILegacyReportSystemVersion)

// The earlier system's options object ("ZvkReport.Options"), from which a new placeholder takes
// its settings when that system is installed.
struct ILegacyOptions : public IDispatch
{
    STDMETHOD(get_Activate)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_Activate)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_Width)(LONG* pVal) = 0;
    STDMETHOD(put_Width)(LONG newVal) = 0;
    STDMETHOD(get_Heigth)(LONG* pVal) = 0;
    STDMETHOD(put_Heigth)(LONG newVal) = 0;
    STDMETHOD(get_AutoSizeX)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_AutoSizeX)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_AutoSizeY)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_AutoSizeY)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ColorBack)(LONG* pVal) = 0;
    STDMETHOD(put_ColorBack)(LONG newVal) = 0;
    STDMETHOD(get_ColorText)(LONG* pVal) = 0;
    STDMETHOD(put_ColorText)(LONG newVal) = 0;
    STDMETHOD(get_Caption)(BSTR* pVal) = 0;
    STDMETHOD(put_Caption)(BSTR newVal) = 0;
    STDMETHOD(get_TextString)(BSTR sId, BSTR* pVal) = 0;
    STDMETHOD(put_TextString)(BSTR sId, BSTR newVal) = 0;
    STDMETHOD(TextStringCount)(LONG* pCount) = 0;
    STDMETHOD(TextStringByIndex)(LONG index, BSTR* psId, BSTR* psValue) = 0;
    STDMETHOD(get_PicturePath)(BSTR* pVal) = 0;
    STDMETHOD(put_PicturePath)(BSTR newVal) = 0;
    STDMETHOD(get_DeletePictureAfterUse)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_DeletePictureAfterUse)(VARIANT_BOOL newVal) = 0;

protected:
    ~ILegacyOptions() = default;
};
QUARNET_INTERFACE_ID(ILegacyOptions, IID_ILegacyOptions)

namespace SkandorLegacy542
{
// IDispatch of a further dual interface I of T, answered from its own member table (the class's
// main table serves ILegacyPlaceHolder, whose dispatch ids overlap these).
template <class T, class I, const ::quarnet::com::DispatchEntry* (*Table)()> class LegacyDualImpl : public I
{
public:
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo == nullptr)
            return E_POINTER;
        *ppTInfo = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return ::quarnet::com::DispatchTableGetIDsOfNames(Table(), rgszNames, cNames, rgDispId);
    }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                        EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return ::quarnet::com::DispatchTableInvoke(Table(), static_cast<T*>(this), dispIdMember, wFlags, pDispParams,
                                                   pVarResult, pExcepInfo, puArgErr);
    }

protected:
    ~LegacyDualImpl() = default;
};

class CLegacyPlaceHolder;
const ::quarnet::com::DispatchEntry* LegacyUserDataTable();
const ::quarnet::com::DispatchEntry* LegacyVersionTable();

class CLegacyPlaceHolder : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CLegacyPlaceHolder, &CLSID_LegacyPlaceHolder>,
                           public IDispatchImpl<CLegacyPlaceHolder, ILegacyPlaceHolder>,
                           public LegacyDualImpl<CLegacyPlaceHolder, ILegacyUserData, &LegacyUserDataTable>,
                           public LegacyDualImpl<CLegacyPlaceHolder, ILegacyReportSystemVersion, &LegacyVersionTable>,
                           public CComControlBase,
                           public quarnet::IDataObjectGoodLookingImpl,
                           public quarnet::IPersistentStreamInitImpl,
                           public quarnet::IPersistentStaticImpl<quarnet::IPersistent>
{
public:
    // Cannot link inside, inside-out, activate when visible, set client site first.
    static constexpr DWORD kMiscStatus = 0x20190;
    static constexpr ULONG kReportSystemVersion = 0x052A0000;
    // The sub-storage of the user data, in the document's storage and in the control's own.
    static constexpr const char16_t* kUserDataName = u"User_Data";
    static constexpr const char* kOptionsProgId = "ZvkReport.Options";

    CLegacyPlaceHolder();
    ~CLegacyPlaceHolder() override;

    // The module's script 108 with this class's own status.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) noexcept;
    DECLARE_NOT_AGGREGATABLE(CLegacyPlaceHolder)

    BEGIN_COM_MAP(CLegacyPlaceHolder)
    COM_INTERFACE_ENTRY(ILegacyPlaceHolder)
    COM_INTERFACE_ENTRY2(IDispatch, ILegacyPlaceHolder)
    COM_INTERFACE_ENTRY(ILegacyUserData)
    COM_INTERFACE_ENTRY(ILegacyReportSystemVersion)
    COM_CONTROL_ENTRIES()
    COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistStorage)
    COM_INTERFACE_ENTRY(IDataObject)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CLegacyPlaceHolder)
    DISP_TABLE_PROPGET(1, "Width", &CLegacyPlaceHolder::get_Width)
    DISP_TABLE_PROPPUT(1, "Width", &CLegacyPlaceHolder::put_Width)
    DISP_TABLE_PROPGET(2, "Heigth", &CLegacyPlaceHolder::get_Heigth)
    DISP_TABLE_PROPPUT(2, "Heigth", &CLegacyPlaceHolder::put_Heigth)
    DISP_TABLE_PROPGET_BOOL(3, "AutoSizeX", &CLegacyPlaceHolder::get_AutoSizeX)
    DISP_TABLE_PROPPUT_BOOL(3, "AutoSizeX", &CLegacyPlaceHolder::put_AutoSizeX)
    DISP_TABLE_PROPGET_BOOL(4, "AutoSizeY", &CLegacyPlaceHolder::get_AutoSizeY)
    DISP_TABLE_PROPPUT_BOOL(4, "AutoSizeY", &CLegacyPlaceHolder::put_AutoSizeY)
    DISP_TABLE_PROPGET(5, "ColorBack", &CLegacyPlaceHolder::get_ColorBack)
    DISP_TABLE_PROPPUT(5, "ColorBack", &CLegacyPlaceHolder::put_ColorBack)
    DISP_TABLE_PROPGET(6, "ColorText", &CLegacyPlaceHolder::get_ColorText)
    DISP_TABLE_PROPPUT(6, "ColorText", &CLegacyPlaceHolder::put_ColorText)
    DISP_TABLE_PROPGET(7, "Caption", &CLegacyPlaceHolder::get_Caption)
    DISP_TABLE_PROPPUT(7, "Caption", &CLegacyPlaceHolder::put_Caption)
    DISP_TABLE_PROPGET(8, "TextString", &CLegacyPlaceHolder::get_TextString)
    DISP_TABLE_PROPPUT(8, "TextString", &CLegacyPlaceHolder::put_TextString)
    DISP_TABLE_METHOD_BOOL(9, "LoadPicture", &CLegacyPlaceHolder::LoadPicture)
    DISP_TABLE_METHOD(10, "ResetPicture", &CLegacyPlaceHolder::ResetPicture)
    END_DISP_TABLE()

    // ILegacyPlaceHolder
    STDMETHODIMP get_Width(LONG* pVal) override;
    STDMETHODIMP put_Width(LONG newVal) override;
    STDMETHODIMP get_Heigth(LONG* pVal) override;
    STDMETHODIMP put_Heigth(LONG newVal) override;
    STDMETHODIMP get_AutoSizeX(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_AutoSizeX(VARIANT_BOOL newVal) override;
    STDMETHODIMP get_AutoSizeY(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_AutoSizeY(VARIANT_BOOL newVal) override;
    STDMETHODIMP get_ColorBack(LONG* pVal) override;
    STDMETHODIMP put_ColorBack(LONG newVal) override;
    STDMETHODIMP put_ColorText(LONG newVal) override;
    STDMETHODIMP get_ColorText(LONG* pVal) override;
    STDMETHODIMP get_Caption(BSTR* pVal) override;
    STDMETHODIMP put_Caption(BSTR newVal) override;
    STDMETHODIMP get_TextString(BSTR sId, BSTR* pVal) override;
    STDMETHODIMP put_TextString(BSTR sId, BSTR newVal) override;
    STDMETHODIMP LoadPicture(BSTR sPath, VARIANT_BOOL bDeleteAfterUse, VARIANT_BOOL* pLoaded) override;
    STDMETHODIMP ResetPicture() override;

    // ILegacyUserData
    STDMETHODIMP get_DataStorage(IStorage** ppStorage) override;
    STDMETHODIMP SetDirty() override;
    STDMETHODIMP Clean() override;

    // ILegacyReportSystemVersion
    STDMETHODIMP GetRSVersion(ULONG* pVersion) override;

    // IPersistStreamInit: the key/value record, or else the earlier system's stream.
    STDMETHODIMP Load(::IStream* pStm) override;
    // IPersistStorage: the stream "Contents" and the sub-storage "User_Data". One IsDirty
    // answers both persistences: dirty when the control or its user data is.
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP InitNew(IStorage* pStg) override;
    STDMETHODIMP Load(IStorage* pStg) override;
    STDMETHODIMP Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
    using quarnet::IPersistentStreamInitImpl::InitNew;
    using quarnet::IPersistentStreamInitImpl::Save;

    // IPersistent: the key/value record.
    static constexpr const char* kPersistId = "legacy_placeholder";
    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(quarnet::IOStream* stream) const override;
    int LoadImpl(quarnet::IIStream* stream, const CString& name) override;
    void Load(quarnet::IIStream* stream) override;

    const CLSID& GetControlClassID() const override { return CLSID_LegacyPlaceHolder; }
    DWORD GetControlMiscStatus() const override { return kMiscStatus; }
    // The picture once (then it is released), else the frame and the caption.
    HRESULT OnDraw(HDC hdc, const RECT& bounds) override;

    bool HasPicture() const { return m_picture != nullptr; }
    bool IsUserDataDirty() const { return m_userDataDirty; }
    // The text strings' ids in their order.
    std::vector<std::u16string> GetTextStringIds() const;

private:
    struct IdLess
    {
        bool operator()(const CComBSTR& a, const CComBSTR& b) const;
    };

    CComControlBase& RenderedControl() override { return *this; }
    IPersistent& PersistentRecord() override { return *this; }
    bool& RequiresSave() override { return m_requiresSave; }
    const CLSID& PersistClassID() const override { return CLSID_LegacyPlaceHolder; }

    void TakeOptions();
    // Sets the requires-save flag, tells the data sinks and the view.
    void Notify();
    static HRESULT GetExtentInPixels(LONG extent, int dpi, LONG* pixels);
    HRESULT PutExtentInPixels(LONG& extent, int dpi, LONG pixels);
    // Store the colour and remake its brush or pen.
    void ApplyBackColor(COLORREF color);
    void ApplyTextColor(COLORREF color);
    void ApplyAutoSize();
    // Releases the picture, deleting its file when it was marked so.
    void ReleasePicture();
    // The picture of the file; null when it cannot be read.
    static std::unique_ptr<Gdiplus::Image> ReadPicture(BSTR path);
    void SetPicture(std::unique_ptr<Gdiplus::Image> picture, BSTR path, bool deleteAfterUse);
    HRESULT LoadOldStream(::IStream* stream);
    // The control's own storage (a compound file in memory), made on first use.
    HRESULT InternalStorage(IStorage** storage);
    // A fresh empty "User_Data" in the internal storage, held.
    HRESULT CreateUserData();

    bool m_autoSizeX = false;
    bool m_autoSizeY = false;
    COLORREF m_backColor = 0x00FFFFFF;
    COLORREF m_textColor = 0x00000000;
    HBRUSH__* m_brush = nullptr;
    HPEN__* m_pen = nullptr;
    HFONT__* m_captionFont = nullptr;
    CComBSTR m_caption;
    std::map<CComBSTR, CComBSTR, IdLess> m_textStrings;
    std::unique_ptr<Gdiplus::Image> m_picture;
    CComBSTR m_picturePath;
    bool m_deleteAfterUse = false;
    CComPtr<IStorage> m_internalStorage;
    CComPtr<IStorage> m_userData;
    bool m_userDataDirty = false;
};
} // namespace SkandorLegacy542
