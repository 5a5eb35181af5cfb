#pragma once
// The report data provider as a COM object: the dual interface through which the report logic and
// the word processor's add-in in other processes reach a program's provider, the object that
// serves it from a provider, and the class that makes such objects in a program's COM module.
// Schemes, values and notation rows cross as their key/value text form, a frame's picture as the
// bytes the program drew. An editor started for a
// caller in another process hands its result back through the caller's feedback object.

#include "basalt/RefCount.h"
#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "skandor_logic/ReportDataProvider.h"

namespace quarnet
{
inline constexpr IID IID_IComReportFrameEditorFeedback = {
    0x8E4A17C2, 0x5B39, 0x4D0E, {0xA6, 0x72, 0x1F, 0xC8, 0x93, 0x4D, 0x2E, 0x65}};

// The feedback of a frame editor as a COM object of the caller that started it: the edited
// image's key and the editor's text on Apply, Cancel, and ActivateWindow after either.
struct IComReportFrameEditorFeedback : public IDispatch
{
    STDMETHOD(Apply)(BSTR imageKey, BSTR text) = 0; // 1
    STDMETHOD(Cancel)() = 0;                        // 2
    STDMETHOD(ActivateWindow)() = 0;                // 3

protected:
    ~IComReportFrameEditorFeedback() = default;
};

inline constexpr IID IID_IComReportDataProvider = {
    0x5D2C41B7, 0x93E0, 0x4F6A, {0x8C, 0x1D, 0x27, 0xB4, 0x0E, 0x95, 0x6A, 0x31}};

struct IComReportDataProvider : public IDispatch
{
    STDMETHOD(get_ClientId)(BSTR* pVal) = 0;                              // 1
    STDMETHOD(get_DisplayName)(BSTR* pVal) = 0;                           // 2
    STDMETHOD(get_HomePage)(BSTR* pVal) = 0;                              // 3
    STDMETHOD(ChangeSettings)(LONG_PTR hwndParent, int* pResult) = 0;     // 4
    STDMETHOD(ShowAbout)(LONG_PTR hwndParent, int* pResult) = 0;          // 5
    STDMETHOD(GetPolicyScheme)(BSTR* pScheme) = 0;                        // 6
    STDMETHOD(GetClipartScheme)(BSTR* pScheme) = 0;                       // 7
    STDMETHOD(GetGlobalFieldScheme)(BSTR* pScheme) = 0;                   // 8
    STDMETHOD(GetNotationFieldScheme)(BSTR imagePath, BSTR* pScheme) = 0; // 9
    // pSelected: VARIANT_FALSE (and an empty scheme) when the user chose nothing.
    STDMETHOD(SelectNotationFieldScheme)(LONG_PTR hwndParent, BSTR* pScheme, VARIANT_BOOL* pSelected) = 0; // 10
    STDMETHOD(StartFrameEditor)(BSTR imageKey, VARIANT_BOOL* pStarted) = 0;                                // 11
    // The field values and notations table rows of the image's frame; VARIANT_FALSE (both empty)
    // when the image cannot be opened.
    STDMETHOD(GetFrameData)(BSTR imageKey, BSTR* pFieldValues, BSTR* pNotationsTable, VARIANT_BOOL* pFound) = 0; // 12
    // As StartFrameEditor, the editor's result going to feedback (an IComReportFrameEditorFeedback).
    STDMETHOD(StartFrameEditorWithFeedback)(BSTR imageKey, IDispatch* feedback, VARIANT_BOOL* pStarted) = 0; // 13
    // The frame's picture for one clipart, drawn by the program: pResult is what the frame's
    // GetImage answered (0: no such picture, or no such frame); with wantPicture the drawn bytes
    // come back in pPicture as an array of bytes, else only the answer is asked (the image count
    // probe).
    STDMETHOD(GetFrameImage)(BSTR imageKey, BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex,
                             int objectIndex, LONG width, LONG height, BSTR editorData, VARIANT_BOOL wantPicture,
                             VARIANT* pPicture, int* pResult) = 0; // 14

protected:
    ~IComReportDataProvider() = default;
};
} // namespace quarnet

QUARNET_INTERFACE_ID(quarnet::IComReportFrameEditorFeedback, quarnet::IID_IComReportFrameEditorFeedback)
QUARNET_INTERFACE_ID(quarnet::IComReportDataProvider, quarnet::IID_IComReportDataProvider)

