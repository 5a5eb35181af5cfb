// The report add-in as the word processor meets it: the module loaded through its four entry
// points, its registration, its start-up, its connection and the application events it hands on.
#include "skandor_addin/word/SkandorAddinApp.h"
#include "skandor_addin/word/UserInterfaceToolBar.h"
#include "skandor_addin/word/WordAppEventManager.h"

#include "afx/Messages.h"
#include "basalt/ExtentionModule.h"
#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/ProgramLogger.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ClassFactory.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/Variant.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/SkandorLogic.h"
#include "skandor_logic/tests/support/TestReportProviders.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/FileSystem.h"
#include "win/Guid.h"
#include "win/Module.h"
#include "win/Registry.h"
#include "word/Office.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// {D53415BB-25F7-4C7D-845E-E690FD39AB82}
const CLSID kWordConnectClass = {0xD53415BB, 0x25F7, 0x4C7D, {0x84, 0x5E, 0xE6, 0x90, 0xFD, 0x39, 0xAB, 0x82}};
// The CLSID and TypeLib paths here are relative to HKEY_CLASSES_ROOT. This one has to spell the
// same GUID as kWordConnectClass, because the tests create the object by the one and check its
// registration by the other.
const char kWordConnectKey[] = "CLSID\\{D53415BB-25F7-4C7D-845E-E690FD39AB82}";
const char kClipartKey[] = "CLSID\\{5F8FB53F-58A6-4DF1-8B3B-47E3F00D1631}";
const char kPlaceHolderKey[] = "CLSID\\{5C21B3E1-5F4D-4767-AB9D-BE9EAC2346CE}";
const char kTypeLibKey[] = "TypeLib\\{60C347B2-91DF-4203-89C4-6E5EBACE91EF}\\1.0";
// Relative to HKEY_CURRENT_USER, unlike the keys above. Registering the module must not create it.
const char kWordAddinKey[] = "Software\\Microsoft\\Office\\Word\\Addins\\SkandorAddin.WordConnect";
// Lies under HKEY_CLASSES_ROOT. Its CLSID subkey decides whether the older report system counts as
// registered.
const char kLegacyOptionsKey[] = "ZvkReport.Options";

// Works from the path of the running test program, so the current directory does not matter. For
// "/b/out/tests/prog" the first cut gives "/b/out/tests" and the second "/b/out", where the add-in
// module is expected.
std::string OutFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string folder(path, n);
    folder = folder.substr(0, folder.find_last_of('/')); // out/tests
    return folder.substr(0, folder.find_last_of('/'));   // out
}

// Set once by AddinEnvironment before the tests run. The entry point helpers look their functions
// up in it.
HMODULE g_module = nullptr;

class AddinEnvironment : public testing::Environment
{
public:
    // COM is initialised on this thread before the module is loaded, and as a single-threaded
    // apartment, which matches the "Apartment" model the classes are registered with. A failed
    // assertion ends the set-up at that point.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        g_module = LoadLibrary((OutFolder() + "/skandor_addin.so").c_str());
        ASSERT_NE(g_module, nullptr);
    }
};
// Registered during static initialisation, so it is in place before the tests start. The test
// framework takes ownership of the environment and deletes it, which is why there is no matching
// delete here.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new AddinEnvironment);

// Fits only the exports that take no arguments and return an HRESULT. A missing export gives
// E_UNEXPECTED, so the calling test fails on a comparison and does not jump through a null
// pointer.
HRESULT CallEntry(const char* name)
{
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(g_module, name));
    return entry ? entry() : E_UNEXPECTED;
}

// Needs its own helper because this export takes three arguments. The result and the out pointer
// are passed on untouched, so tests can check both.
HRESULT GetClassObjectOf(REFCLSID clsid, REFIID iid, void** ppv)
{
    auto entry = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(g_module, "DllGetClassObject"));
    return entry ? entry(clsid, iid, ppv) : E_UNEXPECTED;
}

// Any failure to open the key counts as absent, also one caused by missing rights.
bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// An empty name reads the key's default value. Failures come back as readable marks, "(no key)" or
// "(no value)", so a failed comparison shows which step went wrong. A value that does not fit the
// 512 bytes also ends as "(no value)".
std::string DefaultValue(HKEY root, const std::string& path, const char* name = "")
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char data[512] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

// The assertion leaves only this helper when the key cannot be created; the calling test carries
// on.
void SetText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // REG_SZ data includes its terminating zero, hence the one extra byte: "16.0" is stored with a
    // size of 5.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// Matches the scope exactly and keeps the order of logging, so tests can compare whole sequences.
