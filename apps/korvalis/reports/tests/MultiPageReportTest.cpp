// Multi-page reports as a user makes them: the Report Generator window chooses one of the shipped
// templates, the report add-in (whose module registers itself the first time a report needs it)
// makes the document in the word processor, and LibreOffice's rendering of the saved report holds
// each picture's values and pictures; a failure shows the error's text and then the call and member
// that failed. The add-in's module, once loaded, stays loaded for the rest of the process.
#include "korvalis/reports/DialogReportTemplates.h"
#include "korvalis/reports/ReportFieldValueFill.h"
#include "korvalis/reports/ReportJob.h"
#include "korvalis/reports/ReportTemplateStorage.h"
#include "korvalis/reports/tests/ReportReadBack.h"

#include "afx/Messages.h"
#include "afx/ModalHook.h"
#include "afx/TopLevelWindows.h"
#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "com/DispatchProxy.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/reports/tests/ReportsTestProgram.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "shell/ShellExecute.h"
#include "skandor_logic/ReportTemplateListBox.h"
#include "skandor_logic/SkandorLogic.h"
#include "skandor_logic/WordReportServer.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UnwritablePath.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNET_REPORT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUARNET_REPORT_TEST_ASAN 1
#endif
#ifdef QUARNET_REPORT_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// The bytes the process holds on its heap now. Under the address sanitizer freed blocks wait in
// its quarantine and the resident size keeps them, so the allocator's own count of live blocks is
// taken there.
size_t LiveHeapBytes()
{
#ifdef QUARNET_REPORT_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The word processor's documents now open.
long OpenWordDocuments()
{
    CComPtr<IDispatch> application;
    if (FAILED(word::GetApplication(&application)))
        return -1;
    VARIANT documents, count;
    VariantInit(&documents);
    VariantInit(&count);
    long result = -1;
    if (SUCCEEDED(com::InvokeByDispid(application, word::dispid::AppDocuments, DISPATCH_PROPERTYGET, nullptr, 0,
                                      &documents)) &&
        documents.vt == VT_DISPATCH &&
        SUCCEEDED(com::InvokeByDispid(documents.pdispVal, word::dispid::DocsCount, DISPATCH_PROPERTYGET, nullptr, 0,
                                      &count)) &&
        count.vt == VT_I4)
        result = count.lVal;
    VariantClear(&documents);
    VariantClear(&count);
    return result;
}

// The top-level window titled with the report file's name: the word processor's window of it.
HWND ReportWindow(const std::string& report)
{
    const std::string title = fs::path(report).filename().string();
    for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
        if (window.text == title.c_str())
            return window.hwnd;
    return nullptr;
}

// What the program shows of an image's first area and first spot, and its file name.
struct ShownValues
{
    std::string file;
    std::string areaMinimum;
    std::string areaMaximum;
    std::string areaAverage;
    std::string spot;
};

class MultiPageReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::StartReportsTestProgram(m_app));
        // The shipped templates, installed as the program installs them beside itself.
        const std::string storage = GetReportTemplateStorage().GetAllAccessFolder().GetString();
        fs::create_directories(storage);
        for (const char* name : {"Standard.dotx", "Two images.dotx"})
        {
            fs::copy_file(fs::path(QUARNET_REPORT_TEMPLATES_DIR) / name, fs::path(storage) / name,
                          fs::copy_options::overwrite_existing);
            m_templates.emplace_back((fs::path(storage) / name).string(),
                                     test::ReadBackFile((fs::path(storage) / name).string()));
        }
        m_reports = m_root.Path() + "/reports";
        CWordReportServer::Instance().SetReportsFolder(m_reports.c_str());
        m_previousOpener = shell::SetOpenHook(
            [this](const CString&, const CString& file)
            {
                m_opened.push_back(file.GetString());
                return true;
            });
    }
    void TearDown() override
    {
        CWordReportServer::Instance().SetReportsFolder(CString());
        shell::SetOpenHook(m_previousOpener);
        CComPtr<IDispatch> application;
        if (SUCCEEDED(word::GetApplication(&application)))
            com::InvokeByDispid(application, word::dispid::AppQuit, DISPATCH_METHOD, nullptr, 0, nullptr);
        // The images' areas are not kept: every question about saving them is answered No.
        afx::ModalHook previous = afx::SetModalHook(
            [](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                answer.result = request.kind == afx::ModalKind::MessageBox ? IDNO : IDCANCEL;
                return true;
            });
        if (m_app.m_pMainWnd)
            m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        m_app.Run();
        afx::SetModalHook(std::move(previous));
        ProjectManager::ReleaseInstance();
    }
    // Images img0.irsu, img1.irsu ... of gradients of their own, opened in the program.
    ThermoDoc* OpenImages(int count)
    {
        const std::string folder = m_root.Path() + "/images";
        fs::create_directories(folder);
        KorvalisApp::ImageList images;
        for (int i = 0; i < count; ++i)
        {
            const std::string path = folder + "/img" + std::to_string(i) + ".irsu";
            EXPECT_TRUE(test::WriteGradientThermogram(path, 40 + 8 * i, 30));
            images.push_back(ReportImageKeyParts::FromText(path.c_str()).CreatePreloadImage());
        }
        EXPECT_EQ(1, m_app.OpenImageFiles(images));
        return m_app.GetThermoDoc();
    }
    // Each image shown in turn with an area and a spot as the user draws them (kept with the image
    // until the program ends); what the program then shows of them.
    std::vector<ShownValues> PlaceObjects(ThermoDoc* document)
    {
        std::vector<ShownValues> shown;
        for (int i = 0; i < document->GetImageSequence()->GetFrameCount(); ++i)
        {
            EXPECT_EQ(1, document->SelectFrame(i));
            AnalysisObjects* objects = document->GetAnalysisObjects();
            AnaObject* area = objects->FindActiveOrFirst([](const AnaObject* o) { return IsAreaObject(o); });
            AnaObject* spot = objects->FindActiveOrFirst([](const AnaObject* o) { return IsPointObject(o); });
            if (!area)
            {
                area = new AnaHistObj(document->GetAnaObjectOwner(), -1, e_HistRect, CRect(4 + 6 * i, 3, 20, 18));
                area->SetStateBit(AnaObject::e_StatePersistent, true);
                area->UpdateGeometry(document->GetThermo()->GetImageRect());
                objects->AddObject(area);
            }
            if (!spot)
            {
                spot = new AnaPointObj(document->GetAnaObjectOwner(), -1, POINT{30, 20});
                spot->SetStateBit(AnaObject::e_StatePersistent, true);
                objects->AddObject(spot);
            }
            area->Calculate(document->GetThermo());
            spot->Calculate(document->GetThermo());
            document->SetModifiedFlag(TRUE);
            double minimum = 0, maximum = 0, average = 0;
            area->GetMinMaxAvg(minimum, maximum, average);
            shown.push_back({"img" + std::to_string(i) + ".irsu", FormatObjectTemperature(area, minimum).GetString(),
                             FormatObjectTemperature(area, maximum).GetString(),
                             FormatObjectTemperature(area, average).GetString(),
                             FormatObjectTemperature(spot, dynamic_cast<AnaPointObj*>(spot)->GetValue()).GetString()});
        }
        return shown;
    }
    // The Report Generator window's answer: the named template selected, then Start.
    static std::function<void(CWnd&)> Choose(const CString& name)
    {
        return [name](CWnd& window)
        {
            auto* dialog = dynamic_cast<CDialogReportTemplates*>(&window);
            ASSERT_NE(nullptr, dialog) << "the Report Generator window";
            CReportTemplateListBox& list = dialog->GetTemplateList();
            int found = -1;
            for (int i = 0; i < list.GetCount(); ++i)
            {
                CString text;
                list.GetText(i, text);
                if (text == name)
                    found = i;
            }
            ASSERT_NE(-1, found) << name.GetString() << " is not among the installed templates";
            list.SetCurSel(found);
            window.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogReportTemplates::kList, LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list.m_hWnd));
            window.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
    }
    void ExpectTemplatesUnchanged() const
    {
        for (const auto& [path, bytes] : m_templates)
            EXPECT_EQ(bytes, test::ReadBackFile(path)) << path << ": nothing of the template is lost";
    }

    test::ScopedQuarnetRoot m_root;
    KorvalisApp m_app;
    std::string m_reports;
    std::vector<std::pair<std::string, std::string>> m_templates;
    std::vector<std::string> m_opened;
    shell::OpenHook m_previousOpener;
};
} // namespace

