// The thumbnail extension as the desktop uses it: the module loaded, registered and asked for
// thumbnails through its class object, and the thumbnailer command run on sample files.
#include "shell/ExtractImage.h"

#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellFolderView.h"
#include "kalo/core/SequencePreview.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"

#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "com/ErrorInfo.h"
#include "com/HResult.h"
#include "com/Persist.h"
#include "gdi/Gdi.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Module.h"
#include "win/Registry.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace quarnet
{
namespace
{
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID kExtractImageClass = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};
// Starts with a backslash because it is appended to an extension's key: ".sit" + kHandlerKey names
// the key that script 107 of the module writes for ".sit".
const char kHandlerKey[] = "\\shellex\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
const char kClassKey[] = "CLSID\\{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}";
const char kAppIdKey[] = "AppID\\{B4ABFA66-7845-41B6-8C97-D5FEBBA2F567}";

// An image type that reads nothing and whose list names two thermogram extensions, a plain
// picture extension and an empty entry.
class ListingType : public CKaloType
{
public:
    ETPicFileType GetId() const override { return 9101; }
    // Answers 0 for whatever file it is given, so registering this type does not change how the
    // sample files are recognised.
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    void RawToTemperature(const CThermo*, double*, int, const RECT*) override {}
    void RawBufferToTemperature(const CThermo*, const WORD*, int, double*, int, const RECT*) override {}
    KaloConversion GetRawToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return &Zero; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return &Zero; }
    CString GetName() override { return "Listing"; }
    // Either pointer may be null. The module's RegisterAllExtensions asks for the list alone and
    // passes null for the default extension.
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        // Split at ';' this gives "", "sit", "six" and "jpg". The empty entry is skipped, "sit"
        // and "six" get their dot and a handler key, and "jpg" gets its dot but is dropped because
        // it is not a thermogram extension. The registration test checks the last three outcomes.
        if (extensions)
            *extensions = ";sit;six;jpg";
        if (defaultExtension)
            *defaultExtension = "sit";
    }
    using CKaloType::Load;
    using CKaloType::Save;

private:
    // Stands in for all four conversions; the type loads no picture, so its result carries no
    // meaning.
    static double Zero(const CThermo*, const double*) { return 0; }
};

// Cuts two path parts off the running test program's own path: "/b/out/tests/prog" becomes
// "/b/out/tests" and then "/b/out". The module, the samples tool and the thumbnailer command are
// all looked up there, so the tests do not depend on the working directory.
std::string OutFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    std::string folder(path, n);
    folder = folder.substr(0, folder.find_last_of('/')); // out/tests
    return folder.substr(0, folder.find_last_of('/'));   // out
}

// Set once by the environment before the first test and kept loaded from then on; the tests fetch
// the module's entry points from it by name.
HMODULE g_module = nullptr;

// The types the tests need are registered first; the module's start-up then registers every
// camera, image type and sequence reader of the library, before the first lookup.
class ShellExtEnvironment : public testing::Environment
{
public:
    // Loading the module runs the constructor of its application object, which registers the
    // library's types. The registry's type cache is built on the first lookup and not rebuilt, so
    // the listing type has to be registered before anything is looked up. It is static because the
    // registry hands out its pointer long after SetUp has returned.
    void SetUp() override
    {
        static ListingType listing;
        RegisterObject(&listing);
        g_module = LoadLibrary((OutFolder() + "/OlvexShellExt.so").c_str());
        ASSERT_NE(g_module, nullptr);
    }
};
// Runs while the program's static objects are built, so the environment is known before the tests
// start. GoogleTest takes ownership of the object and deletes it; the variable exists only to make
// the call happen.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ShellExtEnvironment);

// Calls an exported function that takes no arguments. A name that is not exported gives
// E_UNEXPECTED, so the caller's comparison fails instead of a null pointer being called.
HRESULT CallEntry(const char* name)
{
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(g_module, name));
    return entry ? entry() : E_UNEXPECTED;
}

