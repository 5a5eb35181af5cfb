// A report over a whole folder as the user makes it: the template chosen in the chooser, the
// report add-in loaded by the word processor at its start, the report saved, then opened again
// with its cliparts asking the organiser's report data provider for their frames. LibreOffice
// must read the saved file; its first page goes to the gallery.
//
// This file keeps to the word processor's object model and the add-in's entry points: the
// add-in's own headers are not included here.

#include "OlvexTestSupport.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/WordReportServer.h"
#include "testsupport/ModalScript.h"
#include "win/Module.h"
#include "word/Controls.h"
#include "word/Word.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

using namespace olvextest;

namespace
{
// The build's program folder (the tests run from its "tests" folder).
std::string FolderReportOutFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    return std::filesystem::path(std::string(path, n)).parent_path().parent_path().string();
}

// A view that lists every item of its folder and saves without asking.
class FolderReportView : public TestView
{
public:
    using TestView::TestView;
    BOOL GetItems(int kind, std::vector<COvShellItemRef>& out) override
    {
        out.clear();
        if (kind == kItemsAll && m_folder)
            for (const CShellItemPtr& child : m_folder->GetChildren())
                if (auto item = std::dynamic_pointer_cast<COvShellItem>(child))
                    out.push_back(item);
        return TRUE;
    }
    BOOL SaveChanges(const std::vector<COvShellItemRef>&, int) override { return TRUE; }
};

class FolderReportViewFactory : public TestFactory
{
public:
    FolderReportViewFactory()
        : TestFactory(kExploreViewTag, [](const COvShellItemRef& item) { return CanExploreItem(item); })
    {
    }
    IOvView* CreateView(IOvBrowser*) override { return view = new FolderReportView(this); }
    FolderReportView* view = nullptr;
};

VARIANT FolderReportArg(long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A property or method of the word processor's object model; the result as a variant.
VARIANT FolderReportCall(IDispatch* from, DISPID id, std::vector<VARIANT> args = {})
{
    VARIANT result;
    VariantInit(&result);
    if (from)
        com::InvokeByDispid(from, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args.data(),
                            static_cast<UINT>(args.size()), &result);
    for (VARIANT& arg : args)
        VariantClear(&arg);
    return result;
}

CComPtr<IDispatch> FolderReportObject(IDispatch* from, DISPID id, std::vector<VARIANT> args = {})
{
    VARIANT result = FolderReportCall(from, id, std::move(args));
    CComPtr<IDispatch> object;
    if (result.vt == VT_DISPATCH)
        object = result.pdispVal;
    VariantClear(&result);
    return object;
}

long FolderReportLong(IDispatch* from, DISPID id)
{
    VARIANT result = FolderReportCall(from, id);
    const long value = result.vt == VT_I4 ? result.lVal : -1;
    VariantClear(&result);
    return value;
}

CComPtr<IDispatch> OpenFolderReport(IDispatch* application, const std::string& path)
{
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(com::Utf8ToUtf16(path).c_str());
    return FolderReportObject(FolderReportObject(application, word::dispid::AppDocuments), word::dispid::DocsOpen,
                              {name});
}

void CloseEveryFolderReportDocument(IDispatch* application)
{
    CComPtr<IDispatch> documents = FolderReportObject(application, word::dispid::AppDocuments);
    for (long n = FolderReportLong(documents, word::dispid::DocsCount); n > 0; --n)
        SilentCloseWordDocument(FolderReportObject(documents, word::dispid::DocsItem, {FolderReportArg(n)}));
}

// What each clipart of the document draws, at 320 x 240 pixels, once it asked the organiser for
// its frame: "picture" (the thermogram the organiser drew: a palette's many colours), "missing"
// (the error picture over its red background, shown when the provider knows no such frame) or
// "placeholder" (the clipart's icon, shown when a frame gave no picture). The first drawing is
// kept in keepFirst when given.
std::vector<std::string> DrawnFolderReportCliparts(IDispatch* document, const std::string& keepFirst = {})
{
    std::vector<std::string> drawn;
    CComPtr<IDispatch> shapes = FolderReportObject(document, word::dispid::DocInlineShapes);
    const long count = FolderReportLong(shapes, word::dispid::InlineShapesCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> shape = FolderReportObject(shapes, word::dispid::InlineShapesItem, {FolderReportArg(i)});
        CComPtr<IDispatch> control =
            FolderReportObject(FolderReportObject(shape, word::dispid::InlineShapeOLEFormat), word::dispid::OLEFormatObject);
        const std::string png = word::DrawControlPicture(control, 320LL * 9525, 240LL * 9525);
        gdi::Picture picture;
        if (png.empty() ||
            !gdi::DecodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture) ||
            (picture.format != gdi::PictureFormat::Bgr24 && picture.format != gdi::PictureFormat::Bgra32))
        {
            drawn.push_back("nothing");
            continue;
        }
        if (i == 1 && !keepFirst.empty())
        {
            std::filesystem::create_directories(std::filesystem::path(keepFirst).parent_path());
            std::ofstream(keepFirst, std::ios::binary).write(png.data(), std::streamsize(png.size()));
        }
        const size_t step = picture.format == gdi::PictureFormat::Bgra32 ? 4 : 3;
        size_t reddish = 0;
        std::set<uint32_t> colours;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const uint8_t* p = &picture.pixels[size_t(y) * size_t(picture.stride) + size_t(x) * step];
                reddish += p[2] > p[1] + 40 && p[2] > p[0] + 40 ? 1 : 0;
                colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
            }
        if (reddish * 3 > size_t(picture.width) * size_t(picture.height))
            drawn.push_back("missing");
        else
            drawn.push_back(colours.size() > 200 ? "picture" : "placeholder");
    }
    return drawn;
}

