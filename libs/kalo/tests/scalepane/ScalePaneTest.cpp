// The temperature-scale pane and its dialogs, driven through Qt's input events over a synthesized
// palette folder (Iron, Rainbow and a file that is no palette). A front end over a 20 to 30 °C
// ramp stands for a document: it records the user changes and, like a document's front end, copies
// every change of its scale onto a picture, whose rendered bitmap the tests read.
#include "afx/Controls.h"
#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/DIBWrapper.h"
#include "basalt/DialogEnter.h"
#include "basalt/OutputWindow.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/DialogKaloAlarmRange.h"
#include "kalo/core/DialogKaloIsotherms.h"
#include "kalo/core/DialogKaloPalette.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/PaletteComboBox.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/tests/PaletteTestSupport.h"
#include "kalo/tests/ThermoImageSupport.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Shared by the whole run: filled once before the first test and reset in TearDown, so the folder
// object goes while the test program is still running and not during static destruction.
std::unique_ptr<TempDir> g_folder;

// Rainbow's colours are far from Iron's (whose entry e is RGB(e, 7, 9)).
const COLORREF kRainbow[] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0)};

// Runs once around all tests of this program, so the tests share one set of palette files and must
// not change them.
class ScalePaneEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterTestTypes();
        g_folder = std::make_unique<TempDir>();
        WritePalFile(g_folder->File("Iron.pal"), IndexedColors());
        std::string colours;
        for (COLORREF c : kRainbow)
            colours += P2Color(GetRValue(c), GetGValue(c), GetBValue(c));
        WriteTextFile(g_folder->File("00_Rainbow.p2"), "palette_p2 { palette { " + colours + "} }");
        // Too short to hold two colours.
        WriteTextFile(g_folder->File("Broken.pal"), "0123456789");
        // The folder is named only after its three files are written, so whoever reads it from
        // here on finds the same set.
        SetPalettesFolder(g_folder->Path().c_str());
    }
    void TearDown() override { g_folder.reset(); }
};

// Registration happens during static initialisation, before the tests are started. GoogleTest
// takes ownership of the object, so nothing here deletes it; the variable exists only to make the
// call happen.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new ScalePaneEnvironment);

// The arguments of one EndUserChange call, kept in the order of arrival so that tests can count
// the changes and tell a range change from a palette change.
struct UserChange
{
    int aspects;
    int cancelled;
};

// A front end over one thermogram whose changes reach a picture, as a document's do.
class PictureFrontEnd : public PalScaleFrontEndSingleThermo, public PalScaleEventSink
{
public:
    // The picture gets its thermogram and the sink is added before the range type is set, so that
    // this first change already travels through OnPalScaleChanged to the picture.
    explicit PictureFrontEnd(const CRefcountPtr<CThermo>& thermo)
    {
        SetThermo(thermo, nullptr);
        picture.SetThermo(thermo);
        GetPalScale()->AddSink(*this);
        // Full range: 20 to 30 °C.
        GetPalScale()->SetRangeType(range_full);
    }
    // The scale was given a reference to this object. It is taken back in the destructor's body,
    // while the picture that the callback writes to still exists.
    ~PictureFrontEnd() override { GetPalScale()->RemoveSink(*this); }

    // Starts and ends are recorded separately, so a test can see that a gesture opened one change
    // and closed it once.
    void BeginUserChange() override { ++begun; }
    void EndUserChange(int aspects, int cancelled) override { ended.push_back({aspects, cancelled}); }
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override
    {
        // Only the parts flagged in the event are copied: a palette change leaves the picture's
        // range alone, and a range change leaves its palette alone.
        PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
        assigner.Assign(picture.GetPalScale(), scale, data.flags & PalScaleEventData::kPalette ? 1 : 0,
                        data.flags & PalScaleEventData::kRange ? 1 : 0);
    }
    void OnPalScaleEnabledChanged(PalScale&) override {}