// Any failure to open the key counts as absence, whatever its reason.
bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Reads the unnamed value of a key. A missing key and a missing value come back as different
// bracketed texts, so a failed comparison shows which of the two it was. A value that does not fit
// into the 512 bytes is also reported as "(no value)".
std::string DefaultValue(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char data[512] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

// Widens byte by byte without decoding UTF-8, so it is meant for ASCII paths only.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The sample files of the own formats, written by the samples tool once per process: among
// them a 320 x 240 universal thermogram "gradient.irsu" and a candid sequence "sequence.irs".
const std::string& SampleFolder()
{
    // The initialiser of a static local runs once, at the first request for a sample. The
    // directory object is static too: as a plain local it would be gone when the lambda returns,
    // and the files with it. If the tool fails, the failure is reported in whichever test asked
    // first.
    static const std::string folder = []
    {
        static test::TempDir dir;
        const std::string command = OutFolder() + "/quarnet-samples '" + dir.Path() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir.Path();
    }();
    return folder;
}

std::string Sample(const char* name)
{
    return SampleFolder() + "/" + name;
}

// Runs the desktop's thumbnailer command with its standard error sent to a file; its exit code.
int RunThumbnailerTelling(const std::string& arguments, const std::string& errorFile)
{
    // The arguments go into the shell line as they are, so callers put quotes around each path
    // themselves; only the error file is quoted here.
    const std::string command = OutFolder() + "/olvex-thumbnailer " + arguments + " 2>'" + errorFile + "'";
    const int status = std::system(command.c_str());
    // The exit code can be read from the status only after a normal exit; anything else is
    // answered with -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a fresh extractor, made through the module's exported class object, so no
// registry entry is needed. Both pointers lead to the same COM object: a path loaded through the
// one is the path the other answers for.
class ShellExtTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // S_FALSE would mean that COM was already initialised on this thread, so asking for S_OK
        // also notices an earlier test that did not balance its call.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        auto getClassObject =
            reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(g_module, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(kExtractImageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        ASSERT_EQ(file->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&extractor)), S_OK);
    }
    // The interfaces are let go before COM is closed. Left to the members' destructors, the
    // releases would come only after TearDown, when CoUninitialize has already run.
    void TearDown() override
    {
        extractor.Release();
        file.Release();
        CoUninitialize();
    }

    CComPtr<IPersistFile> file;
    CComPtr<IExtractImage2> extractor;
    test::TempDir dir;
};

// The sample is 320 x 240; fitted into 256 x 256 the width is the limit, and the height becomes
// 240 * 256 / 320 = 192.
TEST_F(ShellExtTest, UniversalThermogramGivesAnAspectFittedBitmapAndTheCacheFlag)
{
    const std::string path = Sample("gradient.irsu");
    ASSERT_EQ(file->Load(Wide(path).c_str(), 0), S_OK);

    WCHAR location[300] = {};
    // A value other than 0, so that the 0 expected below must have been written by the call.
    DWORD priority = 77;
    DWORD flags = IEIFLAG_ASYNC | IEIFLAG_ASPECT;
    const SIZE requested{256, 256};
    // GetLocation comes before Extract because it is the call that hands over the size wanted. It
    // also rewrites the flags: the two passed in are gone afterwards and only the cache flag is
    // left.
    ASSERT_EQ(extractor->GetLocation(location, 300, &priority, &requested, 32, &flags), S_OK);
    EXPECT_EQ(priority, 0u);
    EXPECT_EQ(flags, DWORD(IEIFLAG_CACHE));
    EXPECT_EQ(std::u16string(location), Wide(path));

    HBITMAP bitmap = nullptr;
    ASSERT_EQ(extractor->Extract(&bitmap), S_OK);
    ASSERT_NE(bitmap, nullptr);
    BITMAP size{};
    ASSERT_NE(GetObject(bitmap, sizeof size, &size), 0);
    EXPECT_EQ(size.bmWidth, 256);
    EXPECT_EQ(size.bmHeight, 192);
    // The extracted bitmap belongs to the caller, who has to delete it.
    DeleteObject(bitmap);

    FILETIME stamp{};
    EXPECT_EQ(extractor->GetDateStamp(&stamp), S_OK);
    // A FILETIME counts 100 ns steps from 1601, so the high half of any present-day date is far
    // above 0; 0 would mean the structure was left as it was.
    EXPECT_NE(stamp.dwHighDateTime, 0u);
}

