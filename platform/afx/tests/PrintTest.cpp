// Printing a view: the print protocol, the print dialog and print setup through the script, the pages of
// the PDF file the printer writes (read back with pdftoppm), and the print preview in the frame.
#include "afx/Controls.h"
#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/PaintDC.h"
#include "afx/PreviewView.h"
#include "afx/PrintDialog.h"
#include "afx/PrintInfo.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr UINT IDR_PAGES = 7201;

struct PrintLog
{
    int begin = 0;
    int end = 0;
    std::vector<UINT> pages;
    bool printingFlag = true;
    int dpi = 0;
};
PrintLog g_log;

class PagesDoc : public CDocument
{
    DECLARE_DYNCREATE(PagesDoc)
};
IMPLEMENT_DYNCREATE(PagesDoc, CDocument)

// Two pages: a dark block whose place says which page it is, and the page number as text.
class PagesView : public CView
{
    DECLARE_DYNCREATE(PagesView)
public:
    void OnDraw(CDC*) override {}
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        pInfo->SetMaxPage(2);
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { ++g_log.begin; }
    void OnEndPrinting(CDC*, CPrintInfo*) override { ++g_log.end; }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        g_log.pages.push_back(pInfo->m_nCurPage);
        g_log.printingFlag = g_log.printingFlag && pDC->IsPrinting();
        g_log.dpi = pDC->GetDeviceCaps(LOGPIXELSX);
        const CRect r = pInfo->m_rectDraw;
        const int w = r.Width(), h = r.Height();
        // Page 1: the block in the top half; page 2: in the bottom half.
        const int top = pInfo->m_nCurPage == 1 ? h / 10 : h * 6 / 10;
        pDC->FillSolidRect(w / 10, top, w * 8 / 10, h * 3 / 10, RGB(20, 40, 160));
        CString text;
        text.Format("Page %u", pInfo->m_nCurPage);
        pDC->TextOut(w / 10, h / 20, text);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(PagesView, CView)
BEGIN_MESSAGE_MAP(PagesView, CView)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

class PrintApp : public CWinApp
{
public:
    PrintApp() : CWinApp("PrintTest") {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PrintApp, CWinApp)
ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

struct SdiFixture
{
    quarnet::test::ScopedQuarnetRoot root;
    quarnet::test::TempDir dir;
    PrintApp app;
    CFrameWnd* frame = nullptr;
    PagesView* view = nullptr;