    // The colour of each pixel as the picture is rendered now, top row first.
    std::vector<COLORREF> Rendered()
    {
        std::vector<COLORREF> colours;
        // The bitmap is asked for anew on each call, so colours taken before and after a change
        // can be compared. Without a bitmap the result is empty.
        CDIBWrapper* dib = picture.UpdateDisplayBitmap();
        if (!dib)
            return colours;
        // In a palette bitmap the colour table follows the info header directly, and each pixel
        // byte is an index into it.
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib->GetInfo()) + sizeof(BITMAPINFOHEADER));
        const int width = picture.GetWidth(), height = picture.GetHeight();
        // Bitmap rows are padded to a multiple of four bytes: the ramp's width of 10 gives a
        // stride of 12.
        const int stride = (width + 3) & ~3;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows are stored bottom up, so the top row is the last one in memory: for the 10
                // by 5 ramp, y = 0 starts at byte 4 * 12 = 48.
                const RGBQUAD q = table[dib->GetBits()[(height - 1 - y) * stride + x]];
                colours.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
            }
        return colours;
    }

    CKaloImage picture;
    int begun = 0;
    std::vector<UserChange> ended;
};

// 50 pixels from 20.15 to 29.95 °C in steps of 0.2 K (the linear type's raw values are tenths of
// a kelvin), so that no pixel sits near a whole degree, where the renderer's rounding to whole raw
// values decides; full range 20 to 30 °C.
CRefcountPtr<CThermo> RampFrom20To30()
{
    std::vector<WORD> raw;
    // Raw 2933 is 293.3 K or 20.15 °C; the last pixel, i = 49, has 2933 + 98 = 3031, which is
    // 303.1 K or 29.95 °C. PixelTemperature repeats this formula, so the two must be changed
    // together.
    for (int i = 0; i < 50; ++i)
        raw.push_back(static_cast<WORD>(2933 + 2 * i));
    CRefcountPtr<CThermo> thermo = LinearThermo(10, 5, raw, CThermo::vfTemperatureMetric);
    // The limits are stated and flagged as present, because the pixels alone would span only 20.15
    // to 29.95 °C and the tests count on round ends.
    thermo->m_presence |= CThermo::pfFullRange;
    thermo->m_fullMin = FromKelvin(293.15);
    thermo->m_fullMax = FromKelvin(303.15);
    return thermo;
}

double PixelTemperature(int i)
{
    // Gives the temperature of a pixel in the order Rendered returns them. For example, i = 40
    // gives 301.3 K, or 28.15 °C, the first pixel above 28 °C.
    return FromKelvin((2933 + 2 * i) / 10.0);
}

QWidget* Widget(CWnd* window)
{
    // A missing control gives null instead of a crash, which the callers turn into a failed
    // assertion naming the control.
    return window ? afx::detail::WidgetOf(window->m_hWnd) : nullptr;
}

void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Widget(dialog.GetDlgItem(static_cast<int>(id)));
    // A failed ASSERT leaves only this helper; the calling test runs on. The same holds for the
    // other helpers that return void.
    ASSERT_NE(widget, nullptr) << id;
    // The click lands near the left edge, where a check box or radio button has its mark. The
    // centre of a wide button with a short label may lie outside the part that reacts.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    // Work queued by the click is done before returning, so the caller can check its effects at
    // once.
    afx::PumpPending();
}

