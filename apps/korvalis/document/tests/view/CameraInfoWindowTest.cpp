#include "korvalis/document/CameraInfoWindow.h"

#include "afx/Clipboard.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "com/HGlobal.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{
// A gradient thermogram with chosen header flags, a time stamp, a serial number and a message.
class FlaggedImage : public GradientImage
{
public:
    // A live camera's frame counter, its increment and the time since the previous frame (a
    // negative span: no processing frame).
    struct Counter
    {
        WORD index;
        WORD increment;
        double span;
    };
    FlaggedImage(uint32_t presence, std::optional<Counter> counter = std::nullopt)
        : GradientImage(32, 24), m_presence(presence), m_counter(counter)
    {
    }
    static CRefcountPtr<CPreloadImage> Make(uint32_t presence, std::optional<Counter> counter = std::nullopt)
    {
        return CRefcountPtr<CPreloadImage>(new FlaggedImage(presence, counter));
    }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!GradientImage::LoadThermo(thermo, flags))
            return 0;
        if (m_counter)
        {
            auto* state = new KaloAutomationState;
            state->SetAcquisitionFrame(m_counter->index, m_counter->increment);
            state->SetProcessingFrame(m_counter->span >= 0 ? 1 : 0);
            state->SetFrameTimeSpan(m_counter->span);
            thermo->m_automationState = CRefcountPtr<IRefCounterBase>(state);
        }
        thermo->m_presence = m_presence;
        thermo->m_dateTime = 45000.5; // 2023-03-15 12:00
        std::strncpy(thermo->m_serial, "SN-4711", sizeof(thermo->m_serial) - 1);
        std::strncpy(thermo->m_message, "roof, north side", sizeof(thermo->m_message) - 1);
        // The calibration range in the current unit (Celsius), as the readers state it.
        thermo->m_fullMin = -20.0;
        thermo->m_fullMax = 120.0;
        return 1;
    }

private:
    uint32_t m_presence;
    std::optional<Counter> m_counter;
};

class LiveSupply : public RealtimeSupply
{
public:
    bool IsLive() const override { return true; }
};

constexpr uint32_t kNamed = CThermo::pfFileTitle;
constexpr uint32_t kDated = CThermo::pfFileTitle | CThermo::pfDateTime;
constexpr uint32_t kFull =
    CThermo::pfFileTitle | CThermo::pfDateTime | CThermo::pfSerial | CThermo::pfFullRange | CThermo::pfMessage;

struct InfoFixture
{
    test::ScopedQuarnetRoot root;
    CWnd host;
    ThermoDoc doc;
    CameraInfoWindow info;

    InfoFixture()
    {
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        host.CreateEx(0, "InfoHost", "Tools", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 400), nullptr, 0);
        info.Create(&host);
        info.ShowWindow(SW_SHOW);
        AppMessageSender starter;
        // The first frame of the set names the document the window follows.
        doc.SendAppMessage(AppMsg::FirstFramePresented, 0, nullptr, &doc);
    }
    ~InfoFixture()
    {
        info.DestroyWindow();
        host.DestroyWindow();
    }
    void Show(uint32_t presence) { ASSERT_TRUE(doc.ShowLiveImage(FlaggedImage::Make(presence), 1)); }
    void Present() { doc.SendAppMessage(AppMsg::FramePresented, 1, nullptr, &doc); }
    std::vector<CString> Rows() const
    {
        std::vector<CString> rows;
        for (int i = 0; i < info.GetItemCount(); ++i)
            rows.push_back(info.GetPropertyId(i));
        return rows;
    }
    CString Value(const char* id) const
    {
        const int row = info.FindRow(id);
        return row < 0 ? CString("<none>") : info.GetItemText(row, 1);
    }
};

std::vector<CString> Ids(std::initializer_list<const char*> ids)
{
    return std::vector<CString>(ids.begin(), ids.end());
}
} // namespace

