/*
 * Carries a report data provider and the feedback of its frame editor across COM. On the serving
 * side the Impl methods check the out pointers, empty the out values, require that Init has bound
 * an object and then call it inside Guarded, which turns exceptions into results. On the calling
 * side the proxies send each interface method by its number. Feedback travels the other way:
 * ComFeedbackOfCaller wraps the caller's COM object and turns failed results back into exceptions.
 * The provider object also keeps the editor it started last, which later start calls replace.
 */
#include "skandor_logic/ComReportDataProvider.h"

#include "skandor_logic/PictureBytes.h"
#include "skandor_logic/ReportCallError.h"

#include "afx/Wnd.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/HGlobal.h"
#include "com/SafeArray.h"
#include "com/Stream.h"
#include "win/Exception.h"

namespace quarnet
{
namespace
{
// Window handles hold across processes, so the number a caller sends can be used as it stands.
// Zero means no parent window and becomes null without a lookup.
CWnd* WindowOf(LONG_PTR handle)
{
    return handle ? CWnd::FromHandle(reinterpret_cast<HWND>(handle)) : nullptr;
}

// Runs a provider call: a COM error it throws becomes the call's result with its error object, a
// framework exception E_FAIL.
template <class Call> HRESULT Guarded(const CLSID& source, Call&& call)
{
    try
    {
        return call();
    }
    catch (const _com_error& e)
    {
        // The result code of the exception is kept, so the caller sees the same code that was
        // thrown, now with an error object beside it.
        return AtlReportError(source, "The report data provider could not answer.", IID_IComReportDataProvider,
                              e.Error());
    }
    catch (CException* e)
    {
        // Framework exceptions are thrown by pointer and belong to whoever catches them. They
        // bring no result code here, hence the general E_FAIL.
        e->Delete();
        return AtlReportError(source, "The report data provider could not answer.", IID_IComReportDataProvider, E_FAIL);
    }
}

// The frame of every answer: a missing out pointer is E_POINTER, the out value starts empty, a
// provider not attached yet is E_UNEXPECTED, and the call runs guarded.
template <class Out, class Call> HRESULT Answer(IReportDataProvider* provider, Out* out, Out empty, Call&& call)
{
    // Out is deduced from both out and empty, so callers must pass the empty value in the exact
    // type: BSTR(nullptr), since a bare nullptr would not match.
    if (!out)
        return E_POINTER;
    *out = empty;
    // Checked after the out value was emptied, so a caller that frees its string whatever the
    // result finds null, not a stray pointer.
    if (!provider)
        return E_UNEXPECTED;
    // The call is over before this returns, which lets the callers' lambdas hold their arguments
    // by reference.
    return Guarded(GUID_NULL, std::forward<Call>(call));
}

// A scheme the provider hands out, in its text form; E_FAIL when it has none.
template <class Scheme>
HRESULT AnswerScheme(IReportDataProvider* provider, BSTR* out, void (IReportDataProvider::*get)(CRefcountPtr<Scheme>&))
{
    // The getter comes in as a member pointer, so the three getters without arguments share this
    // path, and the scheme's type is deduced from the one that was passed.
    return Answer(provider, out, BSTR(nullptr),
                  [&]
                  {
                      CRefcountPtr<Scheme> scheme;
                      (provider->*get)(scheme);
                      return scheme ? PutText(scheme->ToText(), out) : E_FAIL;
                  });
}

// The caller's feedback as the editor sees it: each call crosses to the caller's object; a call
// that fails there raises its result, which the editor reports.
class ComFeedbackOfCaller : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Keeps a reference to the caller's object for as long as anyone holds this wrapper.
    explicit ComFeedbackOfCaller(IComReportFrameEditorFeedback* feedback) : m_feedback(feedback) {}
    void Apply(const CReportFrameEditorResultInfo& result) override
    {
        BSTR key = com::BstrFromString(result.GetImageKey().str());
        BSTR text = com::BstrFromString(result.GetText().str());
        const HRESULT hr = m_feedback->Apply(key, text);
        // In COM the strings passed in stay with the one who calls. They are freed before the
        // result is looked at, because _com_issue_error throws and would leave them behind.
        SysFreeString(key);
        SysFreeString(text);
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    void Cancel() override
    {
        const HRESULT hr = m_feedback->Cancel();
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    void ActivateWindow() override
    {
        const HRESULT hr = m_feedback->ActivateWindow();
        if (FAILED(hr))
            _com_issue_error(hr);
    }

private:
    CComPtr<IComReportFrameEditorFeedback> m_feedback;
};

// The numbers are those of the interface's methods in the dispatch table of
// IComReportFrameEditorFeedbackImpl; both sides must agree.
class ComReportFrameEditorFeedbackProxy : public com::DualProxy<IComReportFrameEditorFeedback>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP Apply(BSTR key, BSTR text) override { return Method(1, key, text); }
    STDMETHODIMP Cancel() override { return Method(2); }
    STDMETHODIMP ActivateWindow() override { return Method(3); }
};

// Each method passes its arguments in the interface's order under the number it has in the
// dispatch table of IComReportDataProviderImpl. Numbers 10 to 14, the ones with a VARIANT_BOOL
// among their parameters, use MethodRet<true> and are the same five that the table lists with
// DISP_TABLE_METHOD_BOOL, so a change to one list needs the other.
class ComReportDataProviderProxy : public com::DualProxy<IComReportDataProvider>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_ClientId(BSTR* pVal) override { return PropGet(1, pVal); }
    STDMETHODIMP get_DisplayName(BSTR* pVal) override { return PropGet(2, pVal); }
    STDMETHODIMP get_HomePage(BSTR* pVal) override { return PropGet(3, pVal); }
    STDMETHODIMP ChangeSettings(LONG_PTR hwnd, int* pResult) override { return MethodRet(4, hwnd, pResult); }
    STDMETHODIMP ShowAbout(LONG_PTR hwnd, int* pResult) override { return MethodRet(5, hwnd, pResult); }
    STDMETHODIMP GetPolicyScheme(BSTR* pScheme) override { return MethodRet(6, pScheme); }
    STDMETHODIMP GetClipartScheme(BSTR* pScheme) override { return MethodRet(7, pScheme); }
    STDMETHODIMP GetGlobalFieldScheme(BSTR* pScheme) override { return MethodRet(8, pScheme); }
    STDMETHODIMP GetNotationFieldScheme(BSTR path, BSTR* pScheme) override { return MethodRet(9, path, pScheme); }
    STDMETHODIMP SelectNotationFieldScheme(LONG_PTR hwnd, BSTR* pScheme, VARIANT_BOOL* pSelected) override
    {
        return MethodRet<true>(10, hwnd, pScheme, pSelected);
    }
    STDMETHODIMP StartFrameEditor(BSTR key, VARIANT_BOOL* pStarted) override
    {
        return MethodRet<true>(11, key, pStarted);
    }
    STDMETHODIMP GetFrameData(BSTR key, BSTR* pValues, BSTR* pTable, VARIANT_BOOL* pFound) override
    {
        return MethodRet<true>(12, key, pValues, pTable, pFound);
    }
    STDMETHODIMP StartFrameEditorWithFeedback(BSTR key, IDispatch* feedback, VARIANT_BOOL* pStarted) override
    {
        return MethodRet<true>(13, key, feedback, pStarted);
    }
    STDMETHODIMP GetFrameImage(BSTR key, BSTR clipartId, LONG options, LONG allowedOptions, int infraredImageIndex,
                               int objectIndex, LONG width, LONG height, BSTR editorData, VARIANT_BOOL wantPicture,
                               VARIANT* pPicture, int* pResult) override
    {
        return MethodRet<true>(14, key, clipartId, options, allowedOptions, infraredImageIndex, objectIndex, width,
                               height, editorData, wantPicture, pPicture, pResult);
    }
};
} // namespace