TEST_F(ShellExtTest, PathsLocationsAndUnreadableFilesAnswerAsTheShellExpects)
{
    // 260 characters are accepted, 261 refused without touching the stored path.
    const std::u16string longest(260, u'a');
    // No such file exists, yet the answer is S_OK: Load only takes the path, and a missing file
    // shows up later, in Extract or GetDateStamp.
    EXPECT_EQ(file->Load(longest.c_str(), 0), S_OK);
    const std::u16string tooLong(261, u'b');
    EXPECT_EQ(file->Load(tooLong.c_str(), 0), E_INVALIDARG);

    // A short buffer still comes back terminated; without the asynchronous flag the priority stays.
    WCHAR small[8];
    // Filled with 'x' so that a terminator found below can only come from the call.
    std::fill(std::begin(small), std::end(small), u'x');
    DWORD priority = 5;
    DWORD flags = 0;
    const SIZE requested{64, 64};
    ASSERT_EQ(extractor->GetLocation(small, 8, &priority, &requested, 32, &flags), S_OK);
    // Eight characters of room hold seven of the path and the terminator. That they are 'a' and
    // not 'b' also shows that the refused path did not replace the stored one.
    EXPECT_EQ(std::u16string(small), std::u16string(7, u'a'));
    EXPECT_EQ(priority, 5u);
    EXPECT_EQ(flags, DWORD(IEIFLAG_CACHE));

    // A file nobody recognises, and a missing one.
    const std::string junk = dir.File("junk.irs");
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a thermogram at all", f);
    std::fclose(f);
    // Loading again on the same object replaces its path; the size from the GetLocation call above
    // is not given again.
    ASSERT_EQ(file->Load(Wide(junk).c_str(), 0), S_OK);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(extractor->Extract(&bitmap), E_FAIL);
    EXPECT_EQ(bitmap, nullptr);

    ASSERT_EQ(file->Load(Wide(dir.File("missing.irsu")).c_str(), 0), S_OK);
    // Recognisable start values: a failing GetDateStamp must leave the structure alone.
    FILETIME stamp{1, 2};
    EXPECT_EQ(extractor->GetDateStamp(&stamp), E_FAIL);
    EXPECT_EQ(stamp.dwLowDateTime, 1u);
    EXPECT_EQ(extractor->Extract(&bitmap), E_FAIL);
}

// The text of the error object the last failed call left; empty without one.
std::string TakeErrorText()
{
    ::IErrorInfo* info = nullptr;
    // GetErrorInfo hands the thread's error object over to the caller and clears it, so a text can
    // be taken only once and the reference received must be released here.
    if (::GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return {};
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr)
        text = com::Utf16ToUtf8(std::u16string_view(description, SysStringLen(description)));
    // Runs after a failed GetDescription as well; SysFreeString accepts null.
    SysFreeString(description);
    info->Release();
    return text;
}