TEST_F(MultiPageReport, EachShippedTemplateMakesAReportHoldingEachPicturesValuesAndPicture)
{
    if (!test::ReadBackToolsPresent())
        GTEST_SKIP() << "LibreOffice (soffice), poppler-utils or unzip is not installed";
    ThermoDoc* document = OpenImages(2);
    ASSERT_NE(nullptr, document);
    const std::vector<ShownValues> shown = PlaceObjects(document);
    ASSERT_EQ(2u, shown.size());
    ASSERT_NE(shown[0].areaMinimum, shown[1].areaMinimum) << "the images differ where their areas lie";

    struct Case
    {
        const char* name;
        size_t framesOfValues; // how many tables: one per frame
        size_t columns;        // values a row holds: one per picture of a frame
    } cases[] = {{"Standard", 2, 1}, {"Two images", 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        {
            test::ModalScript script;
            script.Dialog(IDOK, Choose(c.name))
                .Dialog(IDOK, [](CWnd& progress) { progress.SendMessage(WM_TIMER, 0, 0); });
            EXPECT_EQ(1, RunMultiPageReport());
        }
        ASSERT_EQ(1u, m_opened.size()) << "the finished report goes to the desktop's word processor";
        EXPECT_EQ(m_reports, fs::path(m_opened[0]).parent_path().string());
        const test::RenderedReport report = test::RenderReport(m_opened[0], m_root.Path() + "/check " + c.name);

        // The values of image i stand in row k of table t, where i = t * columns + k.
        const auto expectRow = [&](const std::string& caption, auto value)
        {
            const std::vector<std::vector<std::string>> rows = test::ReportTableRows(report.text, caption);
            ASSERT_EQ(c.framesOfValues, rows.size()) << caption << "\n" << report.text;
            for (size_t t = 0; t < rows.size(); ++t)
            {
                ASSERT_EQ(c.columns, rows[t].size()) << caption << "\n" << report.text;
                for (size_t k = 0; k < c.columns; ++k)
                    EXPECT_EQ(value(shown[t * c.columns + k]), rows[t][k]) << caption;
            }
        };
        expectRow("Image file", [](const ShownValues& v) { return v.file; });
        expectRow("Area 1 minimum", [](const ShownValues& v) { return v.areaMinimum; });
        expectRow("Area 1 maximum", [](const ShownValues& v) { return v.areaMaximum; });
        expectRow("Area 1 average", [](const ShownValues& v) { return v.areaAverage; });
        // The first spot by the name the program gives it.
        expectRow("Spot A", [](const ShownValues& v) { return v.spot; });
        // The image's own range: a number and the unit's sign.
        for (const auto& row : test::ReportTableRows(report.text, "Maximum temperature"))
            for (const std::string& cell : row)
                EXPECT_NE(std::string::npos, cell.find("\u00b0C")) << cell;
        EXPECT_EQ(2, report.pictures) << "one infrared picture per image";

        // The first page holds the title and the first image, the notes the last image's page.
        std::vector<std::string> pages;
        for (size_t at = 0, end; at < report.text.size(); at = end + 1)
        {
            end = std::min(report.text.find('\f', at), report.text.size());
            pages.push_back(report.text.substr(at, end - at));
        }
        ASSERT_FALSE(pages.empty());
        EXPECT_NE(std::string::npos, pages.front().find("Thermography report")) << pages.front();
        EXPECT_NE(std::string::npos, pages.front().find(shown.front().file)) << pages.front();
        ASSERT_FALSE(report.picturePages.empty());
        EXPECT_EQ(1, report.picturePages.front()) << "the first image's picture";
        const auto notes =
            std::find_if(pages.begin(), pages.end(),
                         [](const std::string& page) { return page.find("Notes") != std::string::npos; });
        ASSERT_NE(pages.end(), notes) << report.text;
        EXPECT_NE(std::string::npos, notes->find(shown.back().file)) << "the notes follow the last image:\n" << *notes;
        EXPECT_EQ(static_cast<int>(notes - pages.begin()) + 1, report.picturePages.back());
    }
    ExpectTemplatesUnchanged();
}

TEST_F(MultiPageReport, AFailureShowsTheErrorsTextThenTheCallAndMemberThatFailed)
{
    ThermoDoc* document = OpenImages(1);
    ASSERT_NE(nullptr, document);
    // The add-in is no longer among the word processor's add-ins.
    RemoveSkandorFromWord();
    test::ModalScript script;
    script.Dialog(IDOK, Choose("Standard")).MessageBox(IDOK);
    EXPECT_EQ(0, RunMultiPageReport());
    ASSERT_EQ(2u, script.Requests().size());
    const std::string text = script.Requests()[1].text.GetString();
    EXPECT_EQ(0u, text.find("Invalid index.\n\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\"SkandorAddin.WordConnect\" (Application.COMAddIns.Item)")) << text;
    EXPECT_NE(std::string::npos, text.find("does not exist")) << text << "\n(the word processor's own words follow)";
    EXPECT_EQ(0u, script.Requests()[1].type & MB_ICONMASK) << "no icon";
    EXPECT_TRUE(m_opened.empty());
    EXPECT_FALSE(fs::exists(m_reports) && !fs::is_empty(m_reports)) << "no report file";
    ExpectTemplatesUnchanged();
}

TEST_F(MultiPageReport, AReportThatCannotBeSavedSaysWhereAndLeavesTheTemplate)
{
    ThermoDoc* document = OpenImages(1);
    ASSERT_NE(nullptr, document);
    // A file stands where the reports folder should be made.
    std::ofstream(m_reports) << "not a folder";
    test::ModalScript script;
    script.Dialog(IDOK, Choose("Standard")).MessageBox(IDOK);
    EXPECT_EQ(0, RunMultiPageReport());
    ASSERT_EQ(2u, script.Requests().size());
    const std::string text = script.Requests()[1].text.GetString();
    // The system's reason first, then where; no function of the program's inside.
    EXPECT_EQ(std::string(std::strerror(ENOTDIR)) + "\n\nThe report cannot be saved: the folder \"" + m_reports +
                  "\" cannot be made",
              text);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ("not a folder", test::ReadBackFile(m_reports));
    ExpectTemplatesUnchanged();
}

TEST_F(MultiPageReport, AReportTheWordProcessorCannotSaveShowsTheSystemsReason)
{
    ThermoDoc* document = OpenImages(1);
    ASSERT_NE(nullptr, document);
    // The reports folder takes no files.
    fs::create_directories(m_reports);
    test::UnwritablePath locked(m_reports);
    if (!locked.Holds())
        GTEST_SKIP() << locked.Why();
    // What the system answers a new file there.
    errno = 0;
    const int probe = ::open((m_reports + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_LT(probe, 0);
    const std::string reason = std::strerror(errno);
    test::ModalScript script;
    script.Dialog(IDOK, Choose("Standard")).MessageBox(IDOK);
    EXPECT_EQ(0, RunMultiPageReport());
    locked.Restore();
    ASSERT_EQ(2u, script.Requests().size());
    const std::string text = script.Requests()[1].text.GetString();
    // The reason, then the file once: nothing of the word processor's members.
    const std::string saving = reason + "\n\nThe report cannot be saved as \"" + m_reports + "/";
    EXPECT_EQ(0u, text.find(saving)) << text;
    EXPECT_EQ(text.size() - 6, text.find(".docx\"", saving.size())) << text;
    EXPECT_EQ(std::string::npos, text.find(m_reports, saving.size())) << "the file is named once: " << text;
    EXPECT_EQ(std::string::npos, text.find("Document.SaveAs")) << text;
    EXPECT_EQ(std::string::npos, text.find("::")) << text;
    EXPECT_EQ(std::string::npos, text.find("Unknown error")) << text;
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(fs::is_empty(m_reports)) << "no report file, whole or in part";
    ExpectTemplatesUnchanged();
}

// Report after report over the same images, each report window closed by the user when read: the
// word processor's documents, the pictures and the report objects of a run go with its window,
// and making a report leaves the analysis as it was.
TEST_F(MultiPageReport, ReportsGiveTheirMemoryBackAndLeaveTheAnalysisUnchanged)
{
    ThermoDoc* document = OpenImages(2);
    ASSERT_NE(nullptr, document);
    PlaceObjects(document);
    ASSERT_TRUE(document->GetWorkflow()->IsModified(document)) << "the objects placed are changes";
    // The analysis as the user saved it.
    ASSERT_TRUE(document->GetWorkflow()->SaveChanges(document, nullptr, 0));
    ASSERT_FALSE(document->GetWorkflow()->IsModified(document));
    const long documentsBefore = OpenWordDocuments();
    const long aliveBefore = word::LiveDocumentCount();

    size_t afterSecond = 0;
    for (int run = 1; run <= 20; ++run)
    {
        SCOPED_TRACE(run);
        m_opened.clear();
        {
            test::ModalScript script;
            script.Dialog(IDOK, Choose("Standard"))
                .Dialog(IDOK, [](CWnd& progress) { progress.SendMessage(WM_TIMER, 0, 0); });
            ASSERT_EQ(1, RunMultiPageReport());
        }
        ASSERT_EQ(1u, m_opened.size());
        EXPECT_FALSE(document->GetWorkflow()->IsModified(document)) << "a report changes nothing of the analysis";
        EXPECT_FALSE(document->IsModified());
        CCmdUI save;
        save.m_nID = 33549; // File › Save Changes
        save.DoUpdate(m_app.m_pMainWnd, TRUE);
        EXPECT_FALSE(save.m_bEnabled) << "nothing to save";
        // The user reads the report and closes its window.
        const HWND window = ReportWindow(m_opened[0]);
        ASSERT_NE(nullptr, window) << m_opened[0];
        ::SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        afx::PumpPending();
        EXPECT_EQ(nullptr, ReportWindow(m_opened[0]));
        EXPECT_EQ(documentsBefore, OpenWordDocuments()) << "the report's document closed with its window";
        // Documents an earlier test of the process left to the word processor may go meanwhile.
        EXPECT_LE(word::LiveDocumentCount(), aliveBefore) << "nothing holds the closed report's document";
        if (run == 2)
            afterSecond = LiveHeapBytes();
    }
    const size_t afterTwentieth = LiveHeapBytes();
    // The program's output goes to its log while it runs: the figures go to the test's record.
    RecordProperty("heap_after_2nd_report", std::to_string(afterSecond));
    RecordProperty("heap_after_20th_report", std::to_string(afterTwentieth));
    EXPECT_LE(afterTwentieth, afterSecond + 4u * 1024 * 1024)
        << "kept after 18 more reports: " << (afterTwentieth - afterSecond) / 1024 << " KB";
}
} // namespace quarnet