// The proxy classes are local to this file, so these lines are what ties them to their interfaces.
QUARNET_DUAL_PROXY(IComReportFrameEditorFeedback, ComReportFrameEditorFeedbackProxy)
QUARNET_DUAL_PROXY(IComReportDataProvider, ComReportDataProviderProxy)

void IComReportFrameEditorFeedbackImpl::Init(IReportFrameEditorFeedback* feedback)
{
    // Must come before the first call from outside; until then, or after a null, the three methods
    // answer E_UNEXPECTED.
    m_feedback = feedback;
}

STDMETHODIMP IComReportFrameEditorFeedbackImpl::Apply(BSTR imageKey, BSTR text)
{
    if (!m_feedback)
        return E_UNEXPECTED;
    // There is no out value to prepare, so Answer is not used. A _com_error with E_ACCESSDENIED
    // thrown by the feedback leaves here as E_ACCESSDENIED, and a ComFeedbackOfCaller on the
    // editor's side throws it again with the same code.
    return Guarded(GUID_NULL,
                   [&]
                   {
                       m_feedback->Apply(
                           CReportFrameEditorResultInfo(com::StringFromBstr(imageKey), com::StringFromBstr(text)));
                       return S_OK;
                   });
}

STDMETHODIMP IComReportFrameEditorFeedbackImpl::Cancel()
{
    if (!m_feedback)
        return E_UNEXPECTED;
    return Guarded(GUID_NULL,
                   [&]
                   {
                       m_feedback->Cancel();
                       return S_OK;
                   });
}

