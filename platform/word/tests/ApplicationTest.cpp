// The application's events, macros and add-ins.

#include "TestControl.h"
#include "WordTestHelpers.h"

#include "com/ConnectionPoint.h"
#include "testsupport/TempRoot.h"
#include "word/CommandBars.h"
#include "word/Office.h"

#include <fstream>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    if (app)
        app->Release();
    return result;
}

// An ApplicationEvents4 sink that records the events it gets and may cancel a close.
class EventSink : public IDispatch
{
public:
    std::vector<DISPID> events;
    bool cancelClose = false;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ApplicationEvents4)
        {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        events.push_back(id);
        if (id == 6)
        {
            // DocumentBeforeClose(Doc, Cancel): Cancel is rgvarg[0], by reference.
            EXPECT_EQ(params->cArgs, 2u);
            EXPECT_EQ(params->rgvarg[1].vt, VT_DISPATCH);
            EXPECT_EQ(params->rgvarg[0].vt, VT_BOOL | VT_BYREF);
            if (cancelClose)
                *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        return S_OK;
    }
};

TEST(WordApplication, ClosingRaisesBeforeCloseThenDocumentChangeAndEndsTheDocument)
{
    auto app = App();
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(app, &sink, IID_ApplicationEvents4, &cookie), S_OK);
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    EXPECT_EQ(sink.events, (std::vector<DISPID>{3}));

    // A sink that cancels keeps the document open.
    sink.events.clear();
    sink.cancelClose = true;
    EXPECT_EQ(Invoke(doc, DocClose, DISPATCH_METHOD, {Var(0)}).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), -1);

    sink.events.clear();
    sink.cancelClose = false;
    Get(doc, DocClose, {Var(0)});
    EXPECT_EQ(sink.events, (std::vector<DISPID>{6, 3}));
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    EXPECT_EQ(AtlUnadvise(app, IID_ApplicationEvents4, cookie), S_OK);
}

TEST(WordApplication, RunCallsOnlyMacrosOfThisProcess)
{
    auto app = App();
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    IDispatch* seen = nullptr;
    RegisterMacro(u"Report.Fill",
                  [&](const std::vector<VARIANT>& arguments, VARIANT* result)
                  {
                      seen = arguments.size() == 1 && arguments[0].vt == VT_DISPATCH ? arguments[0].pdispVal : nullptr;
                      if (result)
                      {
                          result->vt = VT_I4;
                          result->lVal = 42;
                      }
                      return S_OK;
                  });
    EXPECT_EQ(Get(app, AppRun, {Var(u"report.fill"), Var(doc.p)}).Long(), 42);
    EXPECT_EQ(seen, doc.p);
    RegisterMacro(u"Report.Fill", nullptr);
    Result r = Invoke(app, AppRun, DISPATCH_METHOD, {Var(u"Report.Fill"), Var(doc.p)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.error.find("is not available"), std::string::npos) << r.error;
    // AutoOpen and the like are a document's own code: never run.
    EXPECT_EQ(Invoke(app, AppRun, DISPATCH_METHOD, {Var(u"AutoOpen")}).hr, DISP_E_EXCEPTION);
    Get(doc, DocClose, {Var(0)});
}

// {6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E10}
const CLSID CLSID_TestAddIn = {0x6d1c0e2a, 0x7b33, 0x4f0e, {0x9e, 0x51, 0x2a, 0x6b, 0x1c, 0x4d, 0x7e, 0x10}};

class TestAddIn : public IDTExtensibility2
{
public:
    std::vector<std::string> calls;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDTExtensibility2)
        {
            *ppv = static_cast<IDTExtensibility2*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    STDMETHODIMP OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* instance, SAFEARRAY**) override
    {
        calls.push_back("OnConnection " + std::to_string(mode) + (application ? " with application" : ""));
        // The add-in hands itself out through COMAddIns.
        Put(instance, AddInObject, Var(static_cast<IDispatch*>(this)));
        return S_OK;
    }
    STDMETHODIMP OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**) override
    {
        calls.push_back("OnDisconnection " + std::to_string(mode));
        return S_OK;
    }
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnStartupComplete(SAFEARRAY**) override
    {
        calls.push_back("OnStartupComplete");
        return S_OK;
    }
    STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override
    {
        calls.push_back("OnBeginShutdown");
        return S_OK;
    }
};

