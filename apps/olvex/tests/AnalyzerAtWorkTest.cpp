// The analyser through the program's own frame on folders as users have them: Multi-Image Analysis
// of a folder of many images shows at once and gives the images back, its columns give the pictures
// the width and keep the focused image in sight; the properties of an unreadable image name its
// folder; printed labels keep one size whatever the images' pixel size; the Inspector reads its
// values with the digits the settings give as soon as they are changed; the buttons of the Image
// View and Tools bars name their commands.

#include "OlvexTestSupport.h"

#include "afx/PreviewView.h"
#include "afx/WndImpl.h"
#include "gdi/DC.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnalyzerView.h"
#include "olvex/DialogSettings.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic/OvShape.h"
#include "ovlogic_desk/OlvexSettings.h"
#include "ovlogic_desk/OvAnalysisPrintView.h"
#include "testsupport/ModalScript.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>
#include <chrono>
#include <cmath>
#include <thread>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

constexpr UINT kMultiImage = 32828, kSettings = 32970, kAdjustView = 33023;

// A universal thermogram of the size with a warm spot that moves with the number.
bool WriteThermogram(const std::string& path, int width, int height, int number)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    const double ambient = 293.15;
    t->m_ambient = CurrentTemperatureUnit().FromKelvin(&ambient);
    t->m_atmosphere = t->m_ambient;
    std::vector<double> values(static_cast<size_t>(width) * height);
    const double spotX = width * ((number * 37) % 80 + 10) / 100.0, spotY = height * ((number * 23) % 80 + 10) / 100.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double d2 = (x - spotX) * (x - spotX) + (y - spotY) * (y - spotY);
            const double kelvin = 293.15 + 5.0 * x / width + 40.0 * std::exp(-d2 / (width * 2.0));
            values[static_cast<size_t>(y) * width + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, CString(path.c_str()), values.data()) != FALSE;
}

class AnalyzerAtWork : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;

    AnalyzerAtWork()
    {
        // The program's types, registered as the program does before anything is read or written.
        RegisterOlvexImagingTypes();
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
    }
    ~AnalyzerAtWork() override
    {
        SetViewFactories({});
        COlvexSettings::Reset();
    }
    // A folder of generated images of one size.
    std::string Folder(const char* name, int count, int width, int height)
    {
        const std::string folder = MakeFolder(m_root.Path() + "/Documents/" + name);
        for (int i = 0; i < count; ++i)
        {
            char file[32];
            std::snprintf(file, sizeof file, "/IR_%04d.irsu", i + 1);
            EXPECT_TRUE(WriteThermogram(folder + file, width, height, i));
        }
        return folder;
    }
    static CAnalyzerView* Analyse(ProgramRun& run, const std::string& folder)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        return dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
    }
    static int LoadedCount(const COvAnalysisView& analysis)
    {
        int loaded = 0;
        const MeasurementOrderPtr& order = analysis.GetMeasurements();
        for (int i = 0; order && i < order->GetCount(); ++i)
            loaded += order->GetAt(i)->IsLoaded() ? 1 : 0;
        return loaded;
    }
};

// The height of the first text line (light on the cell's dark face) below the top of the first
// cell of a printed page, in the page's pixels; 0 when none is found.
int FirstTextLineHeight(CPreviewView& preview, int width)
{
    CBitmap page;
    if (!preview.RenderPage(1, width, page))
        return 0;
    BITMAP info{};
    if (page.GetObject(sizeof info, &info) == 0)
        return 0;
    CDC dc;
    dc.Attach(::CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&page);
    const auto light = [&dc](int x, int y)
    {
        const COLORREF c = dc.GetPixel(x, y);
        return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
    };
    const auto dark = [&dc](int x, int y)
    {
        const COLORREF c = dc.GetPixel(x, y);
        return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
    };
    // The first cell: the first row with a run of its dark face; then the rows with light text in
    // its left third, up to the first row without.
    int top = -1, left = 0, right = 0;
    for (int y = 0; y < info.bmHeight && top < 0; ++y)
        for (int x = 0; x + 20 < info.bmWidth; ++x)
            if (dark(x, y) && dark(x + 10, y) && dark(x + 20, y))
            {
                top = y;
                left = x;
                right = std::min(static_cast<int>(info.bmWidth), x + info.bmWidth / 3);
                break;
            }
    int first = -1, last = -1;
    for (int y = top; top >= 0 && y < info.bmHeight && (first < 0 || last == y - 1); ++y)
    {
        bool text = false;
        for (int x = left; x < right && !text; ++x)
            text = light(x, y);
        if (text)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    dc.SelectObject(old);
    return first < 0 ? 0 : last - first + 1;
}
} // namespace

