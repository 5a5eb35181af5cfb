#pragma once
// The add-in's connection object, the coclass "WordAddin" that the word processor makes and
// connects through IDTExtensibility2: on connection it makes the report document manager, the
// frame editor manager and the command processor, advises the application's event sink to them,
// publishes the report factory as the add-in's object and puts the add-in's user interface in
// place for the word processor's version; it takes everything down again on disconnection.

#include "WordAppEventManager.h"

#include "basalt/ProcessServices.h"
#include "basalt/RefCount.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComPtr.h"
#include "word/Office.h"

extern const CLSID CLSID_WordConnect;

namespace quarnet
{
class CReportDocumentManager;
class CReportFrameEditorManager;
class CUserInterfaceProccessor;
class CUserInterfaceToolBar;

class CWordConnect : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CWordConnect, &CLSID_WordConnect>,
                     public IDispatchImpl<CWordConnect, IDTExtensibility2>
{
public:
    // The word processor's startup folder may hold the older report system's global template,
    // which is removed when that system is not installed.
    static constexpr const char* kLegacyTemplate = "_ZPReportBase.dot";
    static constexpr const char* kLegacyOptionsProgId = "ZvkReport.Options";
    static constexpr const char* kCommandBarName = "Skandor Reports";

    DECLARE_REGISTRY_RESOURCEID(100)
    DECLARE_NOT_AGGREGATABLE(CWordConnect)

    // The interface map, with the ribbon interface answered by the ribbon object while one exists.
    typedef CWordConnect _ComMapClass;
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject);
    IUnknown* _GetRawUnknown() { return static_cast<IDispatch*>(this); }

    BEGIN_DISP_TABLE(CWordConnect)
    END_DISP_TABLE()

    CWordConnect();
    ~CWordConnect();
    void FinalRelease();

    // IDTExtensibility2
    STDMETHODIMP OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                              SAFEARRAY** custom) override;
    STDMETHODIMP OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY** custom) override;
    STDMETHODIMP OnStartupComplete(SAFEARRAY** custom) override;
    STDMETHODIMP OnBeginShutdown(SAFEARRAY** custom) override;

    // The check for the older report system: its options object made and started, or, when
    // its class is not registered, its global template deleted from the startup folder. Raises
    // COM errors of the word processor.
    void InitializeConnection();

    // While connected: the report documents of the open documents.
    CReportDocumentManager* GetDocumentManager() const { return m_documents; }

private:
    void ReleaseAll();
    // Phase 2 of the connection: the managers, the processor, the event advice and the published
    // report factory.
    void CreateDocumentModel();

    CGdiPlusManager m_gdiPlus;
    CComPtr<IDispatch> m_application;
    CComPtr<IDispatch> m_addInInstance;
    CComPtr<IDispatch> m_reportFactoryStub;
    CWordAppEventManager m_events;
    CRefcountPtr<CReportDocumentManager> m_documents;
    CRefcountPtr<CReportFrameEditorManager> m_editors;
    CRefcountPtr<CUserInterfaceProccessor> m_processor;
    CComPtr<IRibbonExtensibility> m_ribbon;
    CRefcountPtr<CUserInterfaceToolBar> m_toolBar; // before version 12, from start-up to shutdown
};
} // namespace quarnet