class TestAddInFactory : public IClassFactory
{
public:
    TestAddIn addIn;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return addIn.QueryInterface(riid, ppv); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

void SetAddInEntry(const char* progId, DWORD behavior)
{
    HKEY key = nullptr;
    RegCreateKey(HKEY_CURRENT_USER, (std::string("Software\\Microsoft\\Office\\Word\\Addins\\") + progId).c_str(),
                 &key);
    RegSetValueEx(key, "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&behavior), sizeof behavior);
    RegCloseKey(key);
}

TEST(WordApplication, AddInsOfLoadBehaviorThreeAreConnectedAtStartAndToldOfTheShutdown)
{
    quarnet::test::ScopedQuarnetRoot root;
    CoInitialize(nullptr);
    TestAddInFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_TestAddIn, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    HKEY key = nullptr;
    RegCreateKey(HKEY_CLASSES_ROOT, "Quarnet.TestAddIn\\CLSID", &key);
    const char* clsid = "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E10}";
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                  static_cast<DWORD>(std::strlen(clsid) + 1));
    RegCloseKey(key);
    SetAddInEntry("Quarnet.TestAddIn", 3);
    SetAddInEntry("Quarnet.Unloaded", 2); // not loaded at start
    SetAddInEntry("Quarnet.Missing", 3);  // no such class: skipped

    Get(App(), AppQuit); // the application starts again, reading the add-in entries
    auto app = App();
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnConnection 1 with application", "OnStartupComplete"}));
    auto addIns = Obj(app, AppCOMAddIns);
    EXPECT_EQ(Get(addIns, AddInsCount).Long(), 1);
    auto entry = Obj(addIns, AddInsItem, {Var(u"quarnet.testaddin")});
    EXPECT_EQ(Get(entry, AddInObject).Object(), static_cast<IDispatch*>(&factory.addIn));
    EXPECT_EQ(Get(entry, AddInConnect).Long(), -1);

    factory.addIn.calls.clear();
    Get(app, AppQuit);
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnBeginShutdown", "OnDisconnection 0"}));

    // The user's unload is mode 1.
    auto again = App();
    factory.addIn.calls.clear();
    Put(Obj(Obj(again, AppCOMAddIns), AddInsItem, {Var(1)}), AddInConnect, Var(0));
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnDisconnection 1"}));
    Get(again, AppQuit);
    EXPECT_EQ(factory.addIn.calls.size(), 1u); // no second disconnection
    CoRevokeClassObject(cookie);
    CoUninitialize();
}
} // namespace
} // namespace quarnet::word::test