// Opening a FIFO for reading normally waits until somebody opens it for writing, which would hang
// the desktop. The extractor and the command must both notice the kind of file without such a
// wait.
TEST_F(ShellExtTest, AFifoNamedLikeAThermogramGivesNoThumbnailAtOnceAndSaysWhy)
{
    test::FifoWatchdog fifo(dir.File("fifo.jpg"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_EQ(file->Load(Wide(fifo.Path()).c_str(), 0), S_OK);
    DWORD priority = 0;
    DWORD flags = 0;
    const SIZE requested{64, 64};
    WCHAR location[261] = {};
    ASSERT_EQ(extractor->GetLocation(location, 261, &priority, &requested, 32, &flags), S_OK);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(extractor->Extract(&bitmap), E_FAIL);
    EXPECT_EQ(bitmap, nullptr);
    // Taken straight after Extract, since a later call on this thread could replace the error
    // object.
    EXPECT_EQ(TakeErrorText(), "The file \"" + fifo.Path() + "\" cannot be read: it is not a regular file.");
    FILETIME stamp{};
    // The result does not matter here; the call is made so that the watchdog also covers the date
    // stamp.
    extractor->GetDateStamp(&stamp);

    // The desktop's thumbnailer command says so and writes nothing.
    const std::string told = dir.File("told.txt");
    EXPECT_NE(RunThumbnailerTelling("-s 64 '" + fifo.Path() + "' '" + dir.File("fifo.png") + "'", told), 0);
    std::ifstream in(told);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("it is not a regular file"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir.File("fifo.png")));
    // Asked last, so that it covers GetLocation, Extract, GetDateStamp and the command's run
    // together.
    EXPECT_FALSE(fifo.Fired()) << "a reader waited on the FIFO";
}

// A host object that makes the extractor part of itself: it keeps the inner IUnknown, hands out
// the extractor's interfaces as its own, and counts every reference to the aggregate.
class Outer final : public IUnknown
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // The outer object must answer IUnknown itself. Passed on, the request would return the
        // inner object's own IUnknown, and the aggregate would show two identities.
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // No AddRef here: the inner object counts the interface it hands out, and that count lands
        // on this object because the interface delegates to it.
        return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    // Plain counting without deletion, as the object lives on the test's stack. The count starts
    // at 1 for the test itself, so a result of 1 means that no interface is still held.
    STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
    STDMETHODIMP_(ULONG) Release() override { return --count; }

    IUnknown* inner = nullptr;
    ULONG count = 1;
};

TEST_F(ShellExtTest, ExtractorCanBeAggregatedThroughItsClassObject)
{
    auto getClassObject =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(g_module, "DllGetClassObject"));
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(kExtractImageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

    Outer outer;
    // An aggregate may only be asked for its inner IUnknown.
    IPersistFile* direct = nullptr;
    // A delegating interface would leave the outer object without any means to control the inner
    // one's life, so every request but IUnknown is refused when an outer object is given.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersistFile, reinterpret_cast<void**>(&direct)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(direct, nullptr);

    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_EQ(outer.count, 1u) << "making the inner object counts nothing on the outer one";

    // The extractor's interfaces, reached through the outer object, count on the outer object
    // and answer the outer object's identity.
    IPersistFile* persist = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer.count, 2u);
    IUnknown* identity = nullptr;
    // Asked through the extractor's interface, the question travels to the outer object, which
    // answers with itself. Releasing that answer brings the count back to 2, so the next interface
    // makes it 3: the test, persist and extract.
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    IExtractImage2* extract = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&extract)), S_OK);
    EXPECT_EQ(outer.count, 3u);

    // And they work as the stand-alone object's do.
    const std::string path = Sample("gradient.irsu");
    ASSERT_EQ(persist->Load(Wide(path).c_str(), 0), S_OK);
    WCHAR location[300] = {};
    DWORD priority = 0, flags = 0;
    const SIZE requested{64, 64};
    ASSERT_EQ(extract->GetLocation(location, 300, &priority, &requested, 32, &flags), S_OK);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(extract->Extract(&bitmap), S_OK);
    BITMAP size{};
    ASSERT_NE(GetObject(bitmap, sizeof size, &size), 0);
    EXPECT_EQ(size.bmWidth, 64);
    EXPECT_EQ(size.bmHeight, 48);
    DeleteObject(bitmap);

    // Both releases count on the outer object and take it from 3 to 1. They must come before the
    // inner IUnknown is released, because the two pointers lead into the inner object.
    extract->Release();
    persist->Release();
    EXPECT_EQ(outer.count, 1u);
    // The outer object's release of the inner IUnknown ends the extractor.
    EXPECT_EQ(outer.inner->Release(), 0u);
    outer.inner = nullptr;
}