TEST(CameraInfoWindow, RowsFollowTheThermogramsFlags)
{
    struct Case
    {
        uint32_t presence;
        bool live;
        std::vector<CString> rows;
    };
    const Case cases[] = {
        {0, false, Ids({"id_system", "id_size", "id_temp_offset"})},
        {kNamed, false, Ids({"id_system", "id_filename", "id_size", "id_temp_offset"})},
        // Date and time only with flag 0x100; the time delta only while a live supply is attached.
        {kDated, false, Ids({"id_system", "id_filename", "id_size", "id_date", "id_time", "id_temp_offset"})},
        {kDated, true,
         Ids({"id_system", "id_filename", "id_size", "id_date", "id_time", "id_time_delta", "id_temp_offset"})},
        {kFull, false,
         Ids({"id_system", "id_filename", "id_serial_number", "id_size", "id_date", "id_time", "id_calibration_range",
              "id_temp_offset", "id_message"})},
    };
    for (const Case& c : cases)
    {
        InfoFixture f;
        if (c.live)
            f.doc.SetRealtimeSupply(new LiveSupply);
        f.Show(c.presence);
        EXPECT_EQ(c.rows, f.Rows()) << std::hex << c.presence << " live " << c.live;
    }

    InfoFixture f;
    f.Show(kFull);
    EXPECT_EQ(CString("32x24"), f.Value("id_size"));
    EXPECT_EQ(CString("gradient.irsu"), f.Value("id_filename"));
    EXPECT_EQ(CString("SN-4711"), f.Value("id_serial_number"));
    EXPECT_EQ(CString("roof, north side"), f.Value("id_message"));
    EXPECT_FALSE(f.Value("id_date").IsEmpty());
    // The values as they are, not taken for Kelvin and converted again (-293.1 - -153.1).
    const CString range = f.Value("id_calibration_range");
    EXPECT_EQ(0, range.Find("-20.0")) << range.GetString();
    EXPECT_NE(-1, range.Find(" - 120.0")) << range.GetString();
    EXPECT_EQ(CString("Image size"), f.info.GetItemText(f.info.FindRow("id_size"), 0));
    // Date and time are read-only edit cells, the frame tag a cell with a button.
    EXPECT_EQ(IEntryItem::kEdit, f.info.GetEntryItem(f.info.FindRow("id_date"), 1)->GetKind());
    EXPECT_TRUE(f.info.GetEntryItem(f.info.FindRow("id_date"), 1)->IsReadOnly());
    EXPECT_EQ(IEntryItem::kCustom, f.info.GetEntryItem(f.info.FindRow("id_message"), 1)->GetKind());

    // The image set closes: the table empties.
    f.doc.SendAppMessage(AppMsg::ImageSetRestarted, 0, nullptr, &f.doc);
    EXPECT_EQ(0, f.info.GetItemCount());
    EXPECT_EQ(nullptr, f.info.GetDocument());
}

TEST(CameraInfoWindow, ImageChangesRefreshOnlyTheirCells)
{
    test::SettableClock clock;
    InfoFixture f;
    f.Show(kFull);
    const CString range = f.Value("id_calibration_range");
    f.info.TakeInvalidatedCellCount();
    const int refreshes = f.info.GetRefreshCount();

    // The calibration range changes behind the window's back; offset and correction messages do
    // not touch that cell.
    f.doc.GetThermo()->m_fullMax = 100.0;
    f.doc.SendAppMessage(AppMsg::ObjectChanged, 3, nullptr, &f.doc);
    f.doc.SendAppMessage(AppMsg::ObjectChanged, 2, nullptr, &f.doc);
    EXPECT_EQ(refreshes + 2, f.info.GetRefreshCount());
    EXPECT_EQ(range, f.Value("id_calibration_range"));
    EXPECT_EQ(0, f.info.TakeInvalidatedCellCount()) << "the offset text did not change";

    // A live frame of the same thermogram refreshes every value, at most every 100 ms, and only
    // the changed cell is repainted.
    clock.Advance(50);
    f.Present();
    EXPECT_EQ(range, f.Value("id_calibration_range")) << "within 100 ms of the last refresh";
    clock.Advance(60);
    f.Present();
    EXPECT_NE(range, f.Value("id_calibration_range"));
    EXPECT_EQ(1, f.info.TakeInvalidatedCellCount());
    EXPECT_EQ(1, f.info.GetRebuildCount()) << "live frames of the same rows never rebuild";
}