namespace quarnet::word::test
{
namespace
{
class ClickSink : public IDispatch
{
public:
    int clicks = 0;
    IDispatch* control = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_CommandBarButtonEvents)
        {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Click(Ctrl, CancelDefault)
        if (id == 1 && params->cArgs == 2 && params->rgvarg[1].vt == VT_DISPATCH &&
            params->rgvarg[0].vt == (VT_BOOL | VT_BYREF))
        {
            ++clicks;
            control = params->rgvarg[1].pdispVal;
        }
        return S_OK;
    }
};

TEST(WordCommandBars, BarsMadeInOneRunAreFoundInTheNext)
{
    quarnet::test::ScopedQuarnetRoot root;
    Get(App(), AppQuit); // a run of the application under this root
    auto bars = Obj(App(), AppCommandBars);
    auto bar = Obj(bars, CommandBarsAdd, {Var(u"Quarnet Report"), Var(1), Var(0), Var(0)});
    Put(bar, CommandBarVisible, Var(-1));
    auto controls = Obj(bar, CommandBarControls);
    auto button = Obj(controls, CommandBarControlsAdd, {Var(1)});
    Put(button, ControlCaption, Var(u"Insert section"));
    Put(button, ControlTag, Var(u"section:insert"));
    Put(button, ControlStyle, Var(3));
    auto popup = Obj(controls, CommandBarControlsAdd, {Var(10)});
    Put(popup, ControlCaption, Var(u"Fields"));
    Put(Obj(Obj(popup, ControlControls), CommandBarControlsAdd, {Var(1)}), ControlCaption, Var(u"Field table"));
    // Temporary bars and controls are not kept.
    Obj(bars, CommandBarsAdd, {Var(u"Scratch"), Var(1), Var(0), Var(-1)});
    Obj(controls, CommandBarControlsAdd, {Var(1), Var(1), Var::Missing(), Var::Missing(), Var(-1)});

    // A click reaches the sinks of the button, whichever object of it they connected to.
    ClickSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(button, &sink, IID_CommandBarButtonEvents, &cookie), S_OK);
    Get(Obj(controls, CommandBarControlsItem, {1}), ControlExecute);
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_EQ(sink.control, button.p);
    AtlUnadvise(button, IID_CommandBarButtonEvents, cookie);

    Get(App(), AppQuit);
    auto next = Obj(App(), AppCommandBars);
    EXPECT_EQ(Get(next, CommandBarsCount).Long(), 1);
    auto found = Obj(next, CommandBarsItem, {Var(u"quarnet report")});
    EXPECT_EQ(Get(found, CommandBarVisible).Long(), -1);
    auto foundControls = Obj(found, CommandBarControls);
    ASSERT_EQ(Get(foundControls, CommandBarControlsCount).Long(), 2);
    auto foundButton = Obj(foundControls, CommandBarControlsItem, {1});
    EXPECT_EQ(Get(foundButton, ControlCaption).Utf8(), "Insert section");
    EXPECT_EQ(Get(foundButton, ControlTag).Utf8(), "section:insert");
    EXPECT_EQ(Get(foundButton, ControlStyle).Long(), 3);
    auto foundPopup = Obj(foundControls, CommandBarControlsItem, {Var(u"Fields")});
    EXPECT_EQ(Get(foundPopup, ControlType).Long(), 10);
    EXPECT_EQ(Get(Obj(Obj(foundPopup, ControlControls), CommandBarControlsItem, {1}), ControlCaption).Utf8(),
              "Field table");
    EXPECT_EQ(Invoke(next, CommandBarsItem, DISPATCH_METHOD, {Var(u"Scratch")}).hr, DISP_E_EXCEPTION);

    // A deleted bar is gone in the next run; a damaged store starts the bars empty.
    Get(found, CommandBarDelete);
    Get(App(), AppQuit);
    EXPECT_EQ(Get(Obj(App(), AppCommandBars), CommandBarsCount).Long(), 0);
    Get(App(), AppQuit);
    std::ofstream(root.Path() + "/WordProcessor/CommandBars.xml") << "<CommandBars><Bar name=\"x\"";
    EXPECT_EQ(Get(Obj(App(), AppCommandBars), CommandBarsCount).Long(), 0);
    Get(App(), AppQuit);
}
} // namespace
} // namespace quarnet::word::test