TEST(ShellExtRegistration, RegistersThermogramExtensionsClassAndAppIdAndUnregistersThem)
{
    // The whole cycle runs in one test: it leaves the class and application keys removed, and the
    // next test relies on their absence.
    ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
    const std::string handler = "{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}";
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(".sit") + kHandlerKey), handler);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(".six") + kHandlerKey), handler);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string(".jpg") + kHandlerKey));
    // The document extensions and the sequence readers' extensions ("*.irs" registers ".irs").
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(".zvki") + kHandlerKey), handler);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(".irs") + kHandlerKey), handler);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kClassKey), "ExtractImage Class");
    // The script's %MODULE% has been replaced by the full path of the loaded module, the path from
    // which COM loads it again.
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\InprocServer32"),
              OutFolder() + "/OlvexShellExt.so");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kAppIdKey), "OlvexShellExt");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, "OlvexShellExt.ExtractImage\\CurVer"), "OlvexShellExt.ExtractImage.1");

    // The desktop creates the class through its registration.
    CoInitialize(nullptr);
    {
        // The inner block releases the object before CoUninitialize.
        CComPtr<IExtractImage> created;
        EXPECT_EQ(CoCreateInstance(kExtractImageClass, nullptr, CLSCTX_INPROC_SERVER, IID_IExtractImage,
                                   reinterpret_cast<void**>(&created)),
                  S_OK);
    }
    CoUninitialize();

    ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string(".sit") + kHandlerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppIdKey));
}

TEST(ShellExtRegistration, WithoutWriteAccessToTheClassesRootNothingOfTheModuleIsWritten)
{
    // Made writable again before the first check, so that a failed expectation cannot leave the
    // classes root read-only for later tests.
    quarnet::win::SetHiveReadOnly(HKEY_CLASSES_ROOT, true);
    const HRESULT hr = CallEntry("DllRegisterServer");
    quarnet::win::SetHiveReadOnly(HKEY_CLASSES_ROOT, false);
    // The extension entries are tried first, but the module's own E_ACCESSDENIED takes precedence
    // over their failure. It comes from the probing key that cannot be created, before the
    // application id or the class is written.
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppIdKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

// The thumbnailer command writes a PNG whose larger side is the size asked for.
struct PngSize
{
    int width = 0;
    int height = 0;
    uint8_t firstRed = 0;
    bool uniform = true; // every pixel of one colour (nothing but the background drawn)
};

// Reads the size and the pixels with libpng's simplified interface. A file that is missing or is
// no PNG gives false and leaves the result untouched, so the tests also use it to show that no
// thumbnail was written.
bool ReadPngSize(const std::string& path, PngSize& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format is set before the buffer is sized, because PNG_IMAGE_SIZE depends on it: 256 x
    // 192 pixels of three bytes need 147456 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    out.width = int(image.width);
    out.height = int(image.height);
    out.firstRed = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 3; i < pixels.size() && out.uniform; i += 3)
        out.uniform = pixels[i] == pixels[0] && pixels[i + 1] == pixels[1] && pixels[i + 2] == pixels[2];
    return ok;
}

