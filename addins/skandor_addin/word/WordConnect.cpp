/*
 * Implements the add-in's connection to the word processor and owns the objects it works with
 * while loaded. OnConnection stores the application, handles the template of the older system,
 * builds the document model and then sets up a ribbon or a command bar depending on the version;
 * the later steps rely on what the earlier ones stored. ReleaseAll takes everything down again and
 * is reached from disconnection, FinalRelease and the destructor, so it has to cope with members
 * that are already empty. Failures in single phases are caught, and the add-in goes on with what
 * it has.
 */
#include "WordConnect.h"

#include "DocumentPropertiesDialog.h"
#include "ReportDocument.h"
#include "ReportDocumentManager.h"
#include "ReportWindow.h"
#include "SkandorAddinApp.h"
#include "UserInterfaceProccessor.h"
#include "UserInterfaceRibbon.h"
#include "UserInterfaceToolBar.h"
#include "WordCalls.h"
#include "WordReportEditor.h"
#include "WordReportFactory.h"

#include "basalt/ProgramLogger.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/Variant.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/content/ClipartCreationContext.h"
#include "skandor_logic/ReportFrameEditorManager.h"
#include "win/FileSystem.h"
#include "word/Word.h"

#include <string>

// {D53415BB-25F7-4C7D-845E-E690FD39AB82}
const CLSID CLSID_WordConnect = {0xD53415BB, 0x25F7, 0x4C7D, {0x84, 0x5E, 0xE6, 0x90, 0xFD, 0x39, 0xAB, 0x82}};