void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Widget(dialog.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(widget, nullptr) << id;
    widget->setFocus();
    // Select all and delete come first, so that the text replaces what the dialog had filled in
    // and is not added to it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// Chooses the entry of a closed drop-down list with the keyboard.
void Choose(CWnd& dialog, UINT id, const CString& entry)
{
    // The cast gives null both for a missing control and for one that is not a combo box, so one
    // assertion covers both.
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(combo, nullptr);
    int item = -1;
    for (int i = 0; i < combo->GetCount(); ++i)
    {
        CString text;
        combo->GetLBText(i, text);
        if (text == entry)
            item = i;
    }
    ASSERT_GE(item, 0) << entry.GetString();
    QWidget* widget = Widget(combo);
    widget->setFocus();
    // Home goes to the first entry whatever was selected, and each Down moves one further, so
    // entry 2 takes two presses. Keys make the list change as it does under a user's hands, so the
    // dialog can react to the choice.
    QTest::keyClick(widget, Qt::Key_Home);
    for (int i = 0; i < item; ++i)
        QTest::keyClick(widget, Qt::Key_Down);
    afx::PumpPending();
    // Confirms that no key press was lost or moved the selection too far.
    ASSERT_EQ(item, combo->GetCurSel());
}

bool SaveGallery(QWidget* widget, const char* name, const QMenu* menu = nullptr, QPoint at = QPoint())
{
    if (!widget)
        return false;
    const QPixmap back = widget->grab();
    QPixmap front;
    if (menu)
        front = const_cast<QMenu*>(menu)->grab();
    // The canvas holds both images with the menu shifted to its place, since a menu may reach past
    // the pane's edge. Without a menu the front image has no size and the canvas is as large as
    // the widget.
    QImage picture(std::max(back.width(), at.x() + front.width()), std::max(back.height(), at.y() + front.height()),
                   QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the two images need not cover the whole canvas.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, back);
    if (menu)
        painter.drawPixmap(at, front);
    // Painting is ended explicitly so that the image is complete and no longer in use by the
    // painter when it is saved.
    painter.end();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    return picture.save(QString(QUARNET_GALLERY_DIR) + "/" + name, "PNG");
}

// Each test gets a fresh application, host window, pane and front end. Members are destroyed in
// reverse order, so the application, declared first, outlives the windows.
struct PaneFixture : ::testing::Test
{
    CWinApp app{"scalepane"};
    CWnd host;
    std::unique_ptr<DialogTemperatureScale> pane;
    CRefcountPtr<PictureFrontEnd> frontEnd;

    void SetUp() override
    {
        // The dialogs' texts are translated (their keys taken off) through the window layer.
        InstallBasaltIntoWindowLayer();
        Make(DialogTemperatureScale::kOptionsAll);
    }
    // Builds a pane with the given options and may be called again within a test. The host window
    // is kept, while the former pane is destroyed first. The front end is new each time, so its
    // scale is back at the full range and its recorded changes are empty.
    void Make(int options)
    {
        if (pane)
            pane->DestroyWindow();
        pane = std::make_unique<DialogTemperatureScale>(options, 0);
        if (!host.m_hWnd)
        {
            ASSERT_TRUE(
                host.CreateEx(0, "ScaleHost", "Scale", WS_POPUP | WS_VISIBLE, CRect(0, 0, 140, 420), nullptr, 0));
        }
        ASSERT_TRUE(pane->CreateEx(0, "ScalePane", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 140, 420), &host, 3));
        frontEnd = new PictureFrontEnd(RampFrom20To30());
        pane->SetPalScaleFrontEnd(frontEnd);
        afx::PumpPending();
    }
    void TearDown() override
    {
        if (pane)
        {
            // The front end is declared after the pane and so released before it. Detaching it
            // here means that the pane no longer refers to it by then.
            pane->SetPalScaleFrontEnd(nullptr);
            pane->DestroyWindow();
        }
        host.DestroyWindow();
    }
    // Looked up on each call because Make replaces the front end; a reference kept from before
    // Make would belong to the old one.
    PalScale& Scale() { return *frontEnd->GetPalScale(); }
    QWidget* PaneWidget() { return Widget(pane.get()); }
    // The context menu at a client point; the script answers it.
    void RightClick(QPoint at = QPoint(30, 200))
    {
        // The menu is answered while the click is being handled, so the script must hold the
        // answers before this is called.
        QTest::mouseClick(PaneWidget(), Qt::RightButton, {}, at);
        afx::PumpPending();
    }
    std::vector<UINT> MenuIds(const afx::ModalRequest& menu)
    {
        std::vector<UINT> ids;
        // Separators carry id 0 and are skipped, so that the tests compare only commands and their
        // order.
        for (const auto& item : menu.menuItems)
            if (item.id != 0)
                ids.push_back(item.id);
        return ids;
    }
    // The colour the pane shows at a row of its bar.
    COLORREF BarColour(int y)
    {
        // The pane is drawn into an image, so nothing has to be read from the screen. Widget and
        // image coordinates agree at a device pixel ratio of 1.
        const QImage shot = PaneWidget()->grab().toImage();
        const CRect bar = pane->GetBarRect();
        const QRgb p = shot.pixel(bar.CenterPoint().x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
};
} // namespace

TEST_F(PaneFixture, DraggingTheUpperEndDownMakesTheRangeManualAndRerendersThePicture)
{
    double lo = 0, hi = 0;
    Scale().GetRangeMinMax(lo, hi);
    ASSERT_NEAR(20.0, lo, 1e-9);
    ASSERT_NEAR(30.0, hi, 1e-9);
    const std::vector<COLORREF> before = frontEnd->Rendered();
    const CRect bar = pane->GetBarRect();
    ASSERT_GT(bar.Height(), 100);

    // From the top of the bar down by a fifth of its height: 30 becomes 28.
    const QPoint start(bar.CenterPoint().x, bar.top + 2);
    const QPoint end(start.x(), start.y() + bar.Height() / 5);
    QTest::mousePress(PaneWidget(), Qt::LeftButton, {}, start);
    // A stop halfway makes the drag consist of several moves. Together they must still count as
    // one user change, which the checks below on begun and ended demand.
    QTest::mouseMove(PaneWidget(), QPoint(start.x(), start.y() + bar.Height() / 10));
    QTest::mouseMove(PaneWidget(), end);
    QTest::mouseRelease(PaneWidget(), Qt::LeftButton, {}, end);
    afx::PumpPending();

    EXPECT_EQ(range_custom, Scale().GetRangeType());
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_NEAR(20.0, lo, 1e-9);
    EXPECT_NEAR(28.0, hi, 1e-9);
    // One user change of the range.
    EXPECT_EQ(1, frontEnd->begun);
    ASSERT_EQ(1u, frontEnd->ended.size());
    EXPECT_EQ(PalScaleFrontEnd::kAspectRange, frontEnd->ended[0].aspects);
    EXPECT_EQ(0, frontEnd->ended[0].cancelled);

    // The picture follows: pixels above 28 °C take the top colour, the others are spread wider.
    double pictureLo = 0, pictureHi = 0;
    // The picture has a scale of its own that only the sink writes after construction, so this
    // shows that the drag was passed on.
    frontEnd->picture.GetPalScale().GetRangeMinMax(pictureLo, pictureHi);
    EXPECT_NEAR(28.0, pictureHi, 1e-9);
    const std::vector<COLORREF> after = frontEnd->Rendered();
    ASSERT_EQ(before.size(), after.size());
    // With the ramp's steps of 0.2 K, pixels 40 to 49 (28.15 to 29.95 °C) lie above the new limit.
    for (size_t i = 0; i < after.size(); ++i)
        if (PixelTemperature(static_cast<int>(i)) > 28.0)
        {
            EXPECT_EQ(RGB(254, 7, 9), after[i]) << i;
        }
    EXPECT_NE(before, after);
}

TEST_F(PaneFixture, TheWheelAndTypedLimitsMoveTheManualRange)
{
    const CRect bar = pane->GetBarRect();
    // One notch up over the lower half raises the lower limit by a twentieth of the span.
    QWidget* widget = PaneWidget();
    const QPoint lower(bar.CenterPoint().x, bar.bottom - 20);
    // Qt counts 120 units of angle for one wheel notch. The span is 10 K, so a twentieth is 0.5 K
    // and the lower limit goes from 20 to 20.5.
    QWheelEvent wheel(QPointF(lower), QPointF(widget->mapToGlobal(lower)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    afx::PumpPending();
    double lo = 0, hi = 0;
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_EQ(range_custom, Scale().GetRangeType());
    EXPECT_NEAR(20.5, lo, 1e-9);
    EXPECT_NEAR(30.0, hi, 1e-9);

    // Typed limits: a number is taken, one beyond the other limit swaps the two.
    test::ModalScript script;
    // Answers are used in the order given: each right-click below takes one menu choice and the
    // dialog that it opens.
    script.PopupMenu(DialogTemperatureScale::cmdUpperLimit)
        .Dialog(IDOK, [](CWnd& dialog) { Type(dialog, CDialogEnter::kEditId, "35"); })
        .PopupMenu(DialogTemperatureScale::cmdUpperLimit)
        .Dialog(IDOK, [](CWnd& dialog) { Type(dialog, CDialogEnter::kEditId, "12.5"); });
    RightClick();
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_NEAR(20.5, lo, 1e-9);
    EXPECT_NEAR(35.0, hi, 1e-9);
    // The second entry sets the upper limit to 12.5, below the lower limit of 20.5, so the two
    // change places and the range is 12.5 to 20.5.
    RightClick();
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_NEAR(12.5, lo, 1e-9);
    EXPECT_NEAR(20.5, hi, 1e-9);
    // One change for the wheel and one for each typed limit.
    ASSERT_EQ(3u, frontEnd->ended.size());
    for (const UserChange& change : frontEnd->ended)
        EXPECT_EQ(PalScaleFrontEnd::kAspectRange, change.aspects);
}

TEST_F(PaneFixture, TheMenuOffersWhatTheOptionsSayAndSwitchesTheRangeMode)
{
    test::ModalScript script;
    using P = DialogTemperatureScale;
    // The option values 29 and 28 differ only in the lowest bit, and their expected menus differ
    // only in the palette command.
    const struct
    {
        int options;
        std::vector<UINT> ids;
    } rows[] = {
        {P::kOptionsAll,
         {P::cmdPalette, P::cmdInverted, P::cmdRangeAuto, P::cmdRangeManual, P::cmdRangeFull, P::cmdUpperLimit,
          P::cmdLowerLimit, P::cmdIsotherms}},
        {29,
         {P::cmdPalette, P::cmdRangeAuto, P::cmdRangeManual, P::cmdRangeFull, P::cmdUpperLimit, P::cmdLowerLimit,
          P::cmdIsotherms}},
        {28,
         {P::cmdRangeAuto, P::cmdRangeManual, P::cmdRangeFull, P::cmdUpperLimit, P::cmdLowerLimit, P::cmdIsotherms}},
    };
    // The order of the rows matters: the last one leaves a pane without the palette command, which
    // the double-click after the loop needs.
    for (const auto& row : rows)
    {
        Make(row.options);
        // Answering with 0 chooses no command, so the menu is recorded and nothing changes.
        script.PopupMenu(0);
        RightClick();
        ASSERT_FALSE(script.Requests().empty());
        EXPECT_EQ(row.ids, MenuIds(script.Requests().back())) << row.options;
    }
    // Without the palette option a double-click opens nothing (an unscripted dialog would fail).
    QTest::mouseDClick(PaneWidget(), Qt::LeftButton, {}, QPoint(30, 200));
    afx::PumpPending();

    // The full range is checked; Automatic switches to it, Manual keeps what is on show.
    Make(P::kOptionsAll);
    script.PopupMenu(P::cmdRangeAuto);
    RightClick();
    // The items were recorded when the menu opened, so the full range is still the checked one
    // although the command has since switched to automatic. The reference is used up before the
    // next right-click adds a request.
    const auto& shown = script.Requests().back().menuItems;
    for (const auto& item : shown)
        EXPECT_EQ(item.id == P::cmdRangeFull, item.checked) << item.id;
    EXPECT_EQ(range_auto, Scale().GetRangeType());
    // The automatic limits are kept here because the switch to manual must take over exactly these
    // values.
    double autoLo = 0, autoHi = 0;
    Scale().GetRangeMinMax(autoLo, autoHi);
    script.PopupMenu(P::cmdRangeManual);
    RightClick();
    EXPECT_EQ(range_custom, Scale().GetRangeType());
    double lo = 0, hi = 0;
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_NEAR(autoLo, lo, 1e-9);
    EXPECT_NEAR(autoHi, hi, 1e-9);

    // The inverted switch reverses the picture's colours.
    script.PopupMenu(P::cmdInverted);
    RightClick();
    EXPECT_EQ(1, frontEnd->picture.GetPalScale().GetDefinition().IsInverted());
    ASSERT_FALSE(frontEnd->ended.empty());
    EXPECT_EQ(PalScaleFrontEnd::kAspectPalette, frontEnd->ended.back().aspects);

    // For people to look at: the pane with its menu open.
    script.PopupMenu(0);
    RightClick(QPoint(20, 120));
    // The script answers the pane's menu, so a look-alike is built from the recorded items for the
    // picture.
    QMenu menu;
    for (const auto& item : script.Requests().back().menuItems)
    {
        if (item.id == 0)
        {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text.GetString()));
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
    // This menu is never shown, so it must be given its proper size before it is grabbed.
    menu.adjustSize();
    EXPECT_TRUE(SaveGallery(PaneWidget(), "kalo-scale-pane-menu.png", &menu, QPoint(20, 120)));
}

TEST_F(PaneFixture, ChoosingRainbowInThePaletteDialogRecoloursThePictureAndTheBar)
{
    const CRect bar = pane->GetBarRect();
    const COLORREF barBefore = BarColour(bar.CenterPoint().y);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      using D = CDialogKaloPalette;
                      auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(D::kPaletteCombo));
                      ASSERT_NE(combo, nullptr);
                      // The file that is no palette is not offered.
                      std::vector<CString> names;
                      for (int i = 0; i < combo->GetCount(); ++i)
                      {
                          CString text;
                          combo->GetLBText(i, text);
                          names.push_back(text);
                      }
                      // The order follows the file names and not the titles: "00_Rainbow.p2" comes
                      // before "Iron.pal", and its number prefix is not part of the name offered.
                      EXPECT_EQ((std::vector<CString>{"Rainbow", "Iron"}), names);
                      Choose(dialog, D::kPaletteCombo, "Rainbow");
                      // The preview follows the choice before OK.
                      EXPECT_EQ(kRainbow[0],
                                static_cast<CDialogKaloPalette&>(dialog).GetPreview().GetPalette().GetColors()[0]);
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(D::kRangeFull));
                      EXPECT_TRUE(SaveGallery(Widget(&dialog), "kalo-palette-dialog.png"));
                  });
    // A double-click on the bar opens the palette dialog.
    QTest::mouseDClick(PaneWidget(), Qt::LeftButton, {}, QPoint(bar.CenterPoint().x, bar.CenterPoint().y));
    afx::PumpPending();
    // The whole double-click may open just this one dialog.
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(static_cast<UINT>(CDialogKaloPalette::IDD), script.Requests()[0].templateId);

    EXPECT_EQ("Rainbow", Scale().GetDefinition().GetPaletteName());
    ASSERT_FALSE(frontEnd->ended.empty());
    EXPECT_EQ(PalScaleFrontEnd::kAspectPalette, frontEnd->ended.back().aspects);
    // The picture is drawn in Rainbow: its coldest pixel blue, its hottest red.
    const std::vector<COLORREF> colours = frontEnd->Rendered();
    // Checked before front() and back() are used, which need a filled vector.
    ASSERT_EQ(50u, colours.size());
    // The bounds leave some room because no pixel sits on an end of the range: the coldest, 20.15
    // °C, is already 1.5 percent of the way up.
    EXPECT_GT(GetBValue(colours.front()), 240);
    EXPECT_LT(GetRValue(colours.front()), 10);
    EXPECT_GT(GetRValue(colours.back()), 240);
    EXPECT_LT(GetBValue(colours.back()), 10);
    // The bar too: its middle is Rainbow's middle (green), no longer Iron's.
    KaloPalette rainbow;
    Scale().GetPalette(rainbow);
    // The top of the bar is 1 and the bottom 0, and the half takes the middle of the row. In a bar
    // 400 rows high, row 200 gives 1 - 200.5 / 400 = 0.49875.
    const double x = 1.0 - (bar.CenterPoint().y - bar.top + 0.5) / bar.Height();
    EXPECT_EQ(rainbow.GetColor(x), BarColour(bar.CenterPoint().y));
    EXPECT_NE(barBefore, BarColour(bar.CenterPoint().y));
}