    SdiFixture()
    {
        g_log = PrintLog{};
        quarnet::afx::RegisterStrings(nullptr, {{IDR_PAGES, "Pages\nPages\nPages\n\n\n\n"}});
        app.AddDocTemplate(new CSingleDocTemplate(IDR_PAGES, RUNTIME_CLASS(PagesDoc), RUNTIME_CLASS(CFrameWnd),
                                                  RUNTIME_CLASS(PagesView)));
        app.OnFileNew();
        frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
        if (frame)
        {
            frame->MoveWindow(0, 0, 700, 560);
            view = dynamic_cast<PagesView*>(frame->GetActiveView());
        }
    }
    ~SdiFixture()
    {
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            if (app.m_pMainWnd)
                app.m_pMainWnd->DestroyWindow();
        }
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
};

bool HavePdfTools()
{
    return std::system("pdftoppm -v >/dev/null 2>&1") == 0;
}

// The pages of a PDF file as pictures (pdftoppm at a low resolution).
std::vector<QImage> RenderPdf(const std::string& pdf, const std::string& prefix)
{
    const std::string cmd = "pdftoppm -r 24 -png '" + pdf + "' '" + prefix + "' 2>/dev/null";
    std::vector<QImage> pages;
    if (std::system(cmd.c_str()) != 0)
        return pages;
    for (int i = 1; i < 100; ++i)
    {
        std::string file;
        for (const char* pattern : {"%s-%d.png", "%s-%02d.png", "%s-%03d.png"})
        {
            char name[1024];
            std::snprintf(name, sizeof(name), pattern, prefix.c_str(), i);
            if (std::filesystem::exists(name))
                file = name;
        }
        if (file.empty())
            break;
        pages.push_back(QImage(QString::fromStdString(file)));
    }
    return pages;
}

// The share of a picture's pixels in the blue of the printed block, within rows [y0, y1) as fractions.
double BlueShare(const QImage& img, double y0, double y1)
{
    int blue = 0, all = 0;
    for (int y = static_cast<int>(img.height() * y0); y < static_cast<int>(img.height() * y1); ++y)
        for (int x = 0; x < img.width(); ++x, ++all)
        {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() > 120 && c.red() < 80)
                ++blue;
        }
    return all ? static_cast<double>(blue) / all : 0.0;
}

TEST(Printing, AViewPrintsTwoPagesToAPdfFile)
{
    if (!HavePdfTools())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    const std::string pdf = f.dir.File("pages.pdf");
    quarnet::test::ModalScript script;
    script.PrintDialog(IDOK, pdf.c_str());
    f.Command(ID_FILE_PRINT);

    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].minPage, 1u);
    EXPECT_EQ(script.Requests()[0].maxPage, 2u);
    EXPECT_FALSE(script.Requests()[0].printSetup);
    EXPECT_EQ(g_log.begin, 1);
    EXPECT_EQ(g_log.end, 1);
    EXPECT_EQ(g_log.pages, (std::vector<UINT>{1, 2}));
    EXPECT_TRUE(g_log.printingFlag);
    EXPECT_EQ(g_log.dpi, 300);

    const std::vector<QImage> pages = RenderPdf(pdf, f.dir.File("page"));
    ASSERT_EQ(pages.size(), 2u);
    // Each page shows its block where it drew it: the printer kept the pages apart and in order.
    EXPECT_GT(BlueShare(pages[0], 0.15, 0.35), 0.5);
    EXPECT_LT(BlueShare(pages[0], 0.65, 0.85), 0.01);
    EXPECT_GT(BlueShare(pages[1], 0.65, 0.85), 0.5);
    EXPECT_LT(BlueShare(pages[1], 0.15, 0.35), 0.01);
    // A4 portrait at 24 dpi.
    EXPECT_NEAR(pages[0].width(), 198, 2);
    EXPECT_NEAR(pages[0].height(), 281, 2);
}