namespace quarnet
{
namespace
{
constexpr const char* kConnectScope = "quarnet::CWordConnect::OnConnection";
constexpr const char* kDisconnectScope = "quarnet::CWordConnect::OnDisconnection";
constexpr long kStartupPathKind = 8;

// A property or method of the word processor; a failure is raised as a COM error.
class Result
{
public:
    Result() { VariantInit(&value); }
    ~Result() { VariantClear(&value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    VARIANT value;
};

// The arguments stay the caller's, and only the answer is owned here, by result. Unlike
// wordcall::Invoke, this raises the bare result code without the object's error information.
void Call(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT count, Result& result)
{
    if (object == nullptr)
        _com_issue_error(E_POINTER);
    const HRESULT hr = com::InvokeByDispid(object, id, flags, args, count, &result.value);
    if (FAILED(hr))
        _com_issue_error(hr);
}

CComPtr<IDispatch> GetDispatch(IDispatch* object, DISPID id, VARIANT* args = nullptr, UINT count = 0)
{
    Result r;
    Call(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, count, r);
    // A missing object is raised as an error, so callers can use the returned pointer without
    // checking it.
    if (r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr)
        _com_issue_error(E_FAIL);
    return CComPtr<IDispatch>(r.value.pdispVal);
}

CString GetText(IDispatch* object, DISPID id, VARIANT* args = nullptr, UINT count = 0)
{
    Result r;
    Call(object, id, DISPATCH_PROPERTYGET, args, count, r);
    if (r.value.vt != VT_BSTR)
        return CString();
    const BSTR text = r.value.bstrVal;
    // A null BSTR is a valid empty string, but a std::u16string must not be built from a null
    // pointer.
    return CString(com::Utf16ToUtf8(std::u16string(text ? text : u"", text ? SysStringLen(text) : 0)).c_str());
}

} // namespace

CWordConnect::CWordConnect() = default;

CWordConnect::~CWordConnect()
{
    ReleaseAll();
}

void CWordConnect::FinalRelease()
{
    ReleaseAll();
}

void CWordConnect::ReleaseAll()
{
    // The ribbon and the command bar are let go before the processor that their commands are run
    // on.
    m_ribbon.Release();
    m_toolBar = nullptr;
    m_processor = nullptr;
    // The event manager holds m_documents and m_processor as plain pointers, so it is disconnected
    // and emptied before the references to them are given up below.
    m_events.Unadvise();
    m_events.ClearHandlers();
    CRefcountPtr<CReportDocumentManager> held;
    // The creation context is shared, so it is cleared only if it still holds this connection's
    // document manager. One set by somebody else stays.
    if (m_documents && ClipartCreationContext::Instance().GetDocumentManager(held) && held == m_documents)
        ClipartCreationContext::Instance().SetDocumentManager(nullptr);
    // The editors are stopped while m_documents still holds the document manager.
    if (m_editors)
        m_editors->StopAllEditors();
    m_editors = nullptr;
    m_documents = nullptr;
    // Removes the callback that CreateDocumentModel installed, so that no dialog is opened through
    // it after unloading.
    CWordReportEditor::SetDocumentPropertiesDialog(nullptr);
    m_reportFactoryStub.Release();
    m_addInInstance.Release();
    m_application.Release();
}

void CWordConnect::CreateDocumentModel()
{
    // A second connection without a disconnection keeps what the first one built: the event
    // sink stays advised to its handlers and the published factory serves its documents.
    if (m_documents)
        return;
    // The processor is given both managers, so they have to exist before it.
    m_documents = new CReportDocumentManager(m_application);
    m_editors = new CReportFrameEditorManager;
    m_processor = new CUserInterfaceProccessor(m_application, m_documents, m_editors);
    // The event manager takes no references; m_documents and m_processor keep the two handlers
    // alive until ReleaseAll.
    m_events.AddHandler(m_documents);
    m_events.AddHandler(m_processor);
    if (m_application)
    {
        try
        {
            // A failure that is returned and not raised is ignored as well, with the same outcome:
            // no events arrive.
            m_events.Advise(m_application);
        }
        catch (const _com_error&)
        {
            // recorded by the error hook; the add-in goes on without the events
        }
    }
    ClipartCreationContext::Instance().SetDocumentManager(m_documents);
    // A report just made for a host asks for its document properties in fill-in mode.
    CWordReportEditor::SetDocumentPropertiesDialog(
        [](CReportDocument* document)
        {
            CRefcountPtr<CReportWindow> window;
            document->GetWindow(window);
            // A document without a window gets a dialog without a parent.
            DocumentPropertiesDialog dialog(document, DocumentPropertiesDialog::e_FillIn,
                                            window ? window->GetWnd() : nullptr);
            dialog.DoModal();
        });

    try
    {
        CRefcountPtr<CWordReportFactory> factory(new CWordReportFactory(m_application, m_documents));
        CComPtr<IDispatch> stub;
        const HRESULT hr = IReportFactory::CreateComStub(factory, &stub);
        if (FAILED(hr))
            _com_issue_error(hr);
        m_reportFactoryStub = stub;
        // Other programs can reach the factory through the Object property of the add-in's entry
        // in the word processor. Without an add-in instance the factory is made but not published
        // there.
        if (m_addInInstance)
            wordcall::Put(m_addInInstance, word::dispid::AddInObject, wordcall::Arg(stub.p));
    }
    catch (const _com_error&)
    {
        // no published report factory; the connection goes on
    }
}

HRESULT CWordConnect::_InternalQueryInterface(REFIID iid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IDTExtensibility2))
    {
        *ppvObject = static_cast<IDTExtensibility2*>(this);
        // The caller receives its own reference, as COM requires of each successful query.
        AddRef();
        return S_OK;
    }
    // The ribbon is a separate object that answers this query itself. It exists only after
    // OnConnection has created it on version 12 or later; before that, the interface is reported
    // as not supported.
    if (IsEqualIID(iid, IID_IRibbonExtensibility))
        return m_ribbon ? m_ribbon->QueryInterface(iid, ppvObject) : E_NOINTERFACE;
    return E_NOINTERFACE;
}

void CWordConnect::InitializeConnection()
{
    CLSID clsid{};
    // A registered program id is taken as proof that the older system is installed. Only if the
    // lookup fails does the code below go on to delete the template.
    if (SUCCEEDED(CLSIDFromProgID(com::Utf8ToUtf16(kLegacyOptionsProgId).c_str(), &clsid)))
    {
        // The older system is installed: whether its options object starts or not, its
        // template belongs to it and stays.
        CComPtr<IUnknown> options;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&options))) &&
            options && SUCCEEDED(OleRun(options)))
        {
            CComPtr<IUnknown> identity;
            options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        }
        return;
    }
    CComPtr<IDispatch> wordOptions = GetDispatch(m_application, word::dispid::AppOptions);
    VARIANT kind;
    VariantInit(&kind);
    kind.vt = VT_I4;
    kind.lVal = kStartupPathKind;
    const CString folder = GetText(wordOptions, word::dispid::OptionsDefaultFilePath, &kind, 1);
    // With an empty folder the path would begin with the slash and point to the root of the drive.
    if (folder.IsEmpty())
        return;
    const CString path = folder + "/" + kLegacyTemplate;
    // A template that is not there is the normal case and is simply skipped.
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES)
        DeleteFile(path);
}

