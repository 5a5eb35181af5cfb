// For people to look at, not compared: a site window with a menu bar, a tool bar with icons, a status
// bar and docking panes (one of them with two tabs) around a painted view, saved as a PNG under the
// build folder.
#include "XtpTestSite.h"

#include "afx/PaintDC.h"
#include "afx/WndImpl.h"
#include "xtp/ImageManager.h"
#include "xtp/PaintManager.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace xtptest;

namespace
{
// A window filled with one colour and its name, standing for a pane's content or the view.
class Swatch : public CWnd
{
public:
    // Only the pointer to the label is stored, so the text must outlive the window; both callers
    // pass string literals.
    Swatch(COLORREF color, const char* label) : m_color(color), m_label(label) {}
    void OnPaint()
    {
        // The paint DC also validates the update region, without which WM_PAINT would keep coming.
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, m_color);
        // Transparent mode keeps the text from drawing its own background box over the fill.
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(6, 6, CString(m_label));
    }
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_color;
    const char* m_label;
};
BEGIN_MESSAGE_MAP(Swatch, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

quarnet::afx::ImageResource IconStrip()
{
    // Four 16 x 16 icons: filled squares and a ring of different colours.
    const uint32_t colors[] = {0xFF2E7D32u, 0xFF1565C0u, 0xFFC62828u, 0xFFF9A825u};
    quarnet::afx::ImageResource strip;
    strip.width = 64;
    strip.height = 16;
    // Zero is fully transparent, so the two-pixel margin around each icon needs no drawing.
    strip.argb.assign(64 * 16, 0);
    for (int i = 0; i < 4; ++i)
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
            {
                // The last icon's square spans 2 to 13 and its hole 5 to 10, which leaves a border
                // three pixels wide.
                const bool ring = i == 3 && x > 4 && x < 11 && y > 4 && y < 11;
                // Icons lie side by side in one 64-pixel row: icon 2 at x = 2, y = 2 lands at 2 *
                // 64 + 2 * 16 + 2 = 162.
                strip.argb[y * 64 + i * 16 + x] = ring ? 0 : colors[i];
            }
    return strip;
}
} // namespace