namespace quarnet
{
// A caller's feedback object served to the program that runs the editor: each call goes to the
// feedback it was bound to; what that throws becomes the call's result with its error object.
class IComReportFrameEditorFeedbackImpl
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<IComReportFrameEditorFeedbackImpl, IComReportFrameEditorFeedback>,
      public ISupportErrorInfoImpl<&IID_IComReportFrameEditorFeedback>
{
public:
    BEGIN_COM_MAP(IComReportFrameEditorFeedbackImpl)
    COM_INTERFACE_ENTRY(IComReportFrameEditorFeedback)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(IComReportFrameEditorFeedbackImpl)
    DISP_TABLE_METHOD(1, "Apply", &IComReportFrameEditorFeedbackImpl::Apply)
    DISP_TABLE_METHOD(2, "Cancel", &IComReportFrameEditorFeedbackImpl::Cancel)
    DISP_TABLE_METHOD(3, "ActivateWindow", &IComReportFrameEditorFeedbackImpl::ActivateWindow)
    END_DISP_TABLE()

    void Init(IReportFrameEditorFeedback* feedback);

    STDMETHODIMP Apply(BSTR imageKey, BSTR text) override;
    STDMETHODIMP Cancel() override;
    STDMETHODIMP ActivateWindow() override;

private:
    CRefcountPtr<IReportFrameEditorFeedback> m_feedback;
};

class IComReportDataProviderImpl : public CComObjectRootEx<CComMultiThreadModel>,
                                   public IDispatchImpl<IComReportDataProviderImpl, IComReportDataProvider>,
                                   public ISupportErrorInfoImpl<&IID_IComReportDataProvider>
{
public:
    BEGIN_COM_MAP(IComReportDataProviderImpl)
    COM_INTERFACE_ENTRY(IComReportDataProvider)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(IComReportDataProviderImpl)
    DISP_TABLE_PROPGET(1, "ClientId", &IComReportDataProviderImpl::get_ClientId)
    DISP_TABLE_PROPGET(2, "DisplayName", &IComReportDataProviderImpl::get_DisplayName)
    DISP_TABLE_PROPGET(3, "HomePage", &IComReportDataProviderImpl::get_HomePage)
    DISP_TABLE_METHOD(4, "ChangeSettings", &IComReportDataProviderImpl::ChangeSettings)
    DISP_TABLE_METHOD(5, "ShowAbout", &IComReportDataProviderImpl::ShowAbout)
    DISP_TABLE_METHOD(6, "GetPolicyScheme", &IComReportDataProviderImpl::GetPolicyScheme)
    DISP_TABLE_METHOD(7, "GetClipartScheme", &IComReportDataProviderImpl::GetClipartScheme)
    DISP_TABLE_METHOD(8, "GetGlobalFieldScheme", &IComReportDataProviderImpl::GetGlobalFieldScheme)
    DISP_TABLE_METHOD(9, "GetNotationFieldScheme", &IComReportDataProviderImpl::GetNotationFieldScheme)
    DISP_TABLE_METHOD_BOOL(10, "SelectNotationFieldScheme", &IComReportDataProviderImpl::SelectNotationFieldScheme)
    DISP_TABLE_METHOD_BOOL(11, "StartFrameEditor", &IComReportDataProviderImpl::StartFrameEditor)
    DISP_TABLE_METHOD_BOOL(12, "GetFrameData", &IComReportDataProviderImpl::GetFrameData)
    DISP_TABLE_METHOD_BOOL(13, "StartFrameEditorWithFeedback", &IComReportDataProviderImpl::StartFrameEditorWithFeedback)
    DISP_TABLE_METHOD_BOOL(14, "GetFrameImage", &IComReportDataProviderImpl::GetFrameImage)
    END_DISP_TABLE()

    // Binds the object to the provider it serves (a reference is kept until the object goes).
    void Init(IReportDataProvider* provider);
    IReportDataProvider* GetProvider() const { return m_provider; }

    STDMETHODIMP get_ClientId(BSTR* pVal) override;
    STDMETHODIMP get_DisplayName(BSTR* pVal) override;
    STDMETHODIMP get_HomePage(BSTR* pVal) override;
    STDMETHODIMP ChangeSettings(LONG_PTR hwndParent, int* pResult) override;
    STDMETHODIMP ShowAbout(LONG_PTR hwndParent, int* pResult) override;
    STDMETHODIMP GetPolicyScheme(BSTR* pScheme) override;
    STDMETHODIMP GetClipartScheme(BSTR* pScheme) override;
    STDMETHODIMP GetGlobalFieldScheme(BSTR* pScheme) override;
    STDMETHODIMP GetNotationFieldScheme(BSTR imagePath, BSTR* pScheme) override;
    STDMETHODIMP SelectNotationFieldScheme(LONG_PTR hwndParent, BSTR* pScheme, VARIANT_BOOL* pSelected) override;
    STDMETHODIMP StartFrameEditor(BSTR imageKey, VARIANT_BOOL* pStarted) override;
    STDMETHODIMP GetFrameData(BSTR imageKey, BSTR* pFieldValues, BSTR* pNotationsTable, VARIANT_BOOL* pFound) override;
    STDMETHODIMP StartFrameEditorWithFeedback(BSTR imageKey, IDispatch* feedback, VARIANT_BOOL* pStarted) override;
    STDMETHODIMP GetFrameImage(BSTR imageKey, BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex,
                               int objectIndex, LONG width, LONG height, BSTR editorData, VARIANT_BOOL wantPicture,
                               VARIANT* pPicture, int* pResult) override;

private:
    CRefcountPtr<IReportDataProvider> m_provider;
    // The editor last started for the caller: kept while the caller keeps this object, since
    // no one in this process holds it otherwise.
    CRefcountPtr<IReportFrameEditor> m_editor;
};

// The creatable class of a program's provider: every instance is an IComReportDataProviderImpl
// bound to a new provider of the program (TProvider::CreateProvider), holding the program's COM
// module while it lives. Registered with the module's script rgs.
template <class TProvider, const CLSID* pclsid, UINT rgs>
class CReportDataProviderCoClass : public CComCoClass<CReportDataProviderCoClass<TProvider, pclsid, rgs>, pclsid>
{
public:
    DECLARE_REGISTRY_RESOURCEID(rgs)
    static void WINAPI ObjectMain(bool /*starting*/) {}

    static HRESULT WINAPI _CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // The object has one identity of its own; it cannot become part of another.
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        CComObject<IComReportDataProviderImpl>* object = nullptr;
        HRESULT hr = CComObject<IComReportDataProviderImpl>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        CRefcountPtr<IReportDataProvider> provider;
        TProvider::CreateProvider(provider);
        object->Init(provider);
        object->AddRef();
        hr = object->QueryInterface(riid, ppv);
        object->Release(); // a failed query leaves no reference: the object goes
        return hr;
    }
};
} // namespace quarnet