STDMETHODIMP CWordConnect::OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                        SAFEARRAY** custom)
{
    const CProgramLogger log(kConnectScope);
    log.LogText("Addin loading.");

    CComPtr<IDispatch> application;
    if (Application)
    {
        const HRESULT hr = Application->QueryInterface(IID_WordApplication, reinterpret_cast<void**>(&application));
        // An object that lacks the interface is tolerated: the pointer stays null, and the steps
        // that need an application are left out. Any other failure ends the connection before a
        // member has been set.
        if (FAILED(hr) && hr != E_NOINTERFACE)
            return hr;
    }
    m_application = application;

    CComPtr<IDispatch> addIn;
    if (AddInInst)
    {
        const HRESULT hr = AddInInst->QueryInterface(IID_COMAddIn, reinterpret_cast<void**>(&addIn));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            return hr;
    }
    // Assigned even when null, so that nothing from an earlier connection remains.
    m_addInInstance = addIn;

    // Phase 1: the older report system.
    if (m_application)
    {
        try
        {
            InitializeConnection();
        }
        catch (const _com_error&)
        {
            // recorded by the error hook; the connection goes on
        }
    }

    // Phase 2: the report documents, the commands and the factory for host programs.
    CreateDocumentModel();

    // Phase 3: the user interface of the version.
    try
    {
        if (m_application && Word::GetWordVersion(m_application) >= 12)
        {
            CComPtr<IRibbonExtensibility> ribbon;
            // Set only on success, so _InternalQueryInterface never offers a ribbon that failed to
            // start.
            if (SUCCEEDED(CUserInterfaceRibbon::Create(m_application, m_processor, &ribbon)))
                m_ribbon = ribbon;
            // The command bar persists between runs, so one left in the word processor is removed
            // here, where the ribbon takes its place.
            CUserInterfaceToolBar::DeleteSkandorCommandBar(m_application);
        }
    }
    catch (const _com_error&)
    {
    }

    // During startup the word processor calls OnStartupComplete itself once it is ready. When the
    // add-in is loaded later, that call doesn't come, so it is made here.
    if (ConnectMode != ext_cm_Startup)
        return OnStartupComplete(custom);

    CString wordVersion;
    try
    {
        if (m_application)
            wordVersion = GetText(m_application, word::dispid::AppVersion);
    }
    catch (const _com_error&)
    {
    }
    log.Log("Addin loaded. Word version = %s, Addin version = %s.", wordVersion.GetString(),
            FormatAddinVersion(kSkandorAddinVersion).GetString());
    return S_OK;
}

STDMETHODIMP CWordConnect::OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom)
{
    const CProgramLogger log(kDisconnectScope);
    log.LogText("Addin unloading.");
    // The bar is deleted only when the user unloads the add-in. When the word processor closes it
    // stays, and the next run can use it again if its stamp still matches.
    if (RemoveMode == ext_dm_UserClosed)
    {
        try
        {
            if (m_application)
                CUserInterfaceToolBar::DeleteSkandorCommandBar(m_application);
        }
        catch (const _com_error&)
        {
        }
        // The word processor goes on running in this case and announces no shutdown, so the step
        // is done by hand.
        OnBeginShutdown(custom);
    }
    ReleaseAll();
    log.LogText("Addin unloaded.");
    return S_OK;
}

STDMETHODIMP CWordConnect::OnAddInsUpdate(SAFEARRAY**)
{
    return S_OK;
}

STDMETHODIMP CWordConnect::OnStartupComplete(SAFEARRAY**)
{
    // Versions before 12 have no ribbon: the commands go on the command bar.
    try
    {
        // The check of m_toolBar keeps a repeated call from connecting a second set of sinks to
        // the same buttons, which would run each command twice. The version test is the exact
        // opposite of the one in OnConnection, so a version gets either the ribbon or the bar.
        if (m_application && m_processor && !m_toolBar && Word::GetWordVersion(m_application) < 12)
            m_toolBar = CUserInterfaceToolBar::Create(m_application, m_processor);
    }
    catch (const _com_error&)
    {
        // recorded by the error hook; the add-in runs without its command bar
    }
    return S_OK;
}

STDMETHODIMP CWordConnect::OnBeginShutdown(SAFEARRAY**)
{
    // Dropping the bar object disconnects its sinks while the word processor's controls still
    // exist. The bar itself is not deleted, and ReleaseAll may clear the pointer again without
    // effect.
    m_toolBar = nullptr;
    return S_OK;
}
} // namespace quarnet