// Lines from earlier work are still in the log unless the caller clears it first.
std::vector<std::string> LinesOf(const char* scope)
{
    std::vector<std::string> lines;
    for (const CProgramLogger::Line& line : CProgramLogger::GetRecentLines())
        if (line.scope == scope)
            lines.emplace_back(line.text.GetString());
    return lines;
}

// Looks for a part of the text in every recent line, whatever its scope, so it suits checks where
// the logging function does not matter.
bool Logged(const std::string& part)
{
    for (const CProgramLogger::Line& line : CProgramLogger::GetRecentLines())
        if (std::string(line.text.GetString()).find(part) != std::string::npos)
            return true;
    return false;
}

// The word processor of a version; "" makes it absent.
void SetWordVersion(const std::string& version)
{
    SetText(HKEY_CURRENT_USER, "Software\\quarnet\\WordProcessor", "Version", version);
}

// Asks with both the property and the method flag, so the same helper reads properties such as
// AppDocuments and calls methods such as DocsAdd. A failed call or a result that is not an object
// gives an empty pointer. The arguments stay the caller's, who has to clear them.
CComPtr<IDispatch> Property(IDispatch* object, DISPID id, VARIANT* args = nullptr, UINT count = 0)
{
    VARIANT result;
    VariantInit(&result);
    if (FAILED(com::InvokeByDispid(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, count, &result)) ||
        result.vt != VT_DISPATCH)
    {
        VariantClear(&result);
        return CComPtr<IDispatch>();
    }
    // The smart pointer has to take its own reference before VariantClear drops the one held by
    // the result.
    CComPtr<IDispatch> out(result.pdispVal);
    VariantClear(&result);
    return out;
}

void Quit(IDispatch* application)
{
    com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
}

// The word processor's startup folder, where the older report system kept its template.
std::string StartupFolder(IDispatch* application)
{
    CComPtr<IDispatch> options = Property(application, word::dispid::AppOptions);
    VARIANT kind;
    VariantInit(&kind);
    kind.vt = VT_I4;
    // The value 8 selects the startup folder among the default paths.
    kind.lVal = 8;
    VARIANT result;
    VariantInit(&result);
    com::InvokeByDispid(options, word::dispid::OptionsDefaultFilePath, DISPATCH_PROPERTYGET, &kind, 1, &result);
    // Anything but a text result becomes an empty string, which the caller tests for before it
    // builds a path from it.
    std::string folder = result.vt == VT_BSTR ? com::Utf16ToUtf8(result.bstrVal) : std::string();
    VariantClear(&result);
    return folder;
}

// A class object whose instances are plain objects (the older system's options object).
class PlainFactory : public IClassFactory
{
public:
    // Hands out the pointer without counting a reference, which fits the fixed counts below: the
    // object lives on the stack of its test and is never deleted through Release.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // No new object is made: the factory answers as its own instance. A request for an interface
    // other than IUnknown or IClassFactory therefore fails with E_NOINTERFACE.
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return QueryInterface(riid, ppv); }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Registers the module for the test and unregisters it afterwards.
struct Registered
{
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    Registered() { EXPECT_EQ(CallEntry("DllRegisterServer"), S_OK); }
    // Runs also when an assertion leaves the test early, so the registration does not reach the
    // tests that follow.
    ~Registered() { CallEntry("DllUnregisterServer"); }
};

TEST(SkandorAddinModule, DllGetClassObjectAnswersTheMapsClassesOnly)
{
    // The null out pointer is refused even though the class itself is known.
    EXPECT_EQ(GetClassObjectOf(kWordConnectClass, IID_IClassFactory, nullptr), E_POINTER);

    // Starts as a non-null value so that the check below proves the entry point cleared it and did
    // not just leave it alone.
    void* unknown = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetClassObjectOf(GUID{0x1, 0x2, 0x3, {}}, IID_IClassFactory, &unknown), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(unknown, nullptr);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObjectOf(kWordConnectClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDTExtensibility2> addIn;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn)), S_OK);
    CComPtr<IUnknown> aggregated;
    // Any non-null outer object asks for aggregation; the connection object made above serves as
    // one.
    EXPECT_EQ(factory->CreateInstance(addIn, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
}

TEST(SkandorAddinModule, CannotUnloadWhileAConnectionObjectLives)
{
    // Also proves that no earlier test left a connection object alive; otherwise the later S_FALSE
    // would say nothing about this one.
    ASSERT_EQ(CallEntry("DllCanUnloadNow"), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObjectOf(kWordConnectClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDTExtensibility2> addIn;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn)), S_OK);
    EXPECT_EQ(CallEntry("DllCanUnloadNow"), S_FALSE);
    addIn.Release();
    // The class factory is still held at this point, so the answer shows that it was the
    // connection object that kept the module loaded.
    EXPECT_EQ(CallEntry("DllCanUnloadNow"), S_OK);
}