// Leaves standard error alone, so the command's messages appear in the test's output. Callers
// quote the paths, and -1 again stands for anything but a normal exit.
int RunThumbnailer(const std::string& arguments)
{
    const std::string command = OutFolder() + "/olvex-thumbnailer " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Thumbnailer, WritesThumbnailsOfThermogramsAndSequenceFirstFrames)
{
    test::TempDir dir;
    const std::string irsu = Sample("gradient.irsu");
    const std::string png = dir.File("sample.png");
    ASSERT_EQ(RunThumbnailer("-s 256 '" + irsu + "' '" + png + "'"), 0);
    PngSize size;
    ASSERT_TRUE(ReadPngSize(png, size));
    EXPECT_EQ(size.width, 256);
    EXPECT_EQ(size.height, 192);

    // A bare background would have the right size too; differing pixels show that the thermogram
    // was drawn.
    EXPECT_FALSE(size.uniform);

    // A super frame keeps its pixels as 64-bit values only: it loads with its pixels and is drawn
    // from its temperatures.
    const std::string superPng = dir.File("super.png");
    ASSERT_EQ(RunThumbnailer("-s 64 '" + Sample("gradient.irsf") + "' '" + superPng + "'"), 0);
    ASSERT_TRUE(ReadPngSize(superPng, size));
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);
    EXPECT_FALSE(size.uniform);

    // A candid sequence: its thumbnail is its first frame, fitted into the size asked for.
    const std::string irs = Sample("sequence.irs");
    // The expected shape is taken from the recording's own preview, so the test holds no fixed
    // frame size.
    std::unique_ptr<CKaloSequencePreviewImage> preview = CKaloSequencePreviewImage::Create(irs.c_str());
    ASSERT_TRUE(preview && !preview->IsEmpty());
    const double aspect = double(preview->GetWidth()) / preview->GetHeight();
    const std::string seqPng = dir.File("sequence.png");
    ASSERT_EQ(RunThumbnailer("-s 128 '" + irs + "' '" + seqPng + "'"), 0);
    ASSERT_TRUE(ReadPngSize(seqPng, size));
    EXPECT_EQ(std::max(size.width, size.height), 128);
    // The sides are whole pixels, so the ratio can only be near: for a 4:3 frame, 128 x 96 gives
    // 1.333 and one row more gives 1.320, still within the tolerance.
    EXPECT_NEAR(double(size.width) / size.height, aspect, 0.02);

    // A universal thermogram of 2 x 2 pixels whose size records after the pixels say 4000 x 4000
    // is no thermogram: the command fails instead of drawing past the pixels.
    {
        test::ByteBuilder b;
        // Writes one record: its kind and its length as 32-bit little-endian numbers, then the
        // data. With length 0 only these eight bytes are written, which is why a null pointer is
        // fine there.
        auto item = [&](int kind, const void* data, size_t length) -> test::ByteBuilder&
        {
            b.U32LE(static_cast<uint32_t>(kind)).U32LE(static_cast<uint32_t>(length));
            return length ? b.Raw(data, length) : b;
        };
        // The length includes the terminator, so "width" is written as 6 bytes.
        auto name = [&](const std::string& n) { item(7, n.c_str(), n.size() + 1); };
        auto integer = [&](const std::string& n, int32_t v)
        {
            name(n);
            item(2, &v, 4);
        };
        auto dbl = [&](const std::string& n, double v)
        {
            name(n);
            item(3, &v, 8);
        };
        name("zvk_universal");
        item(8, nullptr, 0);
        name("original_type");
        item(4, "Universal", 10);
        integer("width", 2);
        integer("height", 2);
        name("converter");
        item(8, nullptr, 0);
        name("TCONV_T1");
        item(8, nullptr, 0);
        dbl("temp_base_k", 290);
        dbl("resolution_k", 0.001);
        dbl("digit_range", 65534);
        // Four 16-bit values, 8 bytes, are exactly what the 2 x 2 pixels stated so far need. The
        // 4000 x 4000 stated afterwards would need 32,000,000 bytes.
        const uint16_t pixels[4] = {100, 200, 300, 400};
        name("imagebits");
        item(5, pixels, sizeof pixels);
        // These two and the one at the end balance the three items of kind 8 above, so the second
        // width and height follow the converter's block and repeat the names of the first.
        item(9, nullptr, 0);
        item(9, nullptr, 0);
        integer("width", 4000);
        integer("height", 4000);
        item(9, nullptr, 0);
        const std::string lying = dir.File("resized.irsu");
        b.WriteFile(lying);
        EXPECT_NE(RunThumbnailer("-s 64 '" + lying + "' '" + dir.File("resized.png") + "'"), 0);
        EXPECT_FALSE(ReadPngSize(dir.File("resized.png"), size));
    }

    // Bad requests and unreadable files fail with a message, writing nothing.
    EXPECT_NE(RunThumbnailer("-s 0 '" + irsu + "' '" + dir.File("x.png") + "'"), 0);
    EXPECT_NE(RunThumbnailer("-s 64 '" + dir.File("missing.irsu") + "' '" + dir.File("y.png") + "'"), 0);
    EXPECT_FALSE(ReadPngSize(dir.File("y.png"), size));
}