STDMETHODIMP IComReportFrameEditorFeedbackImpl::ActivateWindow()
{
    if (!m_feedback)
        return E_UNEXPECTED;
    return Guarded(GUID_NULL,
                   [&]
                   {
                       m_feedback->ActivateWindow();
                       return S_OK;
                   });
}

void IComReportDataProviderImpl::Init(IReportDataProvider* provider)
{
    // A second call replaces the provider but leaves m_editor alone, so an editor started earlier
    // stays referenced.
    m_provider = provider;
}

STDMETHODIMP IComReportDataProviderImpl::get_ClientId(BSTR* pVal)
{
    // The string handed out belongs to the caller, as COM has it for out values; the result of
    // PutText is the result of the call.
    return Answer(m_provider, pVal, BSTR(nullptr), [&] { return PutText(m_provider->GetId(), pVal); });
}

STDMETHODIMP IComReportDataProviderImpl::get_DisplayName(BSTR* pVal)
{
    return Answer(m_provider, pVal, BSTR(nullptr), [&] { return PutText(m_provider->GetDisplayName(), pVal); });
}

STDMETHODIMP IComReportDataProviderImpl::get_HomePage(BSTR* pVal)
{
    return Answer(m_provider, pVal, BSTR(nullptr), [&] { return PutText(m_provider->GetHomePage(), pVal); });
}

// S_OK only says that the provider was asked; its own answer travels unchanged in pResult. If
// ShowSettings throws, nothing has been assigned and pResult stays 0.
STDMETHODIMP IComReportDataProviderImpl::ChangeSettings(LONG_PTR hwndParent, int* pResult)
{
    return Answer(m_provider, pResult, 0,
                  [&]
                  {
                      *pResult = m_provider->ShowSettings(WindowOf(hwndParent));
                      return S_OK;
                  });
}

STDMETHODIMP IComReportDataProviderImpl::ShowAbout(LONG_PTR hwndParent, int* pResult)
{
    return Answer(m_provider, pResult, 0,
                  [&]
                  {
                      *pResult = m_provider->ShowAbout(WindowOf(hwndParent));
                      return S_OK;
                  });
}

// A provider without a policy scheme makes this fail with E_FAIL, so the caller never gets S_OK
// with a null scheme for that reason.
STDMETHODIMP IComReportDataProviderImpl::GetPolicyScheme(BSTR* pScheme)
{
    return AnswerScheme(m_provider, pScheme, &IReportDataProvider::GetPolicyScheme);
}