TEST(SkandorAddinModule, WithoutWriteAccessToTheClassesRootNothingIsRegistered)
{
    // The result is kept and the hive made writable again before anything is checked, so that
    // later tests can register whatever the outcome here.
    win::SetHiveReadOnly(HKEY_CLASSES_ROOT, true);
    const HRESULT hr = CallEntry("DllRegisterServer");
    win::SetHiveReadOnly(HKEY_CLASSES_ROOT, false);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWordConnectKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
}

TEST(SkandorAddinModule, RegistrationWritesTheThreeClassesAndTheTypeLibraryButNoWordEntry)
{
    // Removes an entry that may be left from other runs, since the check further down would
    // otherwise blame the registration for it.
    test::DeleteRegistryTree(HKEY_CURRENT_USER, kWordAddinKey);
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    const std::string module = OutFolder() + "/skandor_addin.so";
    for (const char* key : {kWordConnectKey, kClipartKey, kPlaceHolderKey})
    {
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(key) + "\\InprocServer32"), module) << key;
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(key) + "\\InprocServer32", "ThreadingModel"),
                  "Apartment");
    }
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kWordConnectKey), "Skandor WordConnect Class");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, "SkandorAddin.WordConnect\\CurVer"), "SkandorAddin.WordConnect.1");
    // The status values are stored as text and differ by one between the two controls, so swapped
    // registrations would show up here.
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(kClipartKey) + "\\MiscStatus\\1"), "131473");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(kPlaceHolderKey) + "\\MiscStatus\\1"), "131472");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kTypeLibKey), "SkandorAddin 1.0 Type Library");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\{95060FCB-1424-4887-86A9-BCF7359F44F4}"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kWordAddinKey));

    ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
    // The type library goes together with the classes.
    for (const char* key : {kWordConnectKey, kClipartKey, kPlaceHolderKey, kTypeLibKey})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "SkandorAddin.WordConnect"));
    // Unregistering has to remove the add-in's own subkeys and leave the shared parent key
    // standing.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST(SkandorAddinModule, FailedComCallsAreRecordedWithTheModuleAndRaised)
{
    CProgramLogger::ClearRecentLines();
    try
    {
        // Raised from the test program, yet the log line checked below names the add-in's module:
        // the handler set up by loading it works for the whole process.
        _com_issue_error(E_FAIL);
        FAIL() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_FAIL);
    }
    EXPECT_TRUE(Logged("skandor_addin.so")) << "the add-in's handler recorded it";
}

TEST(SkandorAddinModule, TheLoadedLibraryIsAnExtensionModuleOfTheBaseLibrary)
{
    // The module is found by its bare file name, without the folder it was loaded from, and its
    // handle has to be the one LoadLibrary returned.
    const CExtentionModule* module = CExtentionModule::Find("skandor_addin.so");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetInstanceHandle(), g_module);
}

TEST(SkandorAddinApp, AReportLogicThatFailsToStartIsLoggedAndTheAddinStillLoads)
{
    CProgramLogger::ClearRecentLines();
    CSkandorAddinApp app(nullptr, nullptr);
    // The start still reports TRUE when the report logic fails. The failure shows up as exactly
    // one log line in this scope.
    EXPECT_EQ(app.InitInstance(), TRUE);
    const auto lines = LinesOf("quarnet::CSkandorAddinApp::InitInstance");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("The report logic could not be started"), std::string::npos) << lines[0];
    EXPECT_EQ(app.GetProfileKey(), CString("Software\\Vantrel\\Skandor Addin"));
    app.ExitInstance();
}

