/*
 * Carries the report factory across COM in both directions. CreateComStub wraps a factory in an
 * automation object, and FromComStub turns such an object back into a factory: the very one behind
 * it when the stub can be asked directly, else a CRemoteReportFactory that forwards each call.
 * Errors change form twice on the way: the stub turns raised COM errors into result codes with an
 * error object, and the remote factory raises them again for its caller. Editors and file creators
 * travel as automation objects, wrapped on the stub's side and attached on the other.
 */
#include "skandor_logic/ReportFactory.h"

#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "skandor_logic/ComReportFactory.h"
#include "skandor_logic/ReportCallError.h"
#include "win/Exception.h"

namespace quarnet
{
namespace
{
// Answered by the stubs of this process only: the factory behind them, for hosts that reach the
// word processor in their own process.
const IID IID_IReportFactoryHolder = {0x8B1F02D4, 0x6C3A, 0x4E97, {0xA5, 0x50, 0x1D, 0x7E, 0x92, 0x3B, 0xC6, 0x04}};
// HeldFactory hands out a bare pointer without adding a reference, so the caller has to take its
// own before it releases the holder.
struct IReportFactoryHolder : public IUnknown
{
    virtual IReportFactory* HeldFactory() = 0;

protected:
    // Protected so that nobody deletes the object through this interface; its life ends through
    // Release.
    ~IReportFactoryHolder() = default;
};
} // namespace
} // namespace quarnet

QUARNET_INTERFACE_ID(quarnet::IReportFactoryHolder, quarnet::IID_IReportFactoryHolder)

namespace quarnet
{
namespace
{
// The single-thread model counts references without interlocking, so AddRef and Release must not
// run on several threads at once.
class CComReportFactoryStub : public CComObjectRootEx<CComSingleThreadModel>,
                              public IDispatchImpl<CComReportFactoryStub, IComReportFactory>,
                              public IReportFactoryHolder
{
public:
    // The numbers in the dispatch table are the ones ComReportFactoryProxy calls by, so both must
    // change together. They do not follow the order of the methods below: OpenTemplate is 7 but
    // stands before CreateFileCreator, which is 6.
    BEGIN_COM_MAP(CComReportFactoryStub)
    COM_INTERFACE_ENTRY(IComReportFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IReportFactoryHolder)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportFactoryStub)
    DISP_TABLE_METHOD_BOOL(1, "IsWordVisible", &CComReportFactoryStub::IsWordVisible)
    DISP_TABLE_METHOD_BOOL(2, "SetWordVisible", &CComReportFactoryStub::SetWordVisible)
    DISP_TABLE_METHOD(3, "QuitWord", &CComReportFactoryStub::QuitWord)
    DISP_TABLE_METHOD(4, "CreateTemplate", &CComReportFactoryStub::CreateTemplate)
    DISP_TABLE_METHOD(5, "OpenReport", &CComReportFactoryStub::OpenReport)
    DISP_TABLE_METHOD(6, "CreateFileCreator", &CComReportFactoryStub::CreateFileCreator)
    DISP_TABLE_METHOD(7, "OpenTemplate", &CComReportFactoryStub::OpenTemplate)
    END_DISP_TABLE()

    void Init(IReportFactory* factory) { m_factory = factory; }
    IReportFactory* HeldFactory() override { return m_factory; }