TEST_F(PaneFixture, ThePaletteDialogTakesAManualRangeAndRefusesWhatIsNoNumber)
{
    using D = CDialogKaloPalette;
    test::ModalScript script;
    script.PopupMenu(DialogTemperatureScale::cmdPalette)
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    Click(dialog, D::kRangeManual);
                    // Refused: the dialog stays, with a message, and nothing changes.
                    Type(dialog, D::kLowerEdit, "warm");
                    // The answer to the message is queued before OK is sent, because the message
                    // box opens while that command is being handled.
                    script.MessageBox(IDOK);
                    // This first OK is sent by hand so that the refusal can be watched from inside
                    // the dialog. The script's own IDOK follows when this function returns and
                    // closes the dialog with the corrected limits.
                    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                    afx::PumpPending();
                    EXPECT_TRUE(dialog.IsWindowVisible());
                    EXPECT_EQ(range_full, Scale().GetRangeType());
                    // Limits out of order are swapped.
                    Type(dialog, D::kLowerEdit, "27");
                    Type(dialog, D::kUpperEdit, "22");
                });
    RightClick();
    EXPECT_EQ(range_custom, Scale().GetRangeType());
    double lo = 0, hi = 0;
    Scale().GetRangeMinMax(lo, hi);
    EXPECT_NEAR(22.0, lo, 1e-9);
    EXPECT_NEAR(27.0, hi, 1e-9);
    // The refused OK must leave no trace: only the accepted one counts, and as a change of the
    // range alone.
    ASSERT_EQ(1u, frontEnd->ended.size());
    EXPECT_EQ(PalScaleFrontEnd::kAspectRange, frontEnd->ended[0].aspects);
}