TEST(SkandorAddinApp, TheLanguageIsChosenOncePerProcess)
{
    test::TempDir folder;
    for (const char* name : {"Deutsch", "Francais"})
    {
        std::filesystem::create_directories(folder.File(name));
        // Both languages carry the same locale, so the checks below tell them apart by name alone.
        std::ofstream(folder.File(name) + "/language.ini") << "[settings]\nlocale=1031\n";
    }
    CLanguageManager& languages = CLanguageManager::Instance();
    languages.AddLanguage(new CLanguageManager::CUiLanguageCustom(folder.Path().c_str(), "Deutsch"));
    languages.AddLanguage(new CLanguageManager::CUiLanguageCustom(folder.Path().c_str(), "Francais"));
    // Starts from the default language, so that finding "Deutsch" afterwards must be the work of
    // InitInstance.
    languages.SetActiveLanguage(languages.GetDefaultLanguage()->GetName());

    CSkandorAddinApp app(nullptr, nullptr);
    // The setting is saved before the start because InitInstance is what applies it.
    ASSERT_TRUE(CLanguageManagerSettings::instance().Save("Deutsch"));
    app.InitInstance();
    EXPECT_EQ(languages.GetActiveLanguage()->GetName(), CString("Deutsch"));

    ASSERT_TRUE(CLanguageManagerSettings::instance().Save("Francais"));
    app.InitInstance();
    EXPECT_EQ(languages.GetActiveLanguage()->GetName(), CString("Deutsch")) << "a second start changes nothing";
    // The language manager is shared by the whole process, so the default is put back for the
    // tests that follow.
    languages.SetActiveLanguage(languages.GetDefaultLanguage()->GetName());
    app.ExitInstance();
}

TEST(SkandorAddinApp, VersionIsPrintedAsMajorMinorBuild)
{
    // The same version text is part of the expected load message in the connection tests, so a new
    // version changes both places.
    EXPECT_EQ(FormatAddinVersion(kSkandorAddinVersion), CString("7.5.237"));
}

// --- The connection with the word processor ---

CComPtr<IDispatch> StartWord(const std::string& version)
{
    // The version is written before the application is requested, since the new application takes
    // it from there. It stays in the registry, which is why tests that use another one set "16.0"
    // again at their end.
    SetWordVersion(version);
    CComPtr<IDispatch> application;
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
    // caller gets an empty pointer to check.
    EXPECT_EQ(word::GetApplication(&application), S_OK);
    return application;
}

// Creates the connection object straight from the module's class factory, without registration or
// the word processor's own loading, so a test can call the connection methods itself in the order
// it wants. Gives an empty pointer on failure.
CComPtr<IDTExtensibility2> NewConnection()
{
    CComPtr<IClassFactory> factory;
    CComPtr<IDTExtensibility2> addIn;
    if (SUCCEEDED(GetClassObjectOf(kWordConnectClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        factory->CreateInstance(nullptr, IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn));
    return addIn;
}

TEST(SkandorAddinConnection, TheWordProcessorLoadsTheRegisteredAddinAtItsStart)
{
    // Declared first and therefore destroyed last, after the COM pointers below have let go of
    // their objects. The classes must be registered before the word processor starts, because it
    // creates the add-in from that registration.
    Registered registered;
    AddSkandorToWord();
    CProgramLogger::ClearRecentLines();
    CComPtr<IDispatch> application = StartWord("16.0");
    ASSERT_TRUE(application);
    EXPECT_EQ(
        LinesOf("quarnet::CWordConnect::OnConnection"),
        (std::vector<std::string>{"Addin loading.", "Addin loaded. Word version = 16.0, Addin version = 7.5.237."}));

    // Host programs find the report factory as the add-in's object.
    CComPtr<IDispatch> addIns = Property(application, word::dispid::AppCOMAddIns);
    VARIANT progId;
    VariantInit(&progId);
    progId.vt = VT_BSTR;
    progId.bstrVal = SysAllocString(u"SkandorAddin.WordConnect");
    CComPtr<IDispatch> addIn = Property(addIns, word::dispid::AddInsItem, &progId, 1);
    VariantClear(&progId);
    CComPtr<IDispatch> object = Property(addIn, word::dispid::AddInObject);
    ASSERT_TRUE(object);
    CComPtr<IComReportFactory> factory;
    ASSERT_EQ(object->QueryInterface(IID_IComReportFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Starts as VARIANT_TRUE so that the VARIANT_FALSE checked below can only come from the
    // factory.
    VARIANT_BOOL visible = VARIANT_TRUE;
    EXPECT_EQ(factory->SetWordVisible(VARIANT_FALSE), S_OK);
    EXPECT_EQ(factory->IsWordVisible(&visible), S_OK);
    EXPECT_EQ(visible, VARIANT_FALSE) << "the factory drives this word processor";
    // Both references are given up before the word processor quits, so the test holds no object of
    // the add-in while it is being unloaded.
    factory.Release();
    object.Release();

    Quit(application);
    EXPECT_EQ(LinesOf("quarnet::CWordConnect::OnDisconnection"),
              (std::vector<std::string>{"Addin unloading.", "Addin unloaded."}));
    RemoveSkandorFromWord();
}

TEST(SkandorAddinConnection, ConnectedLaterItLogsNoLoadedLineAndOffersTheRibbonFromVersion12)
{
    struct Case
    {
        const char* version;
        HRESULT ribbon;
    };
    // 12.0 is the lowest version that gets the ribbon and 11.0 lies just below it, so the pair
    // pins the limit from both sides.
    for (const Case& c : {Case{"16.0", S_OK}, Case{"12.0", S_OK}, Case{"11.0", E_NOINTERFACE}})
    {
        CComPtr<IDispatch> application = StartWord(c.version);
        CComPtr<IDTExtensibility2> addIn = NewConnection();
        ASSERT_TRUE(addIn);
        CComPtr<IUnknown> ribbon;
        EXPECT_EQ(addIn->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon)), E_NOINTERFACE)
            << "none before the connection";

        CProgramLogger::ClearRecentLines();
        SAFEARRAY* custom = nullptr;
        ASSERT_EQ(addIn->OnConnection(application, ext_cm_AfterStartup, nullptr, &custom), S_OK);
        // The "Addin loaded." line seen in the test above is missing here because the mode is
        // ext_cm_AfterStartup and not a connection during the start.
        EXPECT_EQ(LinesOf("quarnet::CWordConnect::OnConnection"), std::vector<std::string>{"Addin loading."});
        EXPECT_EQ(addIn->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon)), c.ribbon)
            << c.version;
        // The pointer is filled again after the disconnection, so it has to be empty by then. In
        // the 11.0 case it already is.
        ribbon.Release();

        EXPECT_EQ(addIn->OnDisconnection(ext_dm_UserClosed, &custom), S_OK);
        // The interface is offered just for the duration of the connection: even at 16.0 the same
        // object refuses it again once disconnected.
        EXPECT_EQ(addIn->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon)), E_NOINTERFACE);
        Quit(application);
    }
    SetWordVersion("16.0");
}