// The desktop library's file list over a folder of samples shows the thermograms' thumbnails
// made by the module's extractor, found through its registered class.
TEST(ShellExtFolderView, TheFileListShowsThumbnailsOfTheThermogramsOfAFolder)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    auto getClassObject =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(g_module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(kExtractImageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie = 0;
    // Makes the class object known to COM in this process, so creating the class does not need the
    // registry entries, which the registration test has removed again. The cookie is needed to
    // take it back.
    ASSERT_EQ(CoRegisterClassObject(kExtractImageClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    test::TempDir dir;
    const std::string folder = dir.Path() + "/Survey";
    std::filesystem::create_directories(folder + "/Older");
    std::filesystem::copy_file(Sample("gradient.irsu"), folder + "/IR_0001.irsu");
    std::filesystem::copy_file(Sample("sequence.irs"), folder + "/Walk.irs");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the folder is listed.
    std::ofstream(folder + "/notes.txt") << "roof, east side";
    {
        // The block ends the view, the windows and the application object before the class object
        // is revoked and COM is closed.
        CWinApp app{"shellextfolderview"};
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 420, 300}, nullptr, 0));
        CShell shell;
        CShellFolderView view;
        ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 420, 300}, &host, 1));
        view.SetViewType(CShellFolderView::vtThumbnails);
        view.SetThumbnailSize(64);
        view.SetFolder(shell.BindToSystemPath(folder.c_str(), TRUE));
        // The checks below need finished thumbnails, so the test waits here instead of depending
        // on timing.
        view.WaitForThumbnails();
        // The rows expected are the folder "Older", IR_0001.irsu, Walk.irs and notes.txt; the
        // thumbnail checks go by these row numbers.
        ASSERT_EQ(view.GetItemCount(), 4);
        EXPECT_EQ(view.GetItemPtr(1)->GetSystemName(), "IR_0001.irsu");
        EXPECT_FALSE(view.HasThumbnail(0)) << "a folder";
        EXPECT_TRUE(view.HasThumbnail(1));
        EXPECT_TRUE(view.HasThumbnail(2));
        EXPECT_FALSE(view.HasThumbnail(3)) << "a text file";
        // Painting and the waiting messages are dealt with first, so that the picture grabbed
        // below shows the finished list.
        view.UpdateWindow();
        afx::PumpPending();
        QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd());
        ASSERT_NE(widget, nullptr);
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        // Only the saving is checked; what the picture shows is left to whoever looks at it.
        EXPECT_TRUE(widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/shell_folder_view.png", "PNG"));
        host.DestroyWindow();
    }
    CoRevokeClassObject(cookie);
    // Released by hand, since the pointer's destructor would run only at the end of the function,
    // after CoUninitialize.
    factory.Release();
    CoUninitialize();
}
} // namespace
} // namespace quarnet