// Two live frames back to back: the second comes within the refresh interval and waits; it is shown
// at the first idle moment once the interval has passed, and a timer brings that moment when nothing
// else happens.
TEST(CameraInfoWindow, AFrameThatCameTooSoonIsShownOnceTheIntervalHasPassed)
{
    test::SettableClock clock;
    InfoFixture f;
    f.Show(kDated);
    CThermo* thermo = f.doc.GetThermo();
    ASSERT_NE(nullptr, thermo);
    constexpr double kSecond = 1.0 / 86400.0;
    const auto present = [&](int seconds)
    {
        thermo->m_dateTime = 45000.5 + seconds * kSecond;
        f.Present();
    };
    clock.Advance(500);
    present(1);
    const CString first = f.Value("id_time");
    present(2);
    EXPECT_EQ(first, f.Value("id_time")) << "within 100 ms of the last refresh";
    EXPECT_TRUE(f.info.HasSkippedRefresh());

    // Idle before the interval has passed keeps the limit.
    const int refreshes = f.info.GetRefreshCount();
    f.doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(refreshes, f.info.GetRefreshCount());
    clock.Advance(100);
    f.doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    const CString second = f.Value("id_time");
    EXPECT_NE(first, second) << "the second frame's time";
    EXPECT_EQ(refreshes + 1, f.info.GetRefreshCount());
    EXPECT_FALSE(f.info.HasSkippedRefresh());
    f.doc.SendAppMessage(AppMsg::Idle, 1, nullptr);
    EXPECT_EQ(refreshes + 1, f.info.GetRefreshCount()) << "nothing more to show";

    // The last frame of a run came too soon and the program falls idle at once: the timer shows it.
    present(3);
    EXPECT_EQ(second, f.Value("id_time"));
    f.doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(second, f.Value("id_time"));
    clock.Advance(100);
    afx::PumpPending();
    EXPECT_NE(second, f.Value("id_time")) << "the third frame's time";
    EXPECT_FALSE(f.info.HasSkippedRefresh());
}

TEST(CameraInfoWindow, AHiddenPaneCatchesUpOnceWhenShown)
{
    test::SettableClock clock;
    InfoFixture f;
    f.Show(kDated);
    f.info.ShowWindow(SW_HIDE);
    const int rebuilds = f.info.GetRebuildCount();
    const int refreshes = f.info.GetRefreshCount();
    // Playback while hidden: each frame a new thermogram.
    for (int i = 0; i < 10; ++i)
    {
        f.Show(kDated);
        clock.Advance(200);
    }
    EXPECT_TRUE(f.info.HasPendingRebuild());
    EXPECT_EQ(rebuilds, f.info.GetRebuildCount());
    f.info.ShowWindow(SW_SHOW);
    // One catch-up: the rows called for are the ones on show, so they take the last values.
    EXPECT_EQ(rebuilds, f.info.GetRebuildCount());
    EXPECT_EQ(1, f.info.GetRefillCount());
    EXPECT_FALSE(f.info.HasPendingRebuild());

    // Live frames of the one thermogram while hidden: one refresh when shown.
    f.info.ShowWindow(SW_HIDE);
    for (int i = 0; i < 10; ++i)
    {
        clock.Advance(200);
        f.Present();
    }
    EXPECT_TRUE(f.info.HasPendingRefresh());
    const int before = f.info.GetRefreshCount();
    f.info.ShowWindow(SW_SHOW);
    EXPECT_EQ(before + 1, f.info.GetRefreshCount());
    EXPECT_EQ(rebuilds, f.info.GetRebuildCount());
    EXPECT_EQ(refreshes + 2, f.info.GetRefreshCount()) << "one with the catch-up, one now";
}

TEST(CameraInfoWindow, TheNextThermogramThatCallsForTheSameRowsTakesThemOver)
{
    test::SettableClock clock;
    InfoFixture f;
    f.doc.SetRealtimeSupply(new LiveSupply);
    ASSERT_TRUE(f.doc.ShowLiveImage(FlaggedImage::Make(kFull, FlaggedImage::Counter{1200, 2, 0.04}), 1));
    EXPECT_EQ(CString("1200 (+2)"), f.Value("id_acqusition_frame_id"));
    EXPECT_EQ(CString("40 ms"), f.Value("id_time_delta"));
    const std::vector<CString> rows = f.Rows();
    ASSERT_EQ(1, f.info.GetRebuildCount());
    f.info.TakeInvalidatedCellCount();

    // The same picture again in another buffer: the table is current, nothing is rebuilt or
    // repainted.
    clock.Advance(500);
    ASSERT_TRUE(f.doc.ShowLiveImage(FlaggedImage::Make(kFull, FlaggedImage::Counter{1200, 2, 0.04}), 1));
    EXPECT_EQ(1, f.info.GetRebuildCount());
    EXPECT_EQ(1, f.info.GetRefillCount());
    EXPECT_EQ(0, f.info.TakeInvalidatedCellCount());

    // Another counter and no processing frame: the rows stay, their cells read as a rebuild makes
    // them (no time delta is carried over from the previous thermogram), and only those two are
    // repainted.
    clock.Advance(500);
    ASSERT_TRUE(f.doc.ShowLiveImage(FlaggedImage::Make(kFull, FlaggedImage::Counter{1300, 2, -1}), 1));
    EXPECT_EQ(rows, f.Rows());
    EXPECT_EQ(1, f.info.GetRebuildCount());
    EXPECT_EQ(CString("1300 (+2)"), f.Value("id_acqusition_frame_id"));
    EXPECT_EQ(CString(), f.Value("id_time_delta"));
    EXPECT_EQ(2, f.info.TakeInvalidatedCellCount());

    // A thermogram that calls for other rows is built anew.
    clock.Advance(500);
    ASSERT_TRUE(f.doc.ShowLiveImage(FlaggedImage::Make(kFull), 1));
    EXPECT_EQ(2, f.info.GetRebuildCount());
    EXPECT_EQ(-1, f.info.FindRow("id_acqusition_frame_id"));
}