TEST(SkandorAddinConnection, ASecondConnectionWithoutDisconnectionRaisesNothingIntoTheWordProcessor)
{
    CComPtr<IDispatch> application = StartWord("16.0");
    CComPtr<IDTExtensibility2> addIn = NewConnection();
    SAFEARRAY* custom = nullptr;
    ASSERT_EQ(addIn->OnConnection(application, ext_cm_AfterStartup, nullptr, &custom), S_OK);
    // An exception must not cross a COM call into the host. The event sink's Advise does throw
    // when it is already advised, as the last test shows, but the connection object still answers
    // S_OK.
    EXPECT_NO_THROW(EXPECT_EQ(addIn->OnConnection(application, ext_cm_AfterStartup, nullptr, &custom), S_OK));
    EXPECT_EQ(addIn->OnDisconnection(ext_dm_HostShutdown, &custom), S_OK);
    Quit(application);
}

// Looks the bar up by name. A failed lookup gives an empty pointer and so counts as absent.
bool HasCommandBar(IDispatch* application, const char* name)
{
    CComPtr<IDispatch> bars = Property(application, word::dispid::AppCommandBars);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(com::Utf8ToUtf16(name).c_str());
    CComPtr<IDispatch> bar = Property(bars, word::dispid::CommandBarsItem, &key, 1);
    // Frees the allocated name, which Property leaves to its caller.
    VariantClear(&key);
    return bar != nullptr;
}

TEST(SkandorAddinConnection, TheOlderVersionsCommandBarGoesFromVersion12OnAndWhenTheUserUnloads)
{
    struct Case
    {
        const char* version;
        bool goesAtConnection;
    };
    for (const Case& c : {Case{"16.0", true}, Case{"11.0", false}})
    {
        CComPtr<IDispatch> application = StartWord(c.version);
        CComPtr<IDispatch> bars = Property(application, word::dispid::AppCommandBars);
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(u"Skandor Reports");
        // Puts the bar there in advance, as an older version would have left it, so that its
        // removal can be observed.
        ASSERT_TRUE(Property(bars, word::dispid::CommandBarsAdd, &name, 1));
        VariantClear(&name);

        CComPtr<IDTExtensibility2> addIn = NewConnection();
        SAFEARRAY* custom = nullptr;
        ASSERT_EQ(addIn->OnConnection(application, ext_cm_AfterStartup, nullptr, &custom), S_OK);
        // With 16.0 the bar must be gone after the connection; with 11.0 it must still be there
        // and disappears at the disconnection below.
        EXPECT_EQ(HasCommandBar(application, "Skandor Reports"), !c.goesAtConnection) << c.version;
        // ext_dm_UserClosed is what removes the bar here. With ext_dm_HostShutdown it stays, as
        // the next test shows.
        EXPECT_EQ(addIn->OnDisconnection(ext_dm_UserClosed, &custom), S_OK);
        EXPECT_FALSE(HasCommandBar(application, "Skandor Reports")) << c.version;
        Quit(application);
    }
    SetWordVersion("16.0");
}