TEST_F(PaneFixture, AnIsothermBandColoursExactlyThePixelsInsideIt)
{
    // Taken before any isotherm is set. The dew point of 10 °C lies below the coldest pixel, 20.15
    // °C, so it should not alter this ramp.
    const std::vector<COLORREF> before = frontEnd->Rendered();
    // A dew-point isotherm set elsewhere is shown and kept.
    Scale().GetDefinition().SetIsothermT(e_IsothermDewPoint, 10.0, nullptr);
    using D = CDialogKaloIsotherms;
    test::ModalScript script;
    script.PopupMenu(DialogTemperatureScale::cmdIsotherms)
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    CString dew;
                    dialog.GetDlgItemText(D::kDewPointText, dew);
                    EXPECT_NE(-1, dew.Find("10.0")) << dew.GetString();
                    Click(dialog, D::kUpperBand);
                    // The band is typed from high to low on purpose. Unlike range limits, the ends
                    // are not swapped: the first value goes to the main isotherm and the second to
                    // the extra one.
                    Type(dialog, D::kUpperFrom, "27");
                    Type(dialog, D::kUpperTo, "25");
                    EXPECT_TRUE(SaveGallery(Widget(&dialog), "kalo-isotherms-dialog.png"));
                });
    RightClick();

    IsothermRecord top = Scale().GetDefinition().GetIsotherm(e_IsothermTopMain);
    IsothermRecord extra = Scale().GetDefinition().GetIsotherm(e_IsothermTopExtra);
    EXPECT_TRUE(top.m_enabled && extra.m_enabled);
    EXPECT_NEAR(27.0, top.m_value, 1e-9);
    EXPECT_NEAR(25.0, extra.m_value, 1e-9);
    EXPECT_TRUE(Scale().GetDefinition().GetIsotherm(e_IsothermDewPoint).m_enabled);

    const std::vector<COLORREF> after = frontEnd->Rendered();
    ASSERT_EQ(before.size(), after.size());
    KaloPalette palette;
    Scale().GetPalette(palette);
    for (size_t i = 0; i < after.size(); ++i)
    {
        const double t = PixelTemperature(static_cast<int>(i));
        // Pixels 25 to 34 (25.15 to 26.95 °C) are inside. None sits on 25 or 27, so the test does
        // not depend on how an exact hit is treated.
        if (t > 25.0 && t < 27.0)
        {
            EXPECT_NE(before[i], after[i]) << t;
            // Between the band's two colours.
            const COLORREF lowEnd = palette.m_isothermColors[6], highEnd = palette.m_isothermColors[7];
            // Minimum and maximum are used because either end of the band may have the larger red
            // value.
            EXPECT_LE(std::min(GetRValue(lowEnd), GetRValue(highEnd)), GetRValue(after[i])) << t;
            EXPECT_GE(std::max(GetRValue(lowEnd), GetRValue(highEnd)), GetRValue(after[i])) << t;
        }
        else if (t > 10.0)
        {
            EXPECT_EQ(before[i], after[i]) << t;
        }
    }

    // Off again: the band goes, the dew point stays.
    script.PopupMenu(DialogTemperatureScale::cmdIsotherms)
        .Dialog(IDOK, [](CWnd& dialog) { Click(dialog, D::kUpperOff); });
    RightClick();
    EXPECT_FALSE(Scale().GetDefinition().GetIsotherm(e_IsothermTopMain).m_enabled);
    EXPECT_FALSE(Scale().GetDefinition().GetIsotherm(e_IsothermTopExtra).m_enabled);
    EXPECT_TRUE(Scale().GetDefinition().GetIsotherm(e_IsothermDewPoint).m_enabled);
    // The whole picture must return to its first colours, with the dew point still enabled.
    EXPECT_EQ(before, frontEnd->Rendered());
}

