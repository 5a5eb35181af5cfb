// The application's events, macros and add-ins.

#include "TestControl.h"
#include "WordTestHelpers.h"

#include "afx/Messages.h"
#include "com/ConnectionPoint.h"
#include "gdi/OlePicture.h"
#include "gdi/Picture.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "word/CommandBars.h"
#include "word/Office.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace quarnet::word::test
{
namespace
{
using namespace dispid;

// Gives the running application, or a new one when the last has quit; the tests rely on this to
// restart it by calling App() after AppQuit. A failure is recorded as a test failure and a null
// pointer is returned.
CComPtr<IDispatch> App()
{
    IDispatch* app = nullptr;
    EXPECT_EQ(GetApplication(&app), S_OK);
    CComPtr<IDispatch> result(app);
    // GetApplication handed over one reference and the smart pointer took its own, so the first is
    // given back.
    if (app)
        app->Release();
    return result;
}

// An ApplicationEvents4 sink that records the events it gets and may cancel a close.
class EventSink : public IDispatch
{
public:
    // Ids in order of arrival. Tests compare the whole list, so they clear it before the step they
    // look at.
    std::vector<DISPID> events;
    bool cancelClose = false;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // The event interface is answered with the plain IDispatch pointer, because events arrive
        // through Invoke.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ApplicationEvents4)
        {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the sink lives on the test's stack and is never deleted by a
    // release. It must therefore be disconnected before it goes out of scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        events.push_back(id);
        // Arguments arrive in reverse order, so the document, the first parameter, is rgvarg[1].
        // The expectations check the types before the flag is written through its pointer.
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

// Follows one document through opening, a refused close and an accepted close. Id 3 is the
// document change and 6 the question before closing. The events are compared as whole lists, so an
// extra or missing one fails the test as well as a wrong order.
TEST(WordApplication, ClosingRaisesBeforeCloseThenDocumentChangeAndEndsTheDocument)
{
    auto app = App();
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(app, &sink, IID_ApplicationEvents4, &cookie), S_OK);
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    // Adding the document makes it the active one, which raises a single change event.
    EXPECT_EQ(sink.events, (std::vector<DISPID>{3}));

    // A sink that cancels keeps the document open.
    sink.events.clear();
    sink.cancelClose = true;
    // A refused close reaches the caller as an exception, not as a quiet success.
    EXPECT_EQ(Invoke(doc, DocClose, DISPATCH_METHOD, {Var(0)}).hr, DISP_E_EXCEPTION);
    // A true VARIANT_BOOL reads as -1. The same question is asked after the real close, where the
    // answer must be 0 although the test still holds a reference to the document.
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), -1);

    sink.events.clear();
    sink.cancelClose = false;
    Get(doc, DocClose, {Var(0)});
    // The question comes while the document is still there, the change after it has gone.
    EXPECT_EQ(sink.events, (std::vector<DISPID>{6, 3}));
    EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    // Disconnected while the sink still exists, since its reference count does not keep it alive.
    EXPECT_EQ(AtlUnadvise(app, IID_ApplicationEvents4, cookie), S_OK);
}

// Close(-2) asks about unsaved changes: No discards, Cancel keeps the document open, and with
// alerts off (or nothing unsaved) nobody is asked; Close(0) never asks.
TEST(WordApplication, ClosingAsksAboutUnsavedChangesUnlessToldNotTo)
{
    auto app = App();
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    Put(Obj(doc, DocContent), RangeText, Var(u"changed"));
    // Marks the document as unsaved explicitly, so that the question below does not depend on how
    // the text edit sets the flag.
    Put(doc, DocSaved, Var(0));
    {
        quarnet::test::ModalScript script;
        // The scripted answer is Cancel, which must surface as an exception like a close cancelled
        // by an event sink. The document stays open and serves for the second question.
        script.MessageBox(IDCANCEL);
        EXPECT_EQ(Invoke(doc, DocClose, DISPATCH_METHOD, {Var(-2)}).hr, DISP_E_EXCEPTION);
        EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), -1);
    }
    {
        quarnet::test::ModalScript script;
        // No lets the same call succeed and the unsaved text is discarded.
        script.MessageBox(IDNO);
        Get(doc, DocClose, {Var(-2)});
        EXPECT_EQ(Get(app, AppIsObjectValid, {Var(doc.p)}).Long(), 0);
    }
    quarnet::test::ModalScript none; // any question fails the test
    // Each row removes one reason to ask: the first keeps alerts on but closes with 0, the second
    // closes with -2 but has alerts off.
    struct Case
    {
        long alerts, saveChanges;
    };
    for (const Case c : {Case{-1, 0}, Case{0, -2}})
    {
        auto quiet = Obj(Obj(app, AppDocuments), DocsAdd);
        // With nothing unsaved no question would be due anyway, and the case would prove nothing.
        Put(quiet, DocSaved, Var(0));
        Put(app, AppDisplayAlerts, Var(c.alerts));
        Get(quiet, DocClose, {Var(c.saveChanges)});
        EXPECT_EQ(Get(app, AppIsObjectValid, {Var(quiet.p)}).Long(), 0) << c.alerts;
    }
    // The application is shared by the process, so alerts are switched on again for the tests that
    // follow.
    Put(app, AppDisplayAlerts, Var(-1));
}