TEST(SkandorAddinConnection, BeforeVersion12TheCommandBarComesAtStartupAndItsButtonsReachTheCommands)
{
    CComPtr<IDispatch> application = StartWord("11.0");
    // A bar left from an earlier run would defeat the check that none exists before the start-up
    // is complete.
    CUserInterfaceToolBar::DeleteSkandorCommandBar(application);
    CComPtr<IDTExtensibility2> addIn = NewConnection();
    SAFEARRAY* custom = nullptr;
    // With ext_cm_Startup the connection comes first and the bar is built in OnStartupComplete, so
    // the two calls have to be made in this order.
    ASSERT_EQ(addIn->OnConnection(application, ext_cm_Startup, nullptr, &custom), S_OK);
    EXPECT_FALSE(HasCommandBar(application, "Skandor Reports")) << "not before the start-up is complete";
    ASSERT_EQ(addIn->OnStartupComplete(&custom), S_OK);
    ASSERT_TRUE(HasCommandBar(application, "Skandor Reports"));

    CComPtr<IDispatch> bars = Property(application, word::dispid::AppCommandBars);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(u"Skandor Reports");
    CComPtr<IDispatch> controls =
        Property(Property(bars, word::dispid::CommandBarsItem, &key, 1), word::dispid::CommandBarControls);
    VariantClear(&key);
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    // Picks the button by its position on the bar, so the number has to follow when buttons are
    // added or moved before it.
    index.lVal = 7; // "Section:Next"
    CComPtr<IDispatch> next = Property(controls, word::dispid::CommandBarControlsItem, &index, 1);
    ASSERT_TRUE(next);
    {
        test::ModalScript script;
        // Queues the answer for the one message box expected. No document was opened, so the
        // command stops at its message, which proves that the click reached it.
        script.MessageBox(IDOK);
        com::InvokeByDispid(next, word::dispid::ControlExecute, DISPATCH_METHOD, nullptr, 0, nullptr);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(std::string(script.Requests()[0].text.GetString()),
                  "This command is not available, because no document is open.");
    }
    // From the shutdown on the buttons reach nothing; the bar stays for the next run.
    ASSERT_EQ(addIn->OnBeginShutdown(&custom), S_OK);
    {
        test::ModalScript script;
        // No answer is queued this time, because the click must not bring up a message box at all.
        com::InvokeByDispid(next, word::dispid::ControlExecute, DISPATCH_METHOD, nullptr, 0, nullptr);
        EXPECT_TRUE(script.Requests().empty());
    }
    EXPECT_EQ(addIn->OnDisconnection(ext_dm_HostShutdown, &custom), S_OK);
    EXPECT_TRUE(HasCommandBar(application, "Skandor Reports"));
    // The bar survives a host shutdown, so the test removes it itself.
    CUserInterfaceToolBar::DeleteSkandorCommandBar(application);
    Quit(application);
    SetWordVersion("16.0");
}