STDMETHODIMP IComReportDataProviderImpl::GetClipartScheme(BSTR* pScheme)
{
    return AnswerScheme(m_provider, pScheme, &IReportDataProvider::GetClipartScheme);
}

STDMETHODIMP IComReportDataProviderImpl::GetGlobalFieldScheme(BSTR* pScheme)
{
    return AnswerScheme(m_provider, pScheme, &IReportDataProvider::GetGlobalFieldScheme);
}

STDMETHODIMP IComReportDataProviderImpl::GetNotationFieldScheme(BSTR imagePath, BSTR* pScheme)
{
    return Answer(m_provider, pScheme, BSTR(nullptr),
                  [&]
                  {
                      CRefcountPtr<CReportFieldScheme> scheme;
                      // This getter takes a path and returns a success flag, so AnswerScheme does
                      // not fit. A false return and a true one without a scheme are treated alike.
                      if (!m_provider->GetNotationFieldScheme(com::StringFromBstr(imagePath), scheme) || !scheme)
                          return E_FAIL;
                      return PutText(scheme->ToText(), pScheme);
                  });
}

STDMETHODIMP IComReportDataProviderImpl::SelectNotationFieldScheme(LONG_PTR hwndParent, BSTR* pScheme,
                                                                   VARIANT_BOOL* pSelected)
{
    // Answer handles one out value; with two, its steps are written out here. Both pointers are
    // checked before either is written to.
    if (!pScheme || !pSelected)
        return E_POINTER;
    *pScheme = nullptr;
    *pSelected = VARIANT_FALSE;
    if (!m_provider)
        return E_UNEXPECTED;
    return Guarded(GUID_NULL,
                   [&]
                   {
                       CRefcountPtr<CReportFieldScheme> scheme;
                       // No choice by the user is an ordinary outcome: S_OK with pSelected still
                       // false and the scheme null, unlike GetNotationFieldScheme, where a missing
                       // scheme is an error.
                       if (!m_provider->SelectNotationFieldScheme(WindowOf(hwndParent), scheme) || !scheme)
                           return S_OK;
                       *pSelected = VARIANT_TRUE;
                       return PutText(scheme->ToText(), pScheme);
                   });
}

STDMETHODIMP IComReportDataProviderImpl::StartFrameEditor(BSTR imageKey, VARIANT_BOOL* pStarted)
{
    return Answer(m_provider, pStarted, VARIANT_BOOL(VARIANT_FALSE),
                  [&]
                  {
                      CRefcountPtr<IReportFrameEditor> editor;
                      // The null is the feedback: an editor started this way gets no object to
                      // report its result to.
                      m_provider->StartFrameEditor(CReportFrameEditorStartupInfo(com::StringFromBstr(imageKey)),
                                                   nullptr, editor);
                      // Assigned even when no editor came back, so a start that yields none also
                      // lets go of the former one. If the provider throws, this line is not
                      // reached and the former editor stays held.
                      m_editor = editor;
                      *pStarted = editor ? VARIANT_TRUE : VARIANT_FALSE;
                      return S_OK;
                  });
}

STDMETHODIMP IComReportDataProviderImpl::StartFrameEditorWithFeedback(BSTR imageKey, IDispatch* feedback,
                                                                      VARIANT_BOOL* pStarted)
{
    return Answer(m_provider, pStarted, VARIANT_BOOL(VARIANT_FALSE),
                  [&]
                  {
                      CComPtr<IComReportFrameEditorFeedback> caller;
                      // A null pointer, an object without the feedback interface and a query that
                      // succeeds with nothing all end in E_INVALIDARG before the provider is
                      // asked, so the editor held so far is kept. The query writes straight into
                      // the empty smart pointer, which then owns the new reference.
                      if (!feedback ||
                          FAILED(feedback->QueryInterface(IID_IComReportFrameEditorFeedback,
                                                          reinterpret_cast<void**>(&caller))) ||
                          !caller)
                          return E_INVALIDARG;
                      // The wrapper has its own reference to the caller's object, so it can
                      // outlive the local pointer. It lives on after this call only if the
                      // provider or its editor has taken a reference to it.
                      CRefcountPtr<IReportFrameEditorFeedback> forwarded(new ComFeedbackOfCaller(caller));
                      CRefcountPtr<IReportFrameEditor> editor;
                      m_provider->StartFrameEditor(CReportFrameEditorStartupInfo(com::StringFromBstr(imageKey)),
                                                   forwarded, editor);
                      m_editor = editor;
                      *pStarted = editor ? VARIANT_TRUE : VARIANT_FALSE;
                      return S_OK;
                  });
}