// Registers a function as a macro, runs it through the application, removes it and checks that the
// name is then refused. What can be run is what this process registered; a name such as AutoOpen
// gets the same refusal as an unknown one.
TEST(WordApplication, RunCallsOnlyMacrosOfThisProcess)
{
    auto app = App();
    auto doc = Obj(Obj(app, AppDocuments), DocsAdd);
    IDispatch* seen = nullptr;
    // The function refers to a local variable of the test, so it has to be removed again before
    // the test returns.
    RegisterMacro(u"Report.Fill",
                  [&](const std::vector<VARIANT>& arguments, VARIANT* result)
                  {
                      // Anything but a single object leaves null here, which the comparison with
                      // the document then catches.
                      seen = arguments.size() == 1 && arguments[0].vt == VT_DISPATCH ? arguments[0].pdispVal : nullptr;
                      // The result pointer may be null when the caller wants no value.
                      if (result)
                      {
                          result->vt = VT_I4;
                          result->lVal = 42;
                      }
                      return S_OK;
                  });
    // Registered as "Report.Fill" and called in lower case: names match without regard to case.
    // The name itself is not passed on, so the macro sees one argument, the document.
    EXPECT_EQ(Get(app, AppRun, {Var(u"report.fill"), Var(doc.p)}).Long(), 42);
    EXPECT_EQ(seen, doc.p);
    // A null function takes the name out of the registered macros.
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

// An add-in that notes the lifecycle calls it receives, with their modes, so that tests can
// compare their order. It has no members of its own to invoke; the application reaches it through
// the extensibility interface.
class TestAddIn : public IDTExtensibility2
{
public:
    // Grows across restarts of the application, because the factory hands out the same object
    // again. Tests clear it between steps.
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
    // Constant counts, because the object is a member of its factory and goes when the factory
    // does.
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
        // The mode shows how the connection came about: the tests expect 1 for loading at start
        // and 0 for connecting later by hand.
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
    // Not recorded, so an update does not disturb the lists that tests compare.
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

// A class object that owns a single add-in and gives it out for each creation. The test can thus
// look directly into the object the application talks to.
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
    // The outer object for aggregation is ignored, and the interface asked for is left to the
    // add-in to accept or refuse.
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return addIn.QueryInterface(riid, ppv); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Writes the value that decides whether the word processor loads the add-in at start: 3 loads it,
// 2 does not. An existing entry is opened and its value overwritten, so the call can be repeated
// for the same ProgID.
void SetAddInEntry(const char* progId, DWORD behavior)
{
    HKEY key = nullptr;
    RegCreateKey(HKEY_CURRENT_USER, (std::string("Software\\Microsoft\\Office\\Word\\Addins\\") + progId).c_str(),
                 &key);
    RegSetValueEx(key, "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&behavior), sizeof behavior);
    RegCloseKey(key);
}

// A fresh root and COM with the test add-in's class object registered, for a test's duration.
struct TestAddInClass
{
    // The members declared below already exist when this body runs, so the root is in place and
    // the factory can be registered.
    TestAddInClass()
    {
        CoInitialize(nullptr);
        EXPECT_EQ(CoRegisterClassObject(CLSID_TestAddIn, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
    }
    ~TestAddInClass()
    {
        // This body runs before the members are destroyed, so the registration ends while the
        // factory still exists. The root, declared first, goes last.
        CoRevokeClassObject(cookie);
        CoUninitialize();
    }
    quarnet::test::ScopedQuarnetRoot root;
    TestAddInFactory factory;
    DWORD cookie = 0;
};

// The test add-in's class under its ProgID, and its entry among the word processor's add-ins.
void InstallTestAddIn()
{
    HKEY key = nullptr;
    // COM finds the class of a ProgID through this key, whose default value is the class id as
    // text.
    RegCreateKey(HKEY_CLASSES_ROOT, "Quarnet.TestAddIn\\CLSID", &key);
    const char* clsid = "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E10}";
    // The size of a registry string counts its terminating null, hence the one added below.
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                  static_cast<DWORD>(std::strlen(clsid) + 1));
    RegCloseKey(key);
    SetAddInEntry("Quarnet.TestAddIn", 3);
}

// Covers an add-in's life when it is loaded at start: connection, the finished start, then
// shutdown or unloading by the user. Two further entries, one not meant for loading and one
// without a class, must not get in the way. The entries are written before the application
// restarts because it reads them at its start.
TEST(WordApplication, AddInsOfLoadBehaviorThreeAreConnectedAtStartAndToldOfTheShutdown)
{
    TestAddInClass added;
    TestAddInFactory& factory = added.factory;
    InstallTestAddIn();
    SetAddInEntry("Quarnet.Unloaded", 2); // not loaded at start
    SetAddInEntry("Quarnet.Missing", 3);  // no such class: skipped

    // App() gives an application even when none is running, so this ends whichever one an earlier
    // test left.
    Get(App(), AppQuit); // the application starts again, reading the add-in entries
    auto app = App();
    // Mode 1 stands for a connection at start, and the finished start is reported after it.
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnConnection 1 with application", "OnStartupComplete"}));
    auto addIns = Obj(app, AppCOMAddIns);
    // Of the three entries just this one is listed; neither the unloaded nor the missing one
    // counts.
    EXPECT_EQ(Get(addIns, AddInsCount).Long(), 1);
    // The ProgID is found without regard to case.
    auto entry = Obj(addIns, AddInsItem, {Var(u"quarnet.testaddin")});
    // The object the add-in set on its own entry during OnConnection. Both sides are IDispatch
    // pointers of the same base, so comparing addresses is meaningful.
    EXPECT_EQ(Get(entry, AddInObject).Object(), static_cast<IDispatch*>(&factory.addIn));
    EXPECT_EQ(Get(entry, AddInConnect).Long(), -1);

    factory.addIn.calls.clear();
    Get(app, AppQuit);
    // The shutdown is announced before the add-in is disconnected, and mode 0 says that the host
    // is ending.
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnBeginShutdown", "OnDisconnection 0"}));

    // The user's unload is mode 1.
    auto again = App();
    // Drops the calls of this latest start, so that the lists below hold just the unloading.
    factory.addIn.calls.clear();
    // Entries can also be fetched by number, counted from 1.
    Put(Obj(Obj(again, AppCOMAddIns), AddInsItem, {Var(1)}), AddInConnect, Var(0));
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnDisconnection 1"}));
    Get(again, AppQuit);
    // An add-in the user has unloaded is no longer connected, so quitting tells it neither of the
    // shutdown nor of a disconnection.
    EXPECT_EQ(factory.addIn.calls.size(), 1u); // no second disconnection
}

// Starts without add-in entries and installs two while the application runs. Update only lists
// them; setting Connect loads one, and fails with an explanation for the one without a class. At
// the end an entry that is still held after its application has quit must refuse to connect.
TEST(WordApplication, AnAddInInstalledWhileItRunsJoinsThroughUpdateAndLoadsOnConnect)
{
    TestAddInClass added;
    TestAddInFactory& factory = added.factory;
    // Ends an application that may have been started with other entries, so that the next one
    // finds none.
    Get(App(), AppQuit);
    auto app = App();
    auto addIns = Obj(app, AppCOMAddIns);
    EXPECT_EQ(Get(addIns, AddInsCount).Long(), 0);
    // Before Update the name is unknown, and asking for it is an error, not a null object.
    EXPECT_EQ(Invoke(addIns, AddInsItem, DISPATCH_METHOD, {Var(u"Quarnet.TestAddIn")}).hr, DISP_E_EXCEPTION);

    // Installed now: listed after Update, not loaded until asked.
    InstallTestAddIn();
    SetAddInEntry("Quarnet.Missing", 3);
    Get(addIns, AddInsUpdate);
    Get(addIns, AddInsUpdate); // again: each add-in once
    // Update lists the entry without a class too; its absence matters only when connecting.
    EXPECT_EQ(Get(addIns, AddInsCount).Long(), 2);
    auto entry = Obj(addIns, AddInsItem, {Var(u"quarnet.testaddin")});
    EXPECT_EQ(Get(entry, AddInConnect).Long(), 0);
    EXPECT_TRUE(factory.addIn.calls.empty());
    // Connecting by hand is mode 0. OnStartupComplete does not follow, since the start is long
    // over.
    Put(entry, AddInConnect, Var(true));
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnConnection 0 with application"}));
    EXPECT_EQ(Get(entry, AddInConnect).Long(), -1);
    EXPECT_EQ(Get(entry, AddInObject).Object(), static_cast<IDispatch*>(&factory.addIn));

    // One whose class is not there says which member failed.
    const Result missing =
        Invoke(Obj(addIns, AddInsItem, {Var(u"Quarnet.Missing")}), AddInConnect, DISPATCH_PROPERTYPUT, {Var(true)});
    EXPECT_EQ(missing.hr, DISP_E_EXCEPTION);
    // The message names both the add-in and the member, which is what a macro's author gets to
    // see.
    EXPECT_NE(missing.error.find("Quarnet.Missing"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("COMAddIn.Connect"), std::string::npos) << missing.error;

    factory.addIn.calls.clear();
    Get(app, AppQuit);
    // How it was connected makes no difference at the end: an add-in loaded by hand gets the same
    // two calls as one loaded at start.
    EXPECT_EQ(factory.addIn.calls, (std::vector<std::string>{"OnBeginShutdown", "OnDisconnection 0"}));
    // The entry outlives its application: connecting it again is refused with a reason.
    const Result ended = Invoke(entry, AddInConnect, DISPATCH_PROPERTYPUT, {Var(true)});
    EXPECT_EQ(ended.hr, DISP_E_EXCEPTION);
    EXPECT_NE(ended.error.find("has ended"), std::string::npos) << ended.error;
}
} // namespace
} // namespace quarnet::word::test

namespace quarnet::word::test
{
namespace
{
// Counts the clicks of a command bar button and remembers which control they came from. Calls of
// another shape are accepted but not counted, so a wrongly built event shows as a missing click.
class ClickSink : public IDispatch
{
public:
    int clicks = 0;
    // Kept without a reference of its own, so it may be compared with a button still held but not
    // used after that button has gone.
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
    // The sink lives on the test's stack, so its count is constant and the connection must end
    // first.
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

// Builds a bar with a button and a popup, adds temporary ones beside them, and restarts the
// application to see what was kept. A click is tried in the first run. Afterwards the bar is
// deleted, and last the store is damaged; both must lead to an empty list and not to an error.
TEST(WordCommandBars, BarsMadeInOneRunAreFoundInTheNext)
{
    quarnet::test::ScopedQuarnetRoot root;
    // The root has to exist first; an application left from before would still belong to another
    // one.
    Get(App(), AppQuit); // a run of the application under this root
    auto bars = Obj(App(), AppCommandBars);
    // The last argument is the temporary flag. It is 0 here, so the bar is kept, and -1 for the
    // scratch bar below.
    auto bar = Obj(bars, CommandBarsAdd, {Var(u"Quarnet Report"), Var(1), Var(0), Var(0)});
    Put(bar, CommandBarVisible, Var(-1));
    auto controls = Obj(bar, CommandBarControls);
    auto button = Obj(controls, CommandBarControlsAdd, {Var(1)});
    Put(button, ControlCaption, Var(u"Insert section"));
    Put(button, ControlTag, Var(u"section:insert"));
    Put(button, ControlStyle, Var(3));
    // Type 10 is a popup, which has a list of controls of its own; type 1 is a plain button.
    auto popup = Obj(controls, CommandBarControlsAdd, {Var(10)});
    Put(popup, ControlCaption, Var(u"Fields"));
    // A control inside the popup, to show that the store keeps nested levels as well.
    Put(Obj(Obj(popup, ControlControls), CommandBarControlsAdd, {Var(1)}), ControlCaption, Var(u"Field table"));
    // Temporary bars and controls are not kept.
    Obj(bars, CommandBarsAdd, {Var(u"Scratch"), Var(1), Var(0), Var(-1)});
    // The missing arguments hold the places of optional ones, so that -1 lands in the fifth, the
    // temporary flag.
    Obj(controls, CommandBarControlsAdd, {Var(1), Var(1), Var::Missing(), Var::Missing(), Var(-1)});

    // A click reaches the sinks of the button, whichever object of it they connected to.
    ClickSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(button, &sink, IID_CommandBarButtonEvents, &cookie), S_OK);
    // Fetches the button again from its collection instead of using the object the sink is
    // connected to.
    Get(Obj(controls, CommandBarControlsItem, {1}), ControlExecute);
    EXPECT_EQ(sink.clicks, 1);
    // The control passed with the event is the very object the sink was connected to.
    EXPECT_EQ(sink.control, button.p);
    AtlUnadvise(button, IID_CommandBarButtonEvents, cookie);

    Get(App(), AppQuit);
    auto next = Obj(App(), AppCommandBars);
    // One bar, since the scratch bar was temporary.
    EXPECT_EQ(Get(next, CommandBarsCount).Long(), 1);
    auto found = Obj(next, CommandBarsItem, {Var(u"quarnet report")});
    EXPECT_EQ(Get(found, CommandBarVisible).Long(), -1);
    auto foundControls = Obj(found, CommandBarControls);
    // Two of the three controls: the button and the popup, in the order they were added.
    ASSERT_EQ(Get(foundControls, CommandBarControlsCount).Long(), 2);
    auto foundButton = Obj(foundControls, CommandBarControlsItem, {1});
    EXPECT_EQ(Get(foundButton, ControlCaption).Utf8(), "Insert section");
    EXPECT_EQ(Get(foundButton, ControlTag).Utf8(), "section:insert");
    EXPECT_EQ(Get(foundButton, ControlStyle).Long(), 3);
    // Besides its number, a control can be found by its caption.
    auto foundPopup = Obj(foundControls, CommandBarControlsItem, {Var(u"Fields")});
    EXPECT_EQ(Get(foundPopup, ControlType).Long(), 10);
    EXPECT_EQ(Get(Obj(Obj(foundPopup, ControlControls), CommandBarControlsItem, {1}), ControlCaption).Utf8(),
              "Field table");
    EXPECT_EQ(Invoke(next, CommandBarsItem, DISPATCH_METHOD, {Var(u"Scratch")}).hr, DISP_E_EXCEPTION);

    // A deleted bar is gone in the next run; a damaged store starts the bars empty.
    Get(found, CommandBarDelete);
    // The deletion has to survive a restart; checking in the same run would not show that it was
    // stored.
    Get(App(), AppQuit);
    EXPECT_EQ(Get(Obj(App(), AppCommandBars), CommandBarsCount).Long(), 0);
    Get(App(), AppQuit);
    // Written between two runs, so that the next start reads it. The temporary stream closes at
    // the end of the statement, which puts the text on disk before the application starts. The XML
    // breaks off inside a tag and cannot be parsed.
    std::ofstream(root.Path() + "/WordProcessor/CommandBars.xml") << "<CommandBars><Bar name=\"x\"";
    EXPECT_EQ(Get(Obj(App(), AppCommandBars), CommandBarsCount).Long(), 0);
    // Leaves no application of this root running for the next test.
    Get(App(), AppQuit);
}
// How many pixels of the drawn bar have the colour.
int CountColour(const std::vector<uint8_t>& png, COLORREF colour)
{
    gdi::Picture picture;
    // A drawing that cannot be read, or has another pixel format, gives -1, which no expected
    // count equals.
    if (!gdi::DecodePicture(png.data(), png.size(), picture) || picture.format != gdi::PictureFormat::Bgr24)
        return -1;
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* p =
                &picture
                     .pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) + static_cast<size_t>(x) * 3];
            // The bytes are stored blue, green, red, so they are taken in reverse. A match adds 1.
            count += RGB(p[2], p[1], p[0]) == colour;
        }
    return count;
}

// Gives a button a face and a mask, draws the bar and counts coloured pixels, in the first run and
// after a restart. Then a store written by hand mixes one good picture with several damaged ones,
// and the good one must still be drawn.
TEST(WordCommandBars, ButtonPicturesWithTheirMasksAreKeptAndDamagedOnesAreDropped)
{
    quarnet::test::ScopedQuarnetRoot root;
    Get(App(), AppQuit);
    auto bars = Obj(App(), AppCommandBars);
    auto bar = Obj(bars, CommandBarsAdd, {Var(u"Pictures"), Var(3)});
    Put(bar, CommandBarVisible, Var(-1));
    auto button = Obj(Obj(bar, CommandBarControls), CommandBarControlsAdd, {Var(1)});
    Put(button, ControlStyle, Var(1));
    // A 2 x 2 red face whose mask makes one pixel transparent.
    auto picture = [](uint32_t first, uint32_t others)
    {
        // The first value is the top left pixel, the other three share the second value. Each is
        // 0xAARRGGBB.
        const uint32_t pixels[] = {first, others, others, others};
        PICTDESC desc{};
        desc.cbSizeofstruct = sizeof desc;
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = CreateBitmap(2, 2, 1, 32, pixels);
        CComPtr<IDispatch> result;
        // TRUE hands the bitmap over to the picture, which deletes it with itself; the test must
        // not.
        EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&result)), S_OK);
        return result;
    };
    Put(button, ControlPicture, Var(picture(0xFFFF0000u, 0xFFFF0000u).p));
    // The mask is white in the first pixel and black in the other three. White is transparent, so
    // 4 - 1 = 3 red pixels are left to count.
    Put(button, ControlMask, Var(picture(0xFFFFFFFFu, 0xFF000000u).p));
    std::vector<uint8_t> png;
    // The bar is looked up without regard to case.
    ASSERT_TRUE(DrawCommandBar(u"pictures", png));
    EXPECT_EQ(CountColour(png, RGB(255, 0, 0)), 3);
    EXPECT_EQ(Invoke(button, ControlPicture, DISPATCH_PROPERTYPUT, {Var(7)}).hr, DISP_E_EXCEPTION) << "no picture";

    // Kept for the next run; a store edited by hand loses only its damaged pictures.
    Get(App(), AppQuit);
    ASSERT_TRUE(std::filesystem::exists(root.Path() + "/WordProcessor/CommandBars.xml"));
    // Starting the application is enough to load the store; drawing finds the bar by name and
    // needs no object from here.
    App();
    ASSERT_TRUE(DrawCommandBar(u"Pictures", png));
    EXPECT_EQ(CountColour(png, RGB(255, 0, 0)), 3);
    Get(App(), AppQuit);
    // Five buttons, of which the first is well formed: two pixels of eight hex digits, one red and
    // one green. The others have too few pixels for their size, a size far beyond their data,
    // digits that are not hex, and negative sides. The file is written after the application quit,
    // so that the next start reads it.
    std::ofstream(root.Path() + "/WordProcessor/CommandBars.xml")
        << "<CommandBars><Bar name=\"Hand\" position=\"3\" visible=\"true\" protection=\"0\">"
           "<Control type=\"1\" caption=\"\" style=\"1\" picture=\"2x1:ffff0000ff00ff00\"/>"
           "<Control type=\"1\" caption=\"\" style=\"1\" picture=\"2x1:ffff0000\"/>"
           "<Control type=\"1\" caption=\"\" style=\"1\" picture=\"100000x100000:ffff0000\"/>"
           "<Control type=\"1\" caption=\"\" style=\"1\" picture=\"1x1:zzff0000\"/>"
           "<Control type=\"1\" caption=\"\" style=\"1\" picture=\"-1x-1:\"/></Bar></CommandBars>";
    App();
    ASSERT_TRUE(DrawCommandBar(u"Hand", png));
    // One red and one green pixel, both from the first button. The damaged red ones would raise
    // the count if they were drawn.
    EXPECT_EQ(CountColour(png, RGB(255, 0, 0)), 1);
    EXPECT_EQ(CountColour(png, RGB(0, 255, 0)), 1);
    // The store written by hand replaced the old one, so the earlier bar is unknown now.
    EXPECT_FALSE(DrawCommandBar(u"Pictures", png));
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