    STDMETHODIMP IsWordVisible(VARIANT_BOOL* pVisible) override
    {
        // The result is preset before the call, so the host reads VARIANT_FALSE and not a stray
        // value when the factory raises an error.
        if (!pVisible)
            return E_POINTER;
        *pVisible = VARIANT_FALSE;
        return Guarded("IReportFactory::IsWordVisible",
                       [&] { *pVisible = m_factory->IsWordVisible() ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    STDMETHODIMP SetWordVisible(VARIANT_BOOL visible) override
    {
        // Compared with VARIANT_FALSE because VARIANT_TRUE is -1: a host that passes 1 also means
        // true.
        return Guarded("IReportFactory::SetWordVisible", [&] { m_factory->SetWordVisible(visible != VARIANT_FALSE); });
    }
    STDMETHODIMP QuitWord() override
    {
        return Guarded("IReportFactory::QuitWord", [&] { m_factory->QuitWord(); });
    }
    STDMETHODIMP CreateTemplate(IDispatch* provider, BSTR templatePath, IDispatch** pEditor) override
    {
        // The provider is converted inside the lambda, so a COM error raised by the conversion
        // also ends up as the call's result.
        return Editor(
            "IReportFactory::CreateTemplate", pEditor,
            [&](CRefcountPtr<IReportEditor>& editor)
            { m_factory->CreateTemplate(ReportDataProviderOf(provider), com::StringFromBstr(templatePath), editor); });
    }
    STDMETHODIMP OpenReport(BSTR path, IDispatch** pEditor) override
    {
        return Editor("IReportFactory::OpenReport", pEditor,
                      [&](CRefcountPtr<IReportEditor>& editor)
                      { m_factory->OpenReport(com::StringFromBstr(path), editor); });
    }
    STDMETHODIMP OpenTemplate(BSTR path, IDispatch** pEditor) override
    {
        return Editor("IReportFactory::OpenTemplate", pEditor,
                      [&](CRefcountPtr<IReportEditor>& editor)
                      { m_factory->OpenTemplate(com::StringFromBstr(path), editor); });
    }
    STDMETHODIMP CreateFileCreator(IDispatch* provider, BSTR templatePath, IDispatch** pCreator) override
    {
        if (!pCreator)
            return E_POINTER;
        *pCreator = nullptr;
        // Two results are kept apart: hr tells whether the factory raised an error, made whether
        // its creator could be wrapped. After a raised error made still holds S_OK, so hr has to
        // be looked at first. A factory that returns without a creator gives S_OK in hr and E_FAIL
        // in made, and the host gets E_FAIL.
        HRESULT made = S_OK;
        const HRESULT hr = Guarded("IReportFactory::CreateFileCreator",
                                   [&]
                                   {
                                       CRefcountPtr<IReportFileCreator> creator;
                                       m_factory->CreateFileCreator(ReportDataProviderOf(provider),
                                                                    com::StringFromBstr(templatePath), creator);
                                       made = creator ? CreateComReportFileCreator(creator, pCreator) : E_FAIL;
                                   });
        return FAILED(hr) ? hr : made;
    }

private:
    // The factory's COM errors become the call's result with their error object, naming the call;
    // nothing is thrown across the object.
    template <class Call> HRESULT Guarded(const char* name, Call&& call)
    {
        try
        {
            call();
            return S_OK;
        }
        catch (const _com_error& e)
        {
            return ReportCallError(e, name);
        }
        catch (CException* e)
        {
            // MFC exceptions are thrown as pointers and belong to whoever catches them, hence the
            // Delete. They carry no HRESULT, so the host sees E_FAIL.
            e->Delete();
            return ReportCallError(_com_error(E_FAIL), name);
        }
    }
    // A call that hands out an editor, as an automation object.
    template <class Call> HRESULT Editor(const char* name, IDispatch** pEditor, Call&& call)
    {
        // The out pointer is checked and cleared before the factory is called, so a bad pointer
        // opens no document and a failed call leaves null behind.
        if (!pEditor)
            return E_POINTER;
        *pEditor = nullptr;
        // Works as in CreateFileCreator: a raised error wins, else the outcome of wrapping the
        // editor counts, with E_FAIL when the factory gave none.
        HRESULT made = S_OK;
        const HRESULT hr = Guarded(name,
                                   [&]
                                   {
                                       CRefcountPtr<IReportEditor> editor;
                                       call(editor);
                                       made = editor ? CreateComReportEditor(editor, pEditor) : E_FAIL;
                                   });
        return FAILED(hr) ? hr : made;
    }

    // Set through Init before the stub is handed out and used without a null test by each method.
    // The reference keeps the factory alive as long as a host holds the stub.
    CRefcountPtr<IReportFactory> m_factory;
};

// The calling side of IComReportFactory. Each number must match the stub's dispatch table, and the
// calls marked <true> are the two that the table enters as BOOL, since a VARIANT_BOOL is otherwise
// just a short.
class ComReportFactoryProxy : public com::DualProxy<IComReportFactory>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP IsWordVisible(VARIANT_BOOL* pVisible) override { return MethodRet<true>(1, pVisible); }
    STDMETHODIMP SetWordVisible(VARIANT_BOOL visible) override { return Method<true>(2, visible); }
    STDMETHODIMP QuitWord() override { return Method(3); }
    STDMETHODIMP CreateTemplate(IDispatch* provider, BSTR path, IDispatch** pEditor) override
    {
        return MethodRet(4, provider, path, pEditor);
    }
    STDMETHODIMP OpenReport(BSTR path, IDispatch** pEditor) override { return MethodRet(5, path, pEditor); }
    STDMETHODIMP CreateFileCreator(IDispatch* provider, BSTR path, IDispatch** pCreator) override
    {
        return MethodRet(6, provider, path, pCreator);
    }
    STDMETHODIMP OpenTemplate(BSTR path, IDispatch** pEditor) override { return MethodRet(7, path, pEditor); }
};

// A factory of another process: each call crosses to its stub; the provider goes as an automation
// object, editors and creators come back as clients of theirs.
class CRemoteReportFactory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Takes a reference on the remote object and keeps it for as long as this factory lives.
    explicit CRemoteReportFactory(IComReportFactory* object) : m_object(object) {}

    bool IsWordVisible() override
    {
        VARIANT_BOOL visible = VARIANT_FALSE;
        Check(m_object->IsWordVisible(&visible));
        return visible != VARIANT_FALSE;
    }
    void SetWordVisible(bool visible) override
    {
        Check(m_object->SetWordVisible(visible ? VARIANT_TRUE : VARIANT_FALSE));
    }
    void QuitWord() override { Check(m_object->QuitWord()); }
    void CreateTemplate(IReportDataProvider* provider, const CString& templatePath,
                        CRefcountPtr<IReportEditor>& editor) override
    {
        CComPtr<IDispatch> object;
        BSTR path = com::BstrFromString(templatePath.str());
        const HRESULT hr = m_object->CreateTemplate(ComReportDataProviderOf(provider), path, &object);
        // Freed before Check, which throws on failure and would otherwise leak the string.
        SysFreeString(path);
        Check(hr);
        // Reached only after a successful call, so a failed one leaves the caller's editor as it
        // was.
        TakeEditor(object, editor);
    }
    void OpenReport(const CString& path, CRefcountPtr<IReportEditor>& editor) override
    {
        Open(&IComReportFactory::OpenReport, path, editor);
    }
    void OpenTemplate(const CString& path, CRefcountPtr<IReportEditor>& editor) override
    {
        Open(&IComReportFactory::OpenTemplate, path, editor);
    }
    void CreateFileCreator(IReportDataProvider* provider, const CString& templatePath,
                           CRefcountPtr<IReportFileCreator>& creator) override
    {
        CComPtr<IDispatch> object;
        BSTR path = com::BstrFromString(templatePath.str());
        const HRESULT hr = m_object->CreateFileCreator(ComReportDataProviderOf(provider), path, &object);
        SysFreeString(path);
        Check(hr);
        // Cleared first, so the caller does not go on with an earlier creator when the returned
        // object cannot be attached.
        creator = nullptr;
        if (!object || !AttachReportFileCreator(object, creator))
            _com_issue_error(E_NOINTERFACE);
    }

private:
    // Raises a failed result together with the error object the other side left, so the text set
    // by the stub reaches the caller. Success codes other than S_OK pass as well.
    void Check(HRESULT hr)
    {
        if (FAILED(hr))
            _com_issue_errorex(hr, m_object, IID_IComReportFactory);
    }
    // OpenReport and OpenTemplate have the same signature, so the method comes in as a member
    // pointer. It is still called virtually, which means that it goes through whatever proxy
    // m_object points to.
    void Open(HRESULT (STDMETHODCALLTYPE IComReportFactory::*open)(BSTR, IDispatch**), const CString& path,
              CRefcountPtr<IReportEditor>& editor)
    {
        CComPtr<IDispatch> object;
        BSTR text = com::BstrFromString(path.str());
        const HRESULT hr = (m_object->*open)(text, &object);
        SysFreeString(text);
        Check(hr);
        TakeEditor(object, editor);
    }
    // Success without an object, or with one that is no report editor, is raised as E_NOINTERFACE,
    // and the caller's pointer is null by then.
    static void TakeEditor(IDispatch* object, CRefcountPtr<IReportEditor>& editor)
    {
        editor = nullptr;
        if (!object || !AttachReportEditor(object, editor))
            _com_issue_error(E_NOINTERFACE);
    }

    CComPtr<IComReportFactory> m_object;
};
} // namespace

QUARNET_DUAL_PROXY(IComReportFactory, ComReportFactoryProxy)

bool IReportFactory::FromComStub(IUnknown* stub, CRefcountPtr<IReportFactory>& factory)
{
    if (!stub)
        return false;
    IReportFactoryHolder* holder = nullptr;
    // Asked first because a stub of this process can give its factory directly, which spares the
    // wrapping and the conversions of every later call.
    if (SUCCEEDED(stub->QueryInterface(IID_IReportFactoryHolder, reinterpret_cast<void**>(&holder))) && holder)
    {
        // The assignment takes a reference before the holder is released; the other way round, the
        // release could end the stub and the factory with it.
        factory = holder->HeldFactory();
        holder->Release();
        return factory != nullptr;
    }
    // The object does not answer for the holder, so it is used through its COM interface; one that
    // lacks this too is no report factory, and the caller's pointer stays unchanged.
    CComPtr<IComReportFactory> remote;
    if (FAILED(stub->QueryInterface(IID_IComReportFactory, reinterpret_cast<void**>(&remote))) || !remote)
        return false;
    factory = new CRemoteReportFactory(remote);
    return true;
}

HRESULT IReportFactory::CreateComStub(IReportFactory* factory, IDispatch** stub)
{
    if (!stub)
        return E_POINTER;
    *stub = nullptr;
    // Refused here because the stub's methods rely on having a factory.
    if (!factory)
        return E_INVALIDARG;
    CComObject<CComReportFactoryStub>* object = nullptr;
    const HRESULT hr = CComObject<CComReportFactoryStub>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->Init(factory);
    // CreateInstance returns the object with a count of 0; this reference is the one the caller
    // receives and must release.
    object->AddRef();
    *stub = static_cast<IDispatch*>(object);
    return S_OK;
}
} // namespace quarnet