TEST(CameraInfoWindow, AThermogramInTheSameBufferWithOtherFlagsGetsItsOwnRows)
{
    test::SettableClock clock;
    InfoFixture f;
    f.Show(kNamed);
    EXPECT_EQ(-1, f.info.FindRow("id_date"));
    // The buffer is reused for a thermogram that carries a time stamp.
    f.doc.GetThermo()->m_presence = kDated;
    clock.Advance(500);
    f.Present();
    EXPECT_NE(-1, f.info.FindRow("id_date"));
    EXPECT_NE(-1, f.info.FindRow("id_time"));
    EXPECT_EQ(2, f.info.GetRebuildCount());
    // The same while the window is hidden: the rows follow once it is shown.
    f.info.ShowWindow(SW_HIDE);
    f.doc.GetThermo()->m_presence = kNamed;
    clock.Advance(500);
    f.Present();
    f.info.ShowWindow(SW_SHOW);
    EXPECT_EQ(-1, f.info.FindRow("id_date"));
    EXPECT_EQ(3, f.info.GetRebuildCount());

    // Acquisition frame counter of a live camera: its own row.
    auto* state = new KaloAutomationState;
    state->SetAcquisitionFrame(1200, 2);
    state->SetProcessingFrame(1);
    state->SetFrameTimeSpan(0.04);
    f.doc.GetThermo()->m_presence = kDated;
    f.doc.GetThermo()->m_automationState = CRefcountPtr<IRefCounterBase>(state);
    f.doc.SetRealtimeSupply(new LiveSupply);
    clock.Advance(500);
    f.Present();
    EXPECT_EQ(CString("1200 (+2)"), f.Value("id_acqusition_frame_id"));
    EXPECT_EQ(CString("40 ms"), f.Value("id_time_delta"));
    EXPECT_EQ(4, f.info.GetRebuildCount());
}

TEST(CameraInfoWindow, CopiesItsTableAndGrowsToItsRows)
{
    InfoFixture f;
    f.Show(kFull);
    CRect rect;
    f.info.GetWindowRect(&rect);
    const CSize needed = f.info.ApproximateViewRect(f.info.GetItemCount());
    EXPECT_GT(needed.cy, 0);
    EXPECT_EQ(needed.cy, rect.Height()) << "the first build sizes the window to its rows";
    // Fewer rows later never shrink it.
    f.Show(0);
    f.info.GetWindowRect(&rect);
    EXPECT_EQ(needed.cy, rect.Height());
    f.Show(kFull);

    f.info.SendMessage(WM_COMMAND, CameraInfoWindow::kCmdCopy, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    const std::string copied = static_cast<const char*>(GlobalLock(text));
    GlobalUnlock(text);
    CloseClipboard();
    EXPECT_NE(std::string::npos, copied.find("Image size\t32x24\r\n"));
    EXPECT_NE(std::string::npos, copied.find("Serial number\tSN-4711\r\n"));
    EXPECT_EQ(std::string::npos, copied.find("Property")) << "no header row";

    f.info.MoveWindow(0, 0, 260, rect.Height());
    QWidget* w = afx::detail::WidgetOf(f.info.m_hWnd);
    ASSERT_NE(w, nullptr);
    const QImage shown = w->grab().toImage();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    EXPECT_TRUE(shown.save(QString(QUARNET_GALLERY_DIR) + "/image-info.png", "PNG"));
}

TEST(CameraInfoWindow, AClickOnTheFrameTagOpensItsTextAndExportsGoToTheChosenFile)
{
    InfoFixture f;
    f.Show(kFull);
    auto* tree = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(f.info.m_hWnd));
    ASSERT_NE(tree, nullptr);
    const int row = f.info.FindRow("id_message");
    ASSERT_GE(row, 0);
    const QRect cell = tree->visualItemRect(tree->topLevelItem(row));
    const QPoint valueAt(tree->header()->sectionPosition(1) + 10, cell.center().y());
    const QPoint captionAt(tree->header()->sectionPosition(0) + 10, cell.center().y());
    {
        test::ModalScript script;
        script.Dialog(IDOK);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, valueAt);
        afx::PumpPending();
        EXPECT_EQ(1u, script.Requests().size()) << "the message dialog";
        EXPECT_EQ(CString("roof, north side"), f.Value("id_message"));
        // The caption column and plain text cells open nothing.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, captionAt);
        afx::PumpPending();
        EXPECT_EQ(1u, script.Requests().size());
    }

    test::TempDir dir;
    const std::string path = dir.File("info.csv");
    {
        test::ModalScript script;
        script.FileDialog({CString(path.c_str())});
        f.info.SendMessage(WM_COMMAND, CameraInfoWindow::kCmdExport, 0);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, csv.find("Image size;32x24\r\n")) << csv;
}