// The callbacks are installed before the site opens and before bars and panes are made, because
// they decide what those contain; layout and pending messages are then settled before the picture
// is taken.
TEST(XtpGallery, FrameWithBarsPanesAndStatusBar)
{
    CWinApp app("xtpgallery");
    RegisterTestResources();
    CXTPPaintManager::SetTheme(xtpThemeStandard);
    // The strip must be registered under 1199 before SetIcons refers to it by that number; its
    // four cells match the four command ids.
    ASSERT_TRUE(quarnet::afx::RegisterBitmap(nullptr, 1199, IconStrip()));
    const UINT iconIds[] = {TID_FILE_OPEN, TID_EXPLORE, TID_REPORT, TID_CONNECT};
    XTPImageManager()->SetIcons(1199, iconIds, 4, CSize(16, 16));

    TestSite site;
    // The map owns the content windows, while a pane gets only a raw pointer. Declared after the
    // site, it is destroyed first, so the children go before their parent window.
    std::map<int, std::unique_ptr<Swatch>> paneWindows;
    site.onPaneNotify = [&](WPARAM code, LPARAM lParam) -> LRESULT
    {
        if (code != XTP_DPN_SHOWWINDOW)
            return 0;
        auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
        // A pane that already has its content keeps it, so a repeated notification creates no
        // second window.
        if (!pane->GetChild())
        {
            static const COLORREF colors[] = {RGB(255, 255, 255), RGB(250, 250, 240), RGB(240, 248, 255),
                                              RGB(235, 245, 235), RGB(255, 245, 235), RGB(245, 245, 245)};
            // Pane ids 1, 2, 3, 5 and 6 give indices 1, 2, 3, 5 and 0, so each pane gets a
            // different colour.
            auto w = std::make_unique<Swatch>(colors[pane->GetID() % 6], "pane content");
            w->Create("AfxWnd", "pane", WS_CHILD, RECT{0, 0, 1, 1}, &site, 2000 + pane->GetID());
            pane->Attach(w.get());
            paneWindows[pane->GetID()] = std::move(w);
        }
        return 1;
    };
    site.onCreateControl = [](XTP_CREATECONTROL& cc)
    {
        if (cc.nID == TID_FRAME_NAME)
        {
            // The cast to CXTPControlEdit further down is unchecked and relies on this choice.
            cc.controlType = xtpControlEdit;
            return TRUE;
        }
        if (cc.nID == TID_TITLE_LABEL)
        {
            cc.controlType = xtpControlLabel;
            return TRUE;
        }
        // FALSE leaves the control type of the other commands untouched.
        return FALSE;
    };
    ASSERT_TRUE(site.Open(900, 600));
    CXTPCommandBars* bars = site.GetCommandBars();
    bars->SetMenu("Menu Bar", IDR_MAIN);
    CXTPToolBar* main = bars->Add("Offline", xtpBarTop);
    const UINT buttons[] = {TID_TITLE_LABEL, 0, TID_FILE_OPEN, TID_EXPLORE, 0,
                            TID_FRAME_NAME,  0, TID_CONNECT,   TID_REPORT};
    main->SetButtons(buttons, static_cast<int>(std::size(buttons)));
    main->GetControls()->FindControl(TID_TITLE_LABEL)->SetCaption("Offline");
    main->GetControls()->FindControl(TID_FILE_OPEN)->SetStyle(xtpButtonIconAndCaption);
    main->GetControls()->FindControl(TID_FILE_OPEN)->SetCaption("Open");
    static_cast<CXTPControlEdit*>(main->GetControls()->FindControl(TID_FRAME_NAME))->SetEditText("IR_0042.irimg");
    site.statusBar.Create(&site);
    const UINT indicators[] = {ID_SEPARATOR, IDS_INDICATOR_KIND, IDS_INDICATOR_MODE};
    site.statusBar.SetIndicators(indicators, 3);
    // Pane 0 stretches over the width the two indicators leave free.
    site.statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
    site.statusBar.SetPaneText(0, "Ready");
    site.statusBar.SetPaneText(1, "Individual Frames");
    site.statusBar.SetPaneText(2, "Analysis Mode");

    Swatch view(RGB(90, 90, 110), "thermogram view");
    // AFX_IDW_PANE_FIRST marks the window that takes the area left over by the bars, so the
    // starting size does not matter.
    view.Create("AfxWnd", "view", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, &site, AFX_IDW_PANE_FIRST);
    CXTPDockingPaneManager& m = site.panes;
    m.InstallDockingPanes(&site);
    m.SetTheme(xtpPaneThemeStandard);
    m.CreatePane(1, CRect(0, 0, 220, 300), xtpPaneDockLeft)->SetTitle("Tools Panel");
    CXTPDockingPane* objects = m.CreatePane(2, CRect(0, 0, 220, 200), xtpPaneDockLeft);
    objects->SetTitle("Analysis Objects");
    // Docking against pane 1 puts this pane below it, rather than leaving it placed against the
    // site's left edge.
    m.DockPane(objects, xtpPaneDockBottom, m.FindPane(1));
    m.CreatePane(3, CRect(0, 0, 140, 300), xtpPaneDockRight)->SetTitle("Scale");
    CXTPDockingPane* messages = m.CreatePane(5, CRect(0, 0, 250, 120), xtpPaneDockBottom);
    messages->SetTitle("Messages Window");
    CXTPDockingPane* comments = m.CreatePane(6, CRect(0, 0, 250, 120), xtpPaneDockBottom);
    comments->SetTitle("Comments");
    // Pane 6 joins pane 5 as a tab instead of taking space of its own.
    m.AttachPane(comments, messages);
    site.RepositionSite();
    // Messages still waiting are handled now, so the grab sees the finished layout.
    quarnet::afx::PumpPending();

    QWidget* widget = quarnet::afx::detail::WidgetOf(site.m_hWnd);
    ASSERT_NE(widget, nullptr);
    // Saving does not create folders, and an existing folder is no error here.
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/xtp-frame.png";
    // The grab renders the widget and its children directly, so other windows on the screen cannot
    // get into the picture.
    const QImage picture = widget->grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    // The picture is more than one colour: bars, panes and view were drawn.
    EXPECT_NE(picture.pixel(5, 5), picture.pixel(picture.width() / 2, picture.height() / 2));
}