TEST(PaletteList, AFileThatIsNoPaletteIsLeftOutWithALineInTheMessagesWindow)
{
    CWinApp app{"palettelist"};
    // The combo box is never handed this window, so it must exist before LoadPalettes for the
    // warning to arrive in it.
    OutputWindow log;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "ListHost", "", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    PaletteComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 150, 200), &host, 5));
    combo.LoadPalettes();
    EXPECT_EQ(2, combo.GetCount());
    // Exactly one line: the two good palettes must load without a message.
    ASSERT_EQ(1u, log.GetLineCount());
    EXPECT_NE(-1, log.GetLine(0).Find("Broken.pal")) << log.GetLine(0).GetString();
    EXPECT_EQ(OutputWindow::lineWarning, log.GetLineKind(0));
    // Destroys the combo box's window along with its parent, while both objects and the
    // application still exist.
    host.DestroyWindow();
}

TEST(AlarmRangeDialog, EditsTheRangeOnlyOnOkWithLimitsInOrder)
{
    CWinApp app{"alarmrange"};
    // This test does not use PaneFixture, so it has to install the window layer itself.
    InstallBasaltIntoWindowLayer();
    using D = CDialogKaloAlarmRange;
    CAlarmRange range;
    // Only the upper limit is enabled, which is why the dialog later opens with the "above" mode
    // checked.
    range.SetUpper(true, 40.0);
    test::ModalScript script;
    // Cancel keeps the range as it was.
    script.Dialog(IDCANCEL, [](CWnd& dialog) { Click(dialog, D::kModeOff); });
    {
        D dialog(nullptr, nullptr, range, "Area 1", nullptr);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    EXPECT_TRUE(range.IsUpperEnabled());
    EXPECT_FALSE(range.IsLowerEnabled());

    // Not between the limits, typed out of order and once not as a number.
    script.Dialog(IDOK,
                  [&](CWnd& dialog)
                  {
                      EXPECT_EQ(BST_CHECKED, dialog.IsDlgButtonChecked(D::kModeAbove));
                      CString caption;
                      dialog.GetDlgItemText(D::kCaptionText, caption);
                      EXPECT_EQ("Area 1", caption);
                      Click(dialog, D::kModeOutside);
                      Type(dialog, D::kUpperEdit, "20");
                      // The second character is the letter O, not a zero, so the text looks like
                      // 20 but is no number.
                      Type(dialog, D::kLowerEdit, "2O");
                      script.MessageBox(IDOK);
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                      afx::PumpPending();
                      EXPECT_TRUE(dialog.IsWindowVisible());
                      // Now both fields hold numbers, upper 20 and lower 25. They are in the wrong
                      // order, so OK must store 20 as the lower and 25 as the upper limit.
                      Type(dialog, D::kLowerEdit, "25");
                      EXPECT_TRUE(SaveGallery(Widget(&dialog), "kalo-alarm-range-dialog.png"));
                  });
    {
        D dialog(nullptr, nullptr, range, "Area 1", nullptr);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_TRUE(range.IsLowerEnabled());
    EXPECT_TRUE(range.IsUpperEnabled());
    EXPECT_DOUBLE_EQ(20.0, range.GetLower());
    EXPECT_DOUBLE_EQ(25.0, range.GetUpper());
    // With limits 20 and 25, the value 26 is over the upper one and raises the alarm, while 21 and
    // 24 both lie inside.
    EXPECT_EQ(CAlarmRange::e_Above, range.GetAlarmState(21.0, 26.0));
    EXPECT_EQ(CAlarmRange::e_Ok, range.GetAlarmState(21.0, 24.0));
}