STDMETHODIMP IComReportDataProviderImpl::GetFrameData(BSTR imageKey, BSTR* pFieldValues, BSTR* pNotationsTable,
                                                      VARIANT_BOOL* pFound)
{
    // Three out values, so the steps of Answer are again written out. An image that cannot be
    // opened leaves them as set here and still returns S_OK.
    if (!pFieldValues || !pNotationsTable || !pFound)
        return E_POINTER;
    *pFieldValues = nullptr;
    *pNotationsTable = nullptr;
    *pFound = VARIANT_FALSE;
    if (!m_provider)
        return E_UNEXPECTED;
    return Guarded(GUID_NULL,
                   [&]
                   {
                       CRefcountPtr<IReportFrameData> data;
                       if (!m_provider->GetFrameData(com::StringFromBstr(imageKey), data) || !data)
                           return S_OK;
                       CRefcountPtr<CReportFieldValueCollection> values;
                       CRefcountPtr<CNotationsTableData> table;
                       data->GetFieldValues(values);
                       data->GetNotationsTableData(table);
                       // A frame without values or without a table still counts as found; the
                       // missing part crosses as the text of an empty CString.
                       HRESULT hr = PutText(values ? values->ToText() : CString(), pFieldValues);
                       if (SUCCEEDED(hr))
                           hr = PutText(table ? table->ToText() : CString(), pNotationsTable);
                       // Set last, so pFound is true only when both texts were stored. With no
                       // values but a filled table, the caller gets an empty text, the rows and
                       // VARIANT_TRUE; if the first text fails, the second is not tried.
                       if (SUCCEEDED(hr))
                           *pFound = VARIANT_TRUE;
                       return hr;
                   });
}

STDMETHODIMP IComReportDataProviderImpl::GetFrameImage(BSTR imageKey, BSTR clipartId, LONG options, LONG allowedOptions,
                                                       int infraredImageIndex, int objectIndex, LONG width, LONG height,
                                                       BSTR editorData, VARIANT_BOOL wantPicture, VARIANT* pPicture,
                                                       int* pResult)
{
    if (!pPicture || !pResult)
        return E_POINTER;
    // Initialised, not cleared: as an out value the variant may arrive with arbitrary content,
    // which must not be read or freed.
    VariantInit(pPicture);
    *pResult = 0;
    if (!m_provider)
        return E_UNEXPECTED;
    // Zero passes and goes on to the drawing; only negative sizes are refused. A width of -1 gives
    // E_INVALIDARG with an empty picture and a result of 0, but on an object that is not bound yet
    // E_UNEXPECTED comes first.
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    return Guarded(GUID_NULL,
                   [&]
                   {
                       CRefcountPtr<IReportFrameData> data;
                       // The frame's data is fetched anew for each call, so nothing has to be
                       // prepared by an earlier GetFrameData. Without such a frame the answer is
                       // S_OK with 0 and no picture.
                       if (!m_provider->GetFrameData(com::StringFromBstr(imageKey), data) || !data)
                           return S_OK;
                       // The out pointers are handed on as they are, so the drawing fills them
                       // itself and its result becomes the result of the call.
                       return DrawFramePicture(data, clipartId, options, allowedOptions, infraredImageIndex,
                                               objectIndex, width, height, editorData, wantPicture, pPicture, pResult);
                   });
}
} // namespace quarnet