namespace quarnet::word::test
{
namespace
{
// {6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E11}
const CLSID CLSID_RibbonAddIn = {0x6d1c0e2a, 0x7b33, 0x4f0e, {0x9e, 0x51, 0x2a, 0x6b, 0x1c, 0x4d, 0x7e, 0x11}};

// An add-in with a ribbon tab: its callbacks are reached by name, LoadImage (1) and Clicked (2).
class RibbonAddIn : public IDTExtensibility2, public IRibbonExtensibility
{
public:
    std::vector<std::string> loaded, clicked;
    std::string customUi;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDTExtensibility2)
            *ppv = static_cast<IDTExtensibility2*>(this);
        else if (riid == IID_IRibbonExtensibility)
            *ppv = static_cast<IRibbonExtensibility*>(this);
        else
            *ppv = nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        const std::string name = com::Utf16ToUtf8(names[0]);
        *ids = name == "LoadImage" ? 1 : name == "Clicked" ? 2 : DISPID_UNKNOWN;
        return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id == 1 && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
        {
            loaded.push_back(com::Utf16ToUtf8(params->rgvarg[0].bstrVal));
            result->vt = VT_DISPATCH;
            result->pdispVal = static_cast<IDTExtensibility2*>(this); // stands for a picture
            return S_OK;
        }
        if (id == 2 && params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH)
        {
            clicked.push_back(Get(params->rgvarg[0].pdispVal, ribbon::ControlTag).Utf8());
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    STDMETHODIMP OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP GetCustomUI(BSTR, BSTR* xml) override
    {
        *xml = com::BstrFromString(customUi);
        return S_OK;
    }
};

class RibbonAddInFactory : public IClassFactory
{
public:
    RibbonAddIn addIn;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return addIn.QueryInterface(riid, ppv); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST(WordRibbon, HostReadsTheTabLoadsItsPicturesAndCallsActionsByNameWithTheControl)
{
    quarnet::test::ScopedQuarnetRoot root;
    CoInitialize(nullptr);
    RibbonAddInFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_RibbonAddIn, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    HKEY key = nullptr;
    RegCreateKey(HKEY_CLASSES_ROOT, "Quarnet.RibbonAddIn\\CLSID", &key);
    const char* clsid = "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E11}";
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                  static_cast<DWORD>(std::strlen(clsid) + 1));
    RegCloseKey(key);
    SetAddInEntry("Quarnet.RibbonAddIn", 3);

    struct Case
    {
        const char* name;
        std::string customUi;
        size_t controls;
    } cases[] = {
        {"tab",
         "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"LoadImage\">"
         "<ribbon><tabs><tab id=\"ReportTab\" label=\"Report\"><group id=\"SectionGroup\" label=\"Sections\">"
         "<button id=\"InsertSectionBreakButton\" label=\"New\" image=\"section_insert_break.png\" "
         "tag=\"InsertSectionBreak\" onAction=\"Clicked\"/>"
         "<button id=\"DeleteSectionButton\" label=\"Delete\" image=\"section_delete.png\" tag=\"Delete\" "
         "onAction=\"Clicked\"/></group></tab></tabs></ribbon></customUI>",
         2},
        {"not XML", "<customUI", 0},
        {"other namespace", "<customUI xmlns=\"urn:other\"><button id=\"x\" onAction=\"Clicked\"/></customUI>", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        factory.addIn.customUi = c.customUi;
        Get(App(), AppQuit);
        factory.addIn.loaded.clear();
        factory.addIn.clicked.clear();
        App(); // starts again, with the add-in's ribbon
        const auto controls = RibbonControls();
        ASSERT_EQ(controls.size(), c.controls);
        if (c.controls == 0)
            continue;
        EXPECT_EQ(factory.addIn.loaded, (std::vector<std::string>{"section_insert_break.png", "section_delete.png"}));
        EXPECT_TRUE(controls[0].imageLoaded);
        EXPECT_EQ(ExecuteRibbonControl(u"DeleteSectionButton"), S_OK);
        EXPECT_EQ(factory.addIn.clicked, (std::vector<std::string>{"Delete"}));
        EXPECT_EQ(ExecuteRibbonControl(u"NoSuchButton"), E_INVALIDARG);
    }
    Get(App(), AppQuit);
    CoRevokeClassObject(cookie);
    CoUninitialize();
}
} // namespace
} // namespace quarnet::word::test