// An add-in with a ribbon tab: its callbacks are reached by name, LoadImage (1), Clicked (2),
// GetEnabled (3), GetLabel (4) and GetVisible (5). Its pictures are bitmaps of one colour each.
class RibbonAddIn : public IDTExtensibility2, public IRibbonExtensibility
{
public:
    // Names of the requested pictures and tags of the clicked controls, in order of arrival.
    std::vector<std::string> loaded, clicked;
    // The ribbon description handed to the host. Tests set it before restarting the application,
    // which asks for it then.
    std::string customUi;
    std::map<std::string, COLORREF> colours;   // of the pictures by name (grey for others)
    std::set<std::string> disabled, hidden;    // control ids
    std::map<std::string, std::string> labels; // answered by GetLabel

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Two interfaces are inherited, each with its own base pointer, so the cast must fit the
        // interface asked for. IUnknown and IDispatch go through the extensibility interface; the
        // other path would give a different address.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IDTExtensibility2)
            *ppv = static_cast<IDTExtensibility2*>(this);
        else if (riid == IID_IRibbonExtensibility)
            *ppv = static_cast<IRibbonExtensibility*>(this);
        else
            *ppv = nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Constant counts here as well: the object belongs to its factory.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        // Only the first name is looked up; argument names are not supported.
        const std::string name = com::Utf16ToUtf8(names[0]);
        const char* known[] = {"LoadImage", "Clicked", "GetEnabled", "GetLabel", "GetVisible"};
        *ids = DISPID_UNKNOWN;
        // The id is the place in the list plus one, so "GetEnabled" at index 2 becomes 3, the
        // number Invoke switches on.
        for (DISPID i = 0; i < 5; ++i)
            if (name == known[i])
                *ids = i + 1;
        return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The picture callback gets the image name from the description and answers with a picture
        // object.
        if (id == 1 && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
        {
            const std::string name = com::Utf16ToUtf8(params->rgvarg[0].bstrVal);
            loaded.push_back(name);
            // Asks with count first, because indexing the map would add an entry for an unknown
            // name.
            const COLORREF colour = colours.count(name) ? colours[name] : RGB(128, 128, 128);
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            HBRUSH brush = CreateSolidBrush(colour);
            const RECT all{0, 0, 16, 16};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            // The bitmap is taken out of the device context before the picture object takes it
            // over.
            SelectObject(dc, old);
            DeleteDC(dc);
            PICTDESC desc{};
            desc.cbSizeofstruct = sizeof desc;
            desc.picType = PICTYPE_BITMAP;
            desc.bmp.hbitmap = bitmap;
            result->vt = VT_DISPATCH;
            // With TRUE the picture owns the bitmap, so it is not deleted here.
            return OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&result->pdispVal));
        }
        // The remaining callbacks get the control as their one argument, and read its id or tag
        // through that object's own members.
        if (id >= 2 && id <= 5 && params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH)
        {
            IDispatch* control = params->rgvarg[0].pdispVal;
            const std::string controlId = Get(control, ribbon::ControlId).Utf8();
            switch (id)
            {
            case 2:
                clicked.push_back(Get(control, ribbon::ControlTag).Utf8());
                return S_OK;
            case 3:
            // Enabled and visible share their answer: a control is named in the set when the
            // answer shall be false, so an empty set means that all are enabled or shown.
            case 5:
                result->vt = VT_BOOL;
                result->boolVal = (id == 3 ? disabled : hidden).count(controlId) ? VARIANT_FALSE : VARIANT_TRUE;
                return S_OK;
            case 4:
                if (!labels.count(controlId))
                    return E_FAIL; // the description's label stands
                result->vt = VT_BSTR;
                // A newly allocated string, which the caller frees along with the result.
                result->bstrVal = com::BstrFromString(labels[controlId]);
                return S_OK;
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    // The lifecycle calls are accepted without a record, since these tests look at the ribbon
    // callbacks alone.
    STDMETHODIMP OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP OnBeginShutdown(SAFEARRAY**) override { return S_OK; }
    // Hands out a new string on each call, made from the description as it stands at that moment.
    STDMETHODIMP GetCustomUI(BSTR, BSTR* xml) override
    {
        *xml = com::BstrFromString(customUi);
        return S_OK;
    }
};

// Gives out its one add-in at each creation, so the test can set up the description and answers
// before the host asks, and read the recorded calls afterwards.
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

// The add-in's class registered and entered to be loaded at start, for one test.
class RegisteredRibbonAddIn
{
public:
    RibbonAddInFactory factory;

    // Registers the class object, the ProgID and the entry with behaviour 3. The application is
    // not started here, because the test first has to set the description and then call Restart.
    // Tests create their root before this object, so that it is still there when the destructor
    // quits the application.
    RegisteredRibbonAddIn()
    {
        CoInitialize(nullptr);
        EXPECT_EQ(
            CoRegisterClassObject(CLSID_RibbonAddIn, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
        HKEY key = nullptr;
        RegCreateKey(HKEY_CLASSES_ROOT, "Quarnet.RibbonAddIn\\CLSID", &key);
        const char* clsid = "{6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E11}";
        RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                      static_cast<DWORD>(std::strlen(clsid) + 1));
        RegCloseKey(key);
        SetAddInEntry("Quarnet.RibbonAddIn", 3);
    }
    ~RegisteredRibbonAddIn()
    {
        // The application may still hold the add-in, so it ends before the class object is revoked
        // and the factory destroyed.
        Get(App(), AppQuit);
        CoRevokeClassObject(cookie_);
        CoUninitialize();
    }
    // Starts the application again, so that it reads the add-in's present description.
    void Restart()
    {
        Get(App(), AppQuit);
        // Cleared after the old run has ended and before the new one starts, so the lists hold
        // only what the new run causes.
        factory.addIn.loaded.clear();
        factory.addIn.clicked.clear();
        App();
    }

private:
    DWORD cookie_ = 0;
};

// Restarts the application with three descriptions. The good one gives two buttons, loads their
// pictures by name and runs an action with the button's tag. Text that is not XML, or is XML of
// another namespace, must give no controls and leave the application running.
TEST(WordRibbon, HostReadsTheTabLoadsItsPicturesAndCallsActionsByNameWithTheControl)
{
    quarnet::test::ScopedQuarnetRoot root;
    RegisteredRibbonAddIn registered;
    RibbonAddInFactory& factory = registered.factory;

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
        registered.Restart();
        const auto controls = RibbonControls();
        // Stops here on a wrong count, since controls[0] is read further down.
        ASSERT_EQ(controls.size(), c.controls);
        if (c.controls == 0)
            continue;
        // The pictures are requested as the tab is read, once each and in the order of the
        // buttons.
        EXPECT_EQ(factory.addIn.loaded, (std::vector<std::string>{"section_insert_break.png", "section_delete.png"}));
        EXPECT_TRUE(controls[0].imageLoaded);
        // Runs the action by control id. The callback reads the tag from the control it is given,
        // so "Delete" shows that the right one was passed.
        EXPECT_EQ(ExecuteRibbonControl(u"DeleteSectionButton"), S_OK);
        EXPECT_EQ(factory.addIn.clicked, (std::vector<std::string>{"Delete"}));
        EXPECT_EQ(ExecuteRibbonControl(u"NoSuchButton"), E_INVALIDARG);
    }
}

// Lays out one tab, checks places, labels and states, draws it and samples pixels, then clicks on
// points taken from the layout. The layout's coordinates are the pixels of the drawing and the
// points of a click alike, so the three must agree. The end repeats part of it with changed
// callback answers and with a tab far too wide.
TEST(WordRibbon, TabIsLaidOutOffscreenWithItsGroupsPicturesLabelsAndTheAddInsCallbacks)
{
    quarnet::test::ScopedQuarnetRoot root;
    RegisteredRibbonAddIn registered;
    RibbonAddIn& addIn = registered.factory.addIn;
    addIn.customUi =
        "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" loadImage=\"LoadImage\">"
        "<ribbon><tabs><tab id=\"ReportTab\" label=\"Report\">"
        "<group id=\"SectionGroup\" label=\"Sections\">"
        "<button id=\"BrowseButton\" size=\"large\" label=\"Browse for Images\" image=\"browse.png\" tag=\"Edit\" "
        "onAction=\"Clicked\"/>"
        "<button id=\"InsertSectionBreakButton\" label=\"New Section\" image=\"section_new.png\" "
        "tag=\"InsertSectionBreak\" onAction=\"Clicked\"/>"
        "<button id=\"DeleteSectionButton\" label=\"Delete Section\" image=\"section_delete.png\" tag=\"Delete\" "
        "onAction=\"Clicked\" getEnabled=\"GetEnabled\"/>"
        "<button id=\"DuplicateSectionButton\" label=\"Duplicate\" image=\"section_duplicate.png\" "
        "tag=\"Duplicate\" onAction=\"Clicked\" getLabel=\"GetLabel\"/>"
        "<button id=\"PreviousSectionButton\" label=\"Previous\" image=\"previous.png\" tag=\"Previous\" "
        "onAction=\"Clicked\" getVisible=\"GetVisible\"/>"
        "</group>"
        "<group id=\"PlaceholderGroup\" label=\"Pictures and Graphs\">"
        "<button id=\"InfraredPlaceholderButton\" size=\"large\" label=\"Infrared Image\" "
        "image=\"placeholder_infrared.png\" tag=\"Infrared\" onAction=\"Clicked\"/>"
        "<splitButton id=\"FieldSplitButton\" size=\"large\">"
        "<button id=\"InsertFieldButtonLarge\" label=\"Field\" image=\"field_insert.png\" tag=\"InsertField\" "
        "onAction=\"Clicked\"/><menu id=\"FieldMenu\"><button id=\"InsertFieldButton\" label=\"Insert Field\" "
        "image=\"field_insert_small.png\" tag=\"InsertField\" onAction=\"Clicked\"/></menu></splitButton>"
        "<dialogBoxLauncher><button id=\"SelectPlaceholderLauncherButton\" label=\"All\" tag=\"All\" "
        "onAction=\"Clicked\"/></dialogBoxLauncher>"
        "</group>"
        "<group id=\"HiddenGroup\" label=\"Hidden\" visible=\"false\"><button id=\"Hidden\" label=\"x\" "
        "onAction=\"Clicked\"/></group>"
        "</tab></tabs></ribbon></customUI>";
    // Three distinct colours let a single pixel tell which picture was drawn at a place; other
    // pictures are grey.
    addIn.colours = {{"browse.png", RGB(220, 0, 0)},
                     {"section_delete.png", RGB(0, 0, 255)},
                     {"placeholder_infrared.png", RGB(0, 160, 0)}};
    // The callbacks work by control id: one button disabled, one hidden, and one with a label that
    // replaces that of the description.
    addIn.disabled = {"DeleteSectionButton"};
    addIn.hidden = {"PreviousSectionButton"};
    addIn.labels = {{"DuplicateSectionButton", "Duplicate Section"}};
    registered.Restart();

    const std::vector<RibbonTabLayout> tabs = LayOutRibbon();
    ASSERT_EQ(tabs.size(), 1u);
    const RibbonTabLayout& tab = tabs.front();
    EXPECT_EQ(tab.id, u"ReportTab");
    EXPECT_EQ(tab.label, u"Report");
    ASSERT_EQ(tab.groups.size(), 2u); // the hidden group is left out
    EXPECT_EQ(tab.groups[0].label, u"Sections");
    // Groups run from left to right without touching.
    EXPECT_LT(tab.groups[0].bounds.right, tab.groups[1].bounds.left);
    std::vector<std::u16string> ids;
    for (const RibbonItemLayout& c : tab.controls)
        ids.push_back(c.id);
    // The hidden button and the split button's menu are not on the tab.
    ASSERT_EQ(ids, (std::vector<std::u16string>{u"BrowseButton", u"InsertSectionBreakButton", u"DeleteSectionButton",
                                                u"DuplicateSectionButton", u"InfraredPlaceholderButton",
                                                u"InsertFieldButtonLarge", u"SelectPlaceholderLauncherButton"}));
    // The numbers follow the list of ids just checked; that check stops the test on a mismatch, so
    // these elements exist.
    const RibbonItemLayout &browse = tab.controls[0], &newSection = tab.controls[1], &del = tab.controls[2],
                           &duplicate = tab.controls[3], &field = tab.controls[5], &launcher = tab.controls[6];
    EXPECT_TRUE(browse.large);
    EXPECT_TRUE(browse.hasPicture);
    // Normal controls stack three to a column beside the large one, each a third of its height.
    EXPECT_EQ(browse.bounds.bottom - browse.bounds.top, 3 * (newSection.bounds.bottom - newSection.bounds.top));
    // The column of normal buttons starts exactly where the large button ends.
    EXPECT_EQ(newSection.bounds.left, browse.bounds.right);
    EXPECT_EQ(del.bounds.left, newSection.bounds.left);
    EXPECT_EQ(del.bounds.top, newSection.bounds.bottom);
    // New, delete and duplicate fill the column from top to bottom. The hidden button would have
    // been the fourth and takes no place.
    EXPECT_EQ(duplicate.bounds.top, del.bounds.bottom);
    EXPECT_FALSE(del.enabled);
    EXPECT_TRUE(newSection.enabled);
    // The callback's answer wins over the "Duplicate" of the description.
    EXPECT_EQ(duplicate.label, u"Duplicate Section");
    // A split button appears as one item: its size and kind are its own, its id and label those of
    // the button inside it.
    EXPECT_EQ(field.kind, u"splitButton");
    EXPECT_TRUE(field.large);
    EXPECT_EQ(field.label, u"Field");
    // The launcher sits in the corner of its group's name, below the controls.
    EXPECT_LE(launcher.bounds.right, tab.groups[1].bounds.right);
    EXPECT_GE(launcher.bounds.top, browse.bounds.bottom);

    std::vector<uint8_t> png;
    ASSERT_TRUE(DrawRibbonTab(u"ReportTab", png));
    // Keeps the drawing as a file for people to look at; no check depends on it.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/word-ribbon-tab.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    gdi::Picture picture;
    ASSERT_TRUE(gdi::DecodePicture(png.data(), png.size(), picture));
    // Image and layout have the same size, so layout coordinates can be used as pixel positions
    // below.
    ASSERT_EQ(picture.width, tab.size.cx);
    ASSERT_EQ(picture.height, tab.size.cy);
    // Reads whatever picture currently holds, without a bounds check; callers pass points inside
    // it.
    auto rgb = [&](LONG x, LONG y)
    {
        const uint8_t* p =
            &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.stride) + static_cast<size_t>(x) * 3];
        return RGB(p[2], p[1], p[0]);
    };
    // Each picture at its control's place: the large ones 32 pixels high, the disabled one faded.
    const LONG browseCenter = (browse.bounds.left + browse.bounds.right) / 2;
    // Rows 4 and 32 below the top are both inside the picture and row 40 is outside. A 16 pixel
    // picture drawn unscaled could not cover the first two, so this shows the enlargement to 32.
    EXPECT_EQ(rgb(browseCenter, browse.bounds.top + 4), RGB(220, 0, 0));
    EXPECT_EQ(rgb(browseCenter, browse.bounds.top + 32), RGB(220, 0, 0));
    EXPECT_NE(rgb(browseCenter, browse.bounds.top + 40), RGB(220, 0, 0));
    // Blue (0, 0, 255) faded two thirds of the way to white: 0 + 255 * 2 / 3 = 170, while the full
    // channel stays 255.
    EXPECT_EQ(rgb(del.bounds.left + 10, del.bounds.top + 10), RGB(170, 170, 255));
    const RibbonItemLayout& infrared = tab.controls[4];
    EXPECT_EQ(rgb((infrared.bounds.left + infrared.bounds.right) / 2, infrared.bounds.top + 18), RGB(0, 160, 0));
    // Some text was drawn under the large button.
    bool labelled = false;
    // Searches the strip below the picture for a dark pixel. A red value under 128 can be text but
    // not the picture, whose red is 220.
    for (LONG x = browse.bounds.left; x < browse.bounds.right; ++x)
        for (LONG y = browse.bounds.top + 40; y < browse.bounds.top + 54; ++y)
            labelled = labelled || GetRValue(rgb(x, y)) < 128;
    EXPECT_TRUE(labelled);

    // Clicks land on what is laid out there; the disabled button and empty places do nothing.
    auto centre = [](const RibbonItemLayout& c) {
        return POINT{(c.bounds.left + c.bounds.right) / 2, (c.bounds.top + c.bounds.bottom) / 2};
    };
    EXPECT_EQ(ClickRibbon(u"ReportTab", centre(browse)), S_OK);
    // S_FALSE means that the request was valid but nothing was done, unlike the error for an
    // unknown tab.
    EXPECT_EQ(ClickRibbon(u"ReportTab", centre(del)), S_FALSE);
    // Being disabled also counts when the control is run by id instead of by a click.
    EXPECT_EQ(ExecuteRibbonControl(u"DeleteSectionButton"), S_FALSE);
    EXPECT_EQ(ClickRibbon(u"ReportTab", centre(launcher)), S_OK);
    // The top right corner of the tab holds no control.
    EXPECT_EQ(ClickRibbon(u"ReportTab", POINT{tab.size.cx - 1, 1}), S_FALSE);
    EXPECT_EQ(ClickRibbon(u"NoSuchTab", centre(browse)), E_INVALIDARG);
    // Two records for all these attempts, so the refused ones never reached the add-in.
    EXPECT_EQ(addIn.clicked, (std::vector<std::string>{"Edit", "All"}));

    // The callbacks are asked again at every layout.
    addIn.disabled.clear();
    // No restart is needed for the new answer, and the click below works on it too.
    EXPECT_TRUE(LayOutRibbon().front().controls[2].enabled);
    EXPECT_EQ(ClickRibbon(u"ReportTab", centre(del)), S_OK);
    EXPECT_FALSE(DrawRibbonTab(u"NoSuchTab", png));

    // A tab wider than any screen is cut at its edge, the pictures beyond it left out.
    addIn.customUi = "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" "
                     "loadImage=\"LoadImage\"><ribbon><tabs><tab id=\"WideTab\" label=\"Wide\"><group id=\"G\">"
                     "<button id=\"Wide\" size=\"large\" enabled=\"false\" image=\"browse.png\" label=\"" +
                     std::string(4000, 'W') + "\" onAction=\"Clicked\"/></group></tab></tabs></ribbon></customUI>";
    // The description is read at start, so this change, unlike a callback's answer, needs a
    // restart.
    registered.Restart();
    ASSERT_TRUE(DrawRibbonTab(u"WideTab", png));
    ASSERT_TRUE(gdi::DecodePicture(png.data(), png.size(), picture));
    // The width stops at 8192 although the label of 4000 letters asks for more.
    EXPECT_EQ(picture.width, 8192);
    // Nothing of the picture beyond the edge lands elsewhere: the body stays plain.
    int marked = 0;
    // Rows 32 to 61 lie in the tab's body, where a picture written past the end of its row would
    // show up. The helper refers to the same picture variable and so reads the new image. One
    // pixel that differs from the plain body colour fails the test.
    for (LONG y = 32; y < 62; ++y)
        for (LONG x = 0; x < picture.width; ++x)
            marked += rgb(x, y) != RGB(248, 248, 248);
    EXPECT_EQ(marked, 0);
}
} // namespace
} // namespace quarnet::word::test