TEST_F(AnalyzerAtWork, MultiImageAnalysisOfAFolderShowsBeforeItsImagesAreReadAndGivesThemBack)
{
    const std::string folder = Folder("Survey", 48, 320, 240);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    ASSERT_TRUE(analysis.GetFocusedMeasurement());
    ASSERT_EQ(analysis.GetMeasurements()->GetCount(), 48);
    EXPECT_EQ(LoadedCount(analysis), 1) << "one image, the one on screen";
    analysis.SetAutoZoom(TRUE, 4);

    // The command returns with the grid laid out and nothing more read.
    frame.OnCmdMsg(kMultiImage, CN_COMMAND, nullptr, nullptr);
    ASSERT_TRUE(analysis.IsMultiView());
    const size_t onScreen = analysis.GetVisibleImages().size();
    ASSERT_GT(onScreen, 4u);
    EXPECT_EQ(LoadedCount(analysis), 1);
    EXPECT_TRUE(analysis.IsFillingCells());

    // Then the cells on screen fill as the program goes on.
    for (int round = 0; round < 4000 && analysis.IsFillingCells(); ++round)
    {
        afx::PumpPending(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(analysis.IsFillingCells());
    for (PersistMeasurement* image : analysis.GetVisibleImages())
        EXPECT_TRUE(image->IsLoaded()) << image->GetDisplayName().GetString();
    afx::PumpPending();
    EXPECT_LE(LoadedCount(analysis), static_cast<int>(onScreen) + COvAnalysisView::kCachedImages);

    // Through the folder and back to one image: only the focused one stays read.
    analysis.SetScrollPosition(CPoint(0, 1 << 20));
    analysis.FillCellsNow();
    EXPECT_LE(LoadedCount(analysis),
              static_cast<int>(analysis.GetVisibleImages().size()) + COvAnalysisView::kCachedImages);
    RunCommand(&frame, kMultiImage);
    ASSERT_FALSE(analysis.IsMultiView());
    EXPECT_EQ(LoadedCount(analysis), 1);
    EXPECT_TRUE(analysis.GetFocusedImage()->IsLoaded());
}

TEST_F(AnalyzerAtWork, TheMultiViewsColumnsGiveThePicturesTheWidthAndKeepTheFocusedImageInSight)
{
    const std::string folder = Folder("Columns", 1, 640, 480);
    for (int i = 2; i <= 40; ++i)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/IR_%04d.irsu", i);
        fs::copy_file(folder + "/IR_0001.irsu", folder + file);
    }
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    COvAnalysisView& analysis = frame.GetAnalysisView();
    analysis.MoveWindow(0, 0, 1200, 800);
    ASSERT_EQ(analysis.GetImageDetails(), COvAnalysisView::kDefaultDetails);
    RunCommand(&frame, kMultiImage);
    ASSERT_TRUE(analysis.IsMultiView());
    // One of the last images is the one the user works on.
    analysis.SetFocusedImage(analysis.GetMeasurements()->GetAt(37));
    for (const int columns : {4, 5, 6})
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL, [columns](CWnd& dialog)
                      { dialog.SetDlgItemText(CDialogAdjustAnaView::kColumns, std::to_string(columns).c_str()); });
        RunCommand(&frame, kAdjustView);
        ASSERT_EQ(analysis.GetAutoZoomColumns(), columns);
        const CRect area = analysis.GetViewRect();
        EXPECT_LE(area.right, 1200);
        for (int i = 0; i < analysis.GetMeasurements()->GetCount(); ++i)
        {
            PersistMeasurement* image = analysis.GetMeasurements()->GetAt(i);
            const CRect cell = analysis.GetCellRect(image), ir = analysis.GetImageRect(image);
            // The thermogram and, beside it, the counterpart's place of the same width.
            OvAnalysisHitInfo hit;
            analysis.HitTestEx(CPoint(ir.right + 6 + ir.Width() / 2, ir.CenterPoint().y), hit);
            EXPECT_EQ(hit.part, OvAnalysisHitInfo::partVisual) << columns << " columns, image " << i;
            EXPECT_GE(2 * ir.Width(), cell.Width() / 2) << columns << " columns, image " << i;
            EXPECT_GE(cell.left, area.left) << columns << " columns, image " << i;
            EXPECT_LE(cell.right, area.right) << columns << " columns, image " << i;
        }
        CRect seen;
        const CRect focused = analysis.GetCellRect(analysis.GetFocusedImage());
        EXPECT_TRUE(seen.IntersectRect(&area, &focused) && seen == focused) << columns << " columns";
    }
}