TEST(Printing, APageRangeCancelAndPrintSetupAreHonoured)
{
    if (!HavePdfTools())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    quarnet::test::ModalScript script;

    // Cancelled: nothing is printed and no file is written.
    const std::string cancelled = f.dir.File("cancelled.pdf");
    script.PrintDialog(IDCANCEL, cancelled.c_str());
    f.Command(ID_FILE_PRINT);
    EXPECT_EQ(g_log.begin, 0);
    EXPECT_FALSE(std::filesystem::exists(cancelled));

    // Print setup (command 57606) turns the paper; the next job prints page 2 alone, in landscape.
    script.PrintDialog(IDOK, CString(), 0, 0, 2);
    f.Command(ID_FILE_PRINT_SETUP);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_TRUE(script.Requests()[1].printSetup);
    EXPECT_TRUE(quarnet::afx::SettingsFromBlocks(f.app.m_hDevMode, f.app.m_hDevNames).landscape);

    const std::string second = f.dir.File("second.pdf");
    script.PrintDialog(IDOK, second.c_str(), 2, 5);
    f.Command(ID_FILE_PRINT);
    EXPECT_TRUE(script.Requests()[2].landscape);
    EXPECT_EQ(g_log.pages, (std::vector<UINT>{2}));
    const std::vector<QImage> pages = RenderPdf(second, f.dir.File("second"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(pages[0].width(), pages[0].height());
}

// Leaves the print dialog requests to the real user interface and answers the rest from the script.
class PersonPrints
{
public:
    // Made after the script, whose hook it wraps.
    explicit PersonPrints(const quarnet::test::ModalScript&)
    {
        m_script = quarnet::afx::SetModalHook(nullptr);
        quarnet::afx::SetModalHook(
            [this](const quarnet::afx::ModalRequest& req, quarnet::afx::ModalAnswer& ans)
            {
                if (req.kind == quarnet::afx::ModalKind::PrintDialog)
                {
                    ++printRequests;
                    return false;
                }
                return m_script(req, ans);
            });
    }
    ~PersonPrints() { quarnet::afx::SetModalHook(std::move(m_script)); }
    int printRequests = 0;

private:
    quarnet::afx::ModalHook m_script;
};

// Print setup that nobody scripts shows its own dialog: what a person chooses there (by mouse) is what
// the next job prints with; Cancel keeps the printer as it was.
TEST(Printing, PrintSetupShowsItsDialogAndTheNextJobUsesTheChoice)
{
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    struct Shown
    {
        CString caption, printer, copies;
        bool portrait = false;
    } shown;
    const auto clickOn = [](CWnd& dlg, int id)
    {
        QWidget* widget = quarnet::afx::detail::WidgetOf(dlg.GetDlgItem(id)->m_hWnd);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
    };
    {
        quarnet::test::ModalScript script;
        PersonPrints person(script);
        script.Dialog(IDOK,
                      [&](CWnd& dlg)
                      {
                          dlg.GetWindowText(shown.caption);
                          dlg.GetDlgItem(1136)->GetWindowText(shown.printer);
                          dlg.GetDlgItemText(1154, shown.copies);
                          shown.portrait = dlg.IsDlgButtonChecked(1056) == BST_CHECKED;
                          clickOn(dlg, 1057); // Landscape
                          dlg.SetDlgItemText(1154, "3");
                          std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                          quarnet::afx::detail::WidgetOf(dlg.m_hWnd)
                              ->grab()
                              .save(QString(QUARNET_GALLERY_DIR) + "/print-setup.png", "PNG");
                      });
        f.Command(ID_FILE_PRINT_SETUP);
        EXPECT_EQ(person.printRequests, 1);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].kind, quarnet::afx::ModalKind::Dialog);
    }
    EXPECT_STREQ(shown.caption.GetString(), "Print Setup");
    EXPECT_STREQ(shown.printer.GetString(), quarnet::gdi::kPdfPrinterName);
    EXPECT_STREQ(shown.copies.GetString(), "1");
    EXPECT_TRUE(shown.portrait);
    quarnet::gdi::PrinterSettings chosen = quarnet::afx::SettingsFromBlocks(f.app.m_hDevMode, f.app.m_hDevNames);
    EXPECT_TRUE(chosen.landscape);
    EXPECT_EQ(chosen.copies, 3);

    // Cancel in the dialog changes nothing, whatever was clicked.
    {
        quarnet::test::ModalScript script;
        PersonPrints person(script);
        script.Dialog(IDCANCEL, [&](CWnd& dlg) { clickOn(dlg, 1056); });
        f.Command(ID_FILE_PRINT_SETUP);
    }
    chosen = quarnet::afx::SettingsFromBlocks(f.app.m_hDevMode, f.app.m_hDevNames);
    EXPECT_TRUE(chosen.landscape);
    EXPECT_EQ(chosen.copies, 3);

    // A count of copies out of range keeps the dialog open on its field.
    {
        quarnet::test::ModalScript script;
        PersonPrints person(script);
        script.Dialog(IDOK, [](CWnd& dlg) { dlg.SetDlgItemText(1154, "0"); }).MessageBox(IDOK).Dialog(IDCANCEL);
        f.Command(ID_FILE_PRINT_SETUP);
    }
    EXPECT_EQ(quarnet::afx::SettingsFromBlocks(f.app.m_hDevMode, f.app.m_hDevNames).copies, 3);

    // The next job prints in landscape.
    f.Command(ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(g_log.pages, (std::vector<UINT>{1, 2}));
    if (HavePdfTools())
    {
        std::string pdf;
        for (const auto& e : std::filesystem::recursive_directory_iterator(f.root.Path()))
            if (e.path().extension() == ".pdf")
                pdf = e.path().string();
        const std::vector<QImage> pages = RenderPdf(pdf, f.dir.File("setup"));
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_GT(pages[0].width(), pages[0].height());
    }
}

TEST(Printing, DirectPrintingAsksNothingAndNeverOverwritesAnEarlierJob)
{
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    // No dialog: the job goes to a new file named after the document in the documents folder.
    f.Command(ID_FILE_PRINT_DIRECT);
    f.Command(ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(g_log.pages, (std::vector<UINT>{1, 2, 1, 2}));
    const std::string docs = f.root.Path();
    std::vector<std::string> pdfs;
    for (const auto& e : std::filesystem::recursive_directory_iterator(docs))
        if (e.path().extension() == ".pdf")
            pdfs.push_back(e.path().filename().string());
    std::sort(pdfs.begin(), pdfs.end());
    EXPECT_EQ(pdfs, (std::vector<std::string>{"Pages (2).pdf", "Pages.pdf"}));
}

TEST(Frames, ClosingTheMainFrameAsksItsDocumentsThenClosesThemAndItself)
{
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    f.view->GetDocument()->SetModifiedFlag();
    const HWND frame = f.frame->m_hWnd;
    quarnet::test::ModalScript script;
    script.MessageBox(IDCANCEL).MessageBox(IDNO);
    f.frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(frame)); // cancelled
    f.frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(f.app.m_pMainWnd, nullptr);
    EXPECT_EQ(f.app.GetOpenDocumentCount(), 0);
}

QImage Grab(HWND h)
{
    QWidget* w = quarnet::afx::detail::WidgetOf(h);
    return w ? w->grab().toImage() : QImage();
}

TEST(PrintPreview, ShowsThePagesInTheFrameAndClosingTheFrameClosesOnlyThePreview)
{
    SdiFixture f;
    ASSERT_NE(f.view, nullptr);
    f.frame->ShowWindow(SW_SHOW);
    f.Command(ID_FILE_PRINT_PREVIEW);

    auto* preview = dynamic_cast<CPreviewView*>(f.frame->GetActiveView());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(f.frame->IsInPrintPreview());
    EXPECT_FALSE(f.view->IsWindowVisible()); // the view gave its place to the preview
    EXPECT_EQ(g_log.begin, 1);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);

    quarnet::afx::PumpPending();
    QImage shown = Grab(preview->m_hWnd);
    ASSERT_FALSE(shown.isNull());
    // The page sits in the middle of the preview with its block in its upper half.
    EXPECT_GT(BlueShare(shown, 0.1, 0.4), 0.05);
    EXPECT_LT(BlueShare(shown, 0.6, 0.9), 0.01);
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(Grab(f.frame->m_hWnd).save(QString(QUARNET_GALLERY_DIR) + "/print-preview.png", "PNG"));

    // The next page shows the second page's block in its lower half; there is no third page.
    f.Command(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    f.Command(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    quarnet::afx::PumpPending();
    shown = Grab(preview->m_hWnd);
    EXPECT_GT(BlueShare(shown, 0.6, 0.9), 0.05);

    // Closing the frame while the preview is shown closes the preview and nothing else.
    const HWND previewHwnd = preview->m_hWnd;
    f.frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(f.frame->m_hWnd));
    EXPECT_FALSE(::IsWindow(previewHwnd));
    EXPECT_FALSE(f.frame->IsInPrintPreview());
    EXPECT_EQ(f.frame->GetActiveView(), f.view);
    EXPECT_TRUE(f.view->IsWindowVisible());
    EXPECT_EQ(g_log.end, 1);
    EXPECT_FALSE(::GetDlgItem(f.frame->m_hWnd, AFX_IDW_PREVIEW_BAR));
}
} // namespace