TEST(SkandorAddinConnection, TheOlderSystemsTemplateGoesOnlyWhenThatSystemIsNotRegistered)
{
    const CLSID options = {0x7A11E5F0, 0x1234, 0x4321, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
    const std::string optionsClass = CString(win::GuidToString(options)).GetString();
    enum Kind
    {
        Startable,
        RegisteredButFailing,
        Unregistered
    };
    struct Case
    {
        Kind kind;
        bool stays;
    };
    PlainFactory factory;
    // Startable has the registry entry and a running class object; RegisteredButFailing has the
    // entry alone, so the object cannot be created; Unregistered has neither. The first two keep
    // the template, which shows that a failing creation is not taken for a missing system.
    for (const Case& c : {Case{Startable, true}, Case{RegisteredButFailing, true}, Case{Unregistered, false}})
    {
        // Clears the entry left by the previous round; otherwise the Unregistered case would still
        // find it.
        test::DeleteRegistryTree(HKEY_CLASSES_ROOT, kLegacyOptionsKey);
        // Stays 0 when no class object is registered, which the end of the loop uses to decide
        // whether there is something to revoke.
        DWORD cookie = 0;
        if (c.kind != Unregistered)
            SetText(HKEY_CLASSES_ROOT, std::string(kLegacyOptionsKey) + "\\CLSID", "", optionsClass);
        if (c.kind == Startable)
        {
            ASSERT_EQ(CoRegisterClassObject(options, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                      S_OK);
        }

        CComPtr<IDispatch> application = StartWord("16.0");
        const std::string folder = StartupFolder(application);
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/_ZPReportBase.dot";
        // The temporary stream closes at the end of the statement, so the file is complete and no
        // longer open when the connection looks for it.
        std::ofstream(path) << "template";

        CComPtr<IDTExtensibility2> addIn = NewConnection();
        SAFEARRAY* custom = nullptr;
        ASSERT_EQ(addIn->OnConnection(application, ext_cm_AfterStartup, nullptr, &custom), S_OK);
        EXPECT_EQ(std::filesystem::exists(path), c.stays) << int(c.kind);
        addIn->OnDisconnection(ext_dm_HostShutdown, &custom);
        Quit(application);
        // Does nothing if the add-in has already deleted the file, so it serves all three cases.
        std::filesystem::remove(path);
        if (cookie)
            CoRevokeClassObject(cookie);
    }
    test::DeleteRegistryTree(HKEY_CLASSES_ROOT, kLegacyOptionsKey);
}

// --- The application's events ---

struct Heard
{
    std::string what;
    // Kept for comparing addresses only; no reference is counted. It is null for "change", which
    // comes without an object.
    IDispatch* object;
};

class Recorder : public IWordAppEventHandler
{
public:
    // Holds the log by reference, so several recorders can write into one list in the order they
    // are called. The list has to outlive them.
    explicit Recorder(std::vector<Heard>& log, bool cancels = false) : m_log(log), m_cancels(cancels) {}
    void OnDocumentChange() override { m_log.push_back({"change", nullptr}); }
    void OnDocumentBeforeClose(IDispatch* document) override { m_log.push_back({"close", document}); }
    void OnDocumentBeforeSave(IDispatch* document, bool saveAsUi) override
    {
        m_log.push_back({saveAsUi ? "save as" : "save", document});
    }
    void OnWindowBeforeRightClick(IDispatch* selection, VARIANT_BOOL*) override
    {
        m_log.push_back({"right", selection});
    }
    void OnWindowBeforeDoubleClick(IDispatch* selection, VARIANT_BOOL* cancel) override
    {
        m_log.push_back({"double", selection});
        // Writes through the pointer it was given, which is how a handler's decision gets back to
        // the sender of the event.
        if (m_cancels)
            *cancel = VARIANT_TRUE;
    }

private:
    std::vector<Heard>& m_log;
    bool m_cancels;
};

// Raises an event as the word processor does: arguments in reverse order.
HRESULT Raise(CWordAppEventManager& sink, DISPID id, std::vector<VARIANT> arguments)
{
    // The vector is passed by value, so the caller's order is not touched. For a save event,
    // {document, saveAs, cancel} becomes {cancel, saveAs, document}, the order in which DISPPARAMS
    // carries its arguments.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, UINT(arguments.size()), 0};
    return sink.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// Borrows the pointer without adding a reference, so the result must not be passed to
// VariantClear.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// Passes the flag by reference: a handler's change lands in the caller's variable, which has to
// stay alive during the call.
VARIANT Flag(VARIANT_BOOL* flag)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL | VT_BYREF;
    v.pboolVal = flag;
    return v;
}

TEST(SkandorAddinEvents, EventsReachTheHandlersOnlyWithTheirObjectAndWithoutCancel)
{
    std::vector<Heard> log;
    Recorder first(log), second(log);
    CWordAppEventManager sink;
    sink.AddHandler(&first);
    sink.AddHandler(&second);
    sink.AddHandler(&first);
    EXPECT_EQ(sink.GetHandlerCount(), 2u) << "a handler added twice is there once";

    CWordAppEventManager other; // any dispatch object stands in for a document or selection
    IDispatch* thing = &other;
    VARIANT_BOOL cancel = VARIANT_FALSE, saveAs = VARIANT_TRUE;

    // The event is still answered with S_OK; it is just not passed on.
    EXPECT_EQ(Raise(sink, 6, {Object(nullptr), Flag(&cancel)}), S_OK);
    EXPECT_TRUE(log.empty()) << "a close without a document";
    EXPECT_EQ(Raise(sink, 6, {Object(thing), Flag(&cancel)}), S_OK);
    // One event gives two entries, one from each handler, although the first was added twice.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].what, "close");
    EXPECT_EQ(log[0].object, thing);
    log.clear();

    EXPECT_EQ(Raise(sink, 8, {Object(thing), Flag(&saveAs), Flag(&cancel)}), S_OK);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].what, "save as");
    log.clear();

    // Set beforehand to stand for a click that something else has already cancelled.
    cancel = VARIANT_TRUE;
    EXPECT_EQ(Raise(sink, 14, {Object(thing), Flag(&cancel)}), S_OK);
    EXPECT_EQ(Raise(sink, 13, {Object(thing), Flag(&cancel)}), S_OK);
    EXPECT_TRUE(log.empty()) << "clicks that arrive cancelled";
    cancel = VARIANT_FALSE;
    EXPECT_EQ(Raise(sink, 13, {Object(nullptr), Flag(&cancel)}), S_OK);
    EXPECT_TRUE(log.empty()) << "a click without a selection";

    EXPECT_EQ(Raise(sink, 4, {Object(thing)}), S_OK);
    // Both events are raised before the count is checked: two entries in total mean that id 4
    // added none and id 3 one for each handler.
    EXPECT_EQ(Raise(sink, 3, {}), S_OK);
    ASSERT_EQ(log.size(), 2u) << "id 4 (DocumentOpen) reaches nobody; 3 reaches both";
    EXPECT_EQ(log[0].what, "change");
}