TEST_F(AnalyzerAtWork, PrintedLabelsHaveOneSizeWhateverThePixelSizeOfTheImages)
{
    const std::string small = Folder("Small", 2, 160, 120);
    const std::string large = Folder("Large", 2, 640, 480);
    std::vector<int> heights;
    for (const std::string& folder : {small, large})
    {
        ProgramRun run({"/KillSplash"});
        CAnalyzerView* view = Analyse(run, folder);
        ASSERT_TRUE(view);
        CMainFrame* frame = run.Frame();
        RunCommand(frame, kPrintAll);
        ASSERT_TRUE(frame->IsInPrintPreview());
        auto* preview = dynamic_cast<CPreviewView*>(frame->GetActiveView());
        ASSERT_TRUE(preview);
        heights.push_back(FirstTextLineHeight(*preview, 1200));
        preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
        afx::PumpPending();
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_GT(heights[0], 3);
    EXPECT_NEAR(heights[0], heights[1], 1) << "the file names are printed at one size";
}

TEST_F(AnalyzerAtWork, TheInspectorShowsTheDigitsOfTheSettingsAtOnce)
{
    test::TemperatureSettingsScope temperature{"C", "1"};
    const std::string folder = Folder("Digits", 1, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisFrame& frame = view->GetFrame();
    CMeasurement* image = frame.GetAnalysisView().GetFocusedMeasurement();
    ASSERT_TRUE(image);
    RunCommand(&frame, kSpotTool);
    const CRect ir = frame.GetAnalysisView().GetImageRect(image);
    frame.GetAnalysisView().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ir.CenterPoint().x, ir.CenterPoint().y));
    frame.GetAnalysisView().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(ir.CenterPoint().x, ir.CenterPoint().y));
    afx::PumpPending();
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    // The digits after the decimal separator of the first temperature the Inspector shows.
    const auto digits = [&view]
    {
        for (const auto& [name, value] : view->GetInspector().GetRows())
            if (const int degree = value.Find("\xC2\xB0"); degree > 0)
            {
                CString number = value.Left(degree);
                number.TrimRight();
                const int point = std::max(number.ReverseFind('.'), number.ReverseFind(','));
                return point < 0 ? 0 : number.GetLength() - point - 1;
            }
        return -1;
    };
    ASSERT_EQ(digits(), 1);

    // Two digits, and no restart now.
    test::ModalScript script;
    script.Dialog(IDOK, [](CWnd& dialog) { dialog.SetDlgItemText(CDialogSettings::IDC_PRECISION, "2"); });
    script.MessageBox(IDNO);
    run.Frame()->SendMessage(WM_COMMAND, kSettings);
    afx::PumpPending();
    EXPECT_EQ(digits(), 2) << "the spot's value reads as the settings say, without selecting it again";
    image->CancelChanges();
}