TEST(CameraInfoWindow, ItsMenuCopiesAPictureInTheChosenFormatAndReportsExportsThatFail)
{
    InfoFixture f;
    CWinApp app("CameraInfoWindowTest");
    RegisterKorvalisResources(); // the program's context menus
    f.Show(kFull);
    auto* tree = qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(f.info.m_hWnd));
    ASSERT_NE(tree, nullptr);
    const auto rightClick = [tree]
    {
        const QPoint at(20, 10);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menu);
        afx::PumpPending();
    };

    // Copy Picture asks for the format; the metafile chosen there is what lands on the clipboard.
    {
        test::ModalScript script;
        script.PopupMenu(CameraInfoWindow::kCmdCopyPicture)
            .Dialog(IDOK,
                    [](CWnd& dialog)
                    {
                        QWidget* metafile =
                            afx::detail::WidgetOf(dialog.GetDlgItem(CDialogClipFormat::kMetafile)->m_hWnd);
                        QTest::mouseClick(metafile, Qt::LeftButton, Qt::NoModifier, QPoint(6, metafile->height() / 2));
                        afx::PumpPending();
                    });
        rightClick();
        ASSERT_EQ(2u, script.Requests().size());
        std::vector<UINT> commands;
        std::vector<CString> texts;
        for (const auto& item : script.Requests()[0].menuItems)
            if (item.id)
            {
                commands.push_back(item.id);
                texts.push_back(item.text);
            }
        EXPECT_EQ((std::vector<UINT>{57634, 33313, 32910}), commands);
        EXPECT_EQ(CString("Copy Picture"), texts[1]) << "the menu's texts are translated";
        EXPECT_EQ(CDialogClipFormat::IDD, script.Requests()[1].templateId);
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EmptyClipboard();
    CloseClipboard();
    // Cancelled, nothing is copied.
    {
        test::ModalScript script;
        script.PopupMenu(CameraInfoWindow::kCmdCopyPicture).Dialog(IDCANCEL);
        rightClick();
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    CloseClipboard();

    // Export offers the table formats; an extension that names none and a file that cannot be
    // written are reported, and no file appears.
    test::TempDir dir;
    struct Case
    {
        std::string path;
        bool written;
    };
    const Case cases[] = {
        {dir.File("info.csv"), true},
        {dir.File("info.xyz"), false},
        {dir.File("missing-folder/info.csv"), false},
    };
    for (const Case& c : cases)
    {
        test::ModalScript script;
        script.PopupMenu(CameraInfoWindow::kCmdExport).FileDialog({CString(c.path.c_str())}, 4);
        if (!c.written)
            script.MessageBox(IDOK);
        rightClick();
        ASSERT_EQ(c.written ? 2u : 3u, script.Requests().size()) << c.path;
        EXPECT_EQ(CreateExportFileFilter(79).filter, script.Requests()[1].filter);
        EXPECT_EQ(c.written, std::filesystem::exists(c.path)) << c.path;
        if (!c.written)
        {
            EXPECT_NE(-1, script.Requests()[2].text.Find(c.path.c_str())) << script.Requests()[2].text.GetString();
        }
    }
    std::ifstream in(cases[0].path, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, csv.find("Serial number;SN-4711\r\n")) << csv;
    EXPECT_EQ(std::string::npos, csv.find("Property")) << "no header row";
}