std::vector<std::string> FolderReportFiles(const std::string& folder, const char* extension)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            found.push_back(entry.path().string());
    return found;
}

// The add-in's module registered as its installer leaves it, and unregistered afterwards.
class RegisteredReportAddin
{
public:
    RegisteredReportAddin()
    {
        m_module = LoadLibrary((FolderReportOutFolder() + "/skandor_addin.so").c_str());
        if (m_module)
            m_registered = Entry("DllRegisterServer") == S_OK;
    }
    ~RegisteredReportAddin()
    {
        if (m_registered)
            Entry("DllUnregisterServer");
    }
    bool IsRegistered() const { return m_registered; }

private:
    HRESULT Entry(const char* name)
    {
        auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, name));
        return entry ? entry() : E_UNEXPECTED;
    }
    HMODULE m_module = nullptr;
    bool m_registered = false;
};
} // namespace

TEST(FolderReport, ThreeImagesGiveThreeFrameSectionsWhoseClipartsAskTheOrganiserWhenOpened)
{
    test::ScopedQuarnetRoot root;
    HivesBack hives;
    FolderReportViewFactory factory;
    SetViewFactories({&factory});
    const std::string out = FolderReportOutFolder();
    const std::string folder = MakeFolder(root.Path() + "/Documents/Plant S");
    const std::string samples = MakeFolder(root.Path() + "/samples");
    const std::string tool = out + "/quarnet-samples '" + samples + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu"})
        std::filesystem::copy_file(samples + "/gradient.irsu", folder + "/" + name);
    // The delivered one-picture template, the only one the chooser offers for the folder.
    std::filesystem::copy_file(out + "/ReportTemplates/Standard.dotx", folder + "/One clipart.dotx");
    const std::string reports = MakeFolder(root.Path() + "/Reports");
    CWordReportServer::Instance().SetReportsFolder(reports.c_str());

    RegisteredReportAddin addin;
    ASSERT_TRUE(addin.IsRegistered());
    std::string report;
    {
        // The program's start puts the add-in into the word processor's list.
        ProgramRun run({"/KillSplash"});
        ASSERT_TRUE(run.Frame());
        ShowFolder(run, folder);
        ASSERT_TRUE(factory.view);
        CComPtr<IDispatch> application;
        ASSERT_EQ(word::GetApplication(&application), S_OK);
        // A word processor started before the add-in was listed ends: the report starts it anew.
        com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
        application.Release();
        {
            test::ModalScript script;
            script.Dialog(IDOK);
            run.Frame()->SendMessage(WM_COMMAND, 32901);
            afx::PumpPending();
            EXPECT_EQ(script.Requests().size(), 1u) << "the chooser alone: no error";
        }
        const std::vector<std::string> saved = FolderReportFiles(reports, ".docx");
        ASSERT_EQ(saved.size(), 1u) << "the report is kept in the reports folder";
        report = saved[0];

        ASSERT_EQ(word::GetApplication(&application), S_OK);
        CloseEveryFolderReportDocument(application);
        CComPtr<IDispatch> document = OpenFolderReport(application, report);
        ASSERT_TRUE(document);
        // One section per image, each under the report's title, then the notes.
        EXPECT_EQ(FolderReportLong(FolderReportObject(document, word::dispid::DocSections),
                                   word::dispid::SectionsCount),
                  4);
        // Each clipart is redrawn by the organiser across the process boundary: the thermogram,
        // not the placeholder.
        EXPECT_EQ(DrawnFolderReportCliparts(document,
                                            std::string(QUARNET_GALLERY_DIR) + "/olvex_folder_report_reopened_clipart.png"),
                  std::vector<std::string>(3, "picture"));
        SilentCloseWordDocument(document);

        // With the images gone the same report shows the error picture in each clipart: what they
        // show is asked of the organiser, not taken from what the file keeps.
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "IR_0003.irsu"})
            std::filesystem::remove(folder + "/" + name);
        document = OpenFolderReport(application, report);
        ASSERT_TRUE(document);
        EXPECT_EQ(DrawnFolderReportCliparts(document), std::vector<std::string>(3, "missing"));
        SilentCloseWordDocument(document);
        com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
    }
    CWordReportServer::Instance().SetReportsFolder(CString());
    SetViewFactories({});

    EXPECT_EQ(std::system(("unzip -tq '" + report + "' >/dev/null").c_str()), 0) << "a sound zip package";
    if (std::system("command -v soffice >/dev/null 2>&1") != 0 || std::system("command -v pdftoppm >/dev/null 2>&1"))
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed: the report is not converted";
    const std::string convert = "cd '" + reports + "' && timeout 300 soffice -env:UserInstallation=file://" + reports +
                                "/profile --headless --convert-to pdf --outdir '" + reports + "' '" + report +
                                "' >convert.log 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    const std::vector<std::string> pdfs = FolderReportFiles(reports, ".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string page = std::string(QUARNET_GALLERY_DIR) + "/olvex_folder_report_page1";
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdfs[0] + "' '" + page + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(page + ".png"));
    // The first page is the template's title; the next holds the first frame's picture.
    const std::string frame = std::string(QUARNET_GALLERY_DIR) + "/olvex_folder_report_page2";
    ASSERT_EQ(std::system(("pdftoppm -png -r 60 -f 2 -l 2 -singlefile '" + pdfs[0] + "' '" + frame + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(frame + ".png"));
}