TEST_F(AnalyzerAtWork, TheImageViewAndToolsButtonsNameTheirCommandsAndPromptInTheStatusLine)
{
    const std::string folder = Folder("Bars", 1, 160, 120);
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CXTPCommandBars* bars = view->GetFrame().GetCommandBars();
    ASSERT_TRUE(bars);
    CXTPToolBar* imageView = bars->GetToolBar(COvAnalysisFrame::kImageViewBar);
    CXTPToolBar* tools = bars->GetToolBar(COvAnalysisFrame::kToolsBar);
    ASSERT_TRUE(imageView && tools);
    const struct
    {
        CXTPToolBar* bar;
        UINT id;
        const char* tip;
        const char* prompt; // the status line's text while the pointer rests on the button
    } cases[] = {
        {imageView, 32790, "Previous Image", ""},
        {imageView, 32828, "Multi-Image Analysis", ""},
        {imageView, 33023, "Adjust View", ""},
        {imageView, 32784, "Increase", ""},
        {imageView, 32785, "Decrease", ""},
        {imageView, 57643, "Undo", "Undoes the last action."},
        {imageView, 57644, "Redo", "Redoes the previously undone action."},
        {imageView, 32969, "Save All", "Save changes made to all items in the folder."},
        {imageView, 57634, "Copy with Details", ""},
        {imageView, 53371, "Rotate Image 90\xC2\xB0 Left", "Rotates image for 90 degrees counterclockwise."},
        {imageView, 33013, "Edit Notations", ""},
        {tools, 32833, "Selection Tool", ""},
        {tools, 32834, "Connection Tool", ""},
        {tools, 32862, "Spot", ""},
        {tools, 32860, "Free Line", ""},
        {tools, 32883, "Delete", ""},
    };
    CProgressStatusBar& status = run.Frame()->GetStatusBar();
    for (const auto& c : cases)
    {
        CXTPControl* button = c.bar->GetControls()->FindControl(static_cast<int>(c.id));
        ASSERT_TRUE(button) << c.id;
        EXPECT_EQ(CXTPCommandBar::ToolTipOf(*button), c.tip) << c.id;
        const CPoint at = button->GetRect().CenterPoint();
        c.bar->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        ASSERT_EQ(c.bar->GetHotControl(), button) << c.id;
        EXPECT_EQ(status.GetStatusText(), c.prompt) << c.id;
        c.bar->SendMessage(WM_MOUSELEAVE, 0, 0);
        afx::PumpPending();
    }
}

TEST_F(AnalyzerAtWork, PropertiesOfAnUnreadableImageNameItsFolder)
{
    const std::string folder = Folder("Roof 2024", 1, 160, 120);
    MakeFile(folder + "/IR_0002.irsu", "IRSU but nothing after it");
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
    RunCommand(&view->GetFrame(), 32789); // the next image: the unreadable one
    ASSERT_EQ(analysis.GetFocusedImage()->GetPath(), (folder + "/IR_0002.irsu").c_str());
    ASSERT_FALSE(analysis.GetFocusedMeasurement());
    afx::PumpPending();
    EXPECT_EQ(view->GetInspector().GetCaption(), "Properties: Roof 2024");
    bool named = false;
    for (const auto& [name, value] : view->GetInspector().GetRows())
        if (name == "Folder")
            named = value == "Roof 2024";
    EXPECT_TRUE(named) << "the Folder row names the folder";
}

TEST_F(AnalyzerAtWork, TheFilesPaneShowsTheImagesNamesWhole)
{
    const std::string folder = MakeFolder(m_root.Path() + "/Documents/Substation");
    const std::string name = "Transformer bay 3 north IR_0001.irsu";
    ASSERT_TRUE(WriteThermogram(folder + "/" + name, 160, 120, 1));
    // More images than the pane holds: its scroll bar shows.
    for (int i = 2; i <= 30; ++i)
    {
        char file[32];
        std::snprintf(file, sizeof file, "/IR_%04d.irsu", i);
        ASSERT_TRUE(WriteThermogram(folder + file, 160, 120, i));
    }
    ProgramRun run({"/KillSplash"});
    CAnalyzerView* view = Analyse(run, folder);
    ASSERT_TRUE(view);
    CAnaFolderView& files = view->GetFileList();
    CListCtrl& list = files.GetListCtrl();
    // As the list draws them: each row's picture and name fit the column, and the whole column
    // fits beside the scroll bar.
    auto* tree = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(list.GetSafeHwnd()));
    ASSERT_TRUE(tree);
    afx::PumpPending();
    EXPECT_TRUE(tree->verticalScrollBar()->isVisible());
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        EXPECT_LE(tree->sizeHintForIndex(tree->model()->index(row, 0)).width(), tree->columnWidth(0))
            << tree->topLevelItem(row)->text(0).toStdString();
    EXPECT_GE(tree->viewport()->width(), tree->columnWidth(0)) << "the names beside the scroll bar";
    int text = 0;
    {
        CDC dc;
        dc.Attach(::CreateCompatibleDC(nullptr));
        CFont* font = list.GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        text = dc.GetTextExtent(name.c_str()).cx;
        if (old)
            dc.SelectObject(old);
        dc.DeleteDC();
    }
    ASSERT_GT(text, 100);
    EXPECT_GE(list.GetColumnWidth(0), files.GetThumbnailSize() + text) << "the name column holds the name";
    CRect shown;
    files.GetClientRect(&shown);
    EXPECT_GE(shown.Width(), files.GetThumbnailSize() + text) << "the Files pane is as wide as the picture and name";
}