TEST(SkandorAddinEvents, AHandlerThatCancelsADoubleClickTellsTheWordProcessor)
{
    std::vector<Heard> log;
    Recorder cancels(log, true);
    CWordAppEventManager sink;
    sink.AddHandler(&cancels);
    CWordAppEventManager thing;
    // Has to start as VARIANT_FALSE, because a click that arrives cancelled would not reach the
    // handler.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(Raise(sink, 14, {Object(&thing), Flag(&cancel)}), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].what, "double");
}

TEST(SkandorAddinEvents, MalformedArgumentsReachNoHandlerAndNeverCrash)
{
    std::vector<Heard> log;
    Recorder recorder(log);
    CWordAppEventManager sink;
    sink.AddHandler(&recorder);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_I4;
    // A close event should begin with an object; a lone number in its place is dropped without an
    // error.
    EXPECT_EQ(Raise(sink, 6, {text}), S_OK);
    EXPECT_EQ(sink.Invoke(6, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    // Names an argument position far beyond the two that a double click carries, so the arguments
    // cannot be read. This is answered with E_FAIL, whereas the unsuitable or absent arguments
    // above gave S_OK.
    DISPID named = 9;
    DISPPARAMS far{&text, &named, 1, 1};
    EXPECT_EQ(sink.Invoke(14, IID_NULL, 0, DISPATCH_METHOD, &far, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_TRUE(log.empty());
}

TEST(SkandorAddinEvents, AdvisedToTheWordProcessorItHearsItsEventsUntilUnadvised)
{
    std::vector<Heard> log;
    Recorder recorder(log);
    CWordAppEventManager sink;
    sink.AddHandler(&recorder);
    EXPECT_EQ(sink.Advise(nullptr), E_INVALIDARG);
    CComPtr<IDispatch> application = StartWord("16.0");
    ASSERT_EQ(sink.Advise(application), S_OK);
    EXPECT_NE(sink.GetCookie(), CWordAppEventManager::kNotAdvised);
    // A null application is reported by the return value, but a second Advise on a sink that is
    // already connected is raised as an exception.
    EXPECT_THROW(sink.Advise(application), _com_error);

    CComPtr<IDispatch> documents = Property(application, word::dispid::AppDocuments);
    CComPtr<IDispatch> document = Property(documents, word::dispid::DocsAdd);
    ASSERT_TRUE(document);
    // Adding a document may raise more than one event, so the test asks for at least one and looks
    // at the last.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().what, "change");

    sink.Unadvise();
    EXPECT_EQ(sink.GetCookie(), CWordAppEventManager::kNotAdvised);
    // Emptied after the disconnection, so any entry found below would have to come from the
    // document added next.
    log.clear();
    document = Property(documents, word::dispid::DocsAdd);
    EXPECT_TRUE(log.empty());
    Quit(application);
}
} // namespace
} // namespace quarnet
