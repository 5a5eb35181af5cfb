// The Scale pane working on the document on show: View › Palette and View › Isotherms open the
// pane's dialogs, the choice reaches the document's scale, the picture on show, the View Finder and
// the remembered defaults; dragging the pane's upper end makes the range manual for the picture too.
// Saves the main window with the changed palette for people to look at.

#include "afx/DocTemplate.h"
#include "afx/WndImpl.h"
#include "basalt/DialogEnter.h"
#include "kalo/core/DialogKaloIsotherms.h"
#include "kalo/core/DialogKaloPalette.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PaletteDefaults.h"
#include "korvalis/shell/ZoomPreviewWindow.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

using namespace quarnet;

namespace
{
// A 64 x 48 universal-format thermogram from 15 °C rising to the right, with a warm disc.
bool WriteThermogram(const CString& path)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = 64;
    t->m_height = 48;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    std::vector<double> values(64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int dx = x - 40, dy = y - 22;
            const double kelvin = 288.15 + 0.2 * x + (dx * dx + dy * dy < 100 ? 25.0 : 0.0);
            values[static_cast<size_t>(y) * 64 + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, path, values.data()) != FALSE;
}

// The program without a file, its main window at 1000 x 760.
CMainFrame* StartProgram(KorvalisApp& app)
{
    ProjectManager::ReleaseInstance();
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    if (!app.InitInstance())
        return nullptr;
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    if (frame)
        frame->MoveWindow(0, 0, 1000, 760);
    return frame;
}

QWidget* Widget(CWnd* window)
{
    return window ? afx::detail::WidgetOf(window->m_hWnd) : nullptr;
}

void Click(CWnd& dialog, UINT id)
{
    QWidget* widget = Widget(dialog.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    afx::PumpPending();
}

void Type(CWnd& dialog, UINT id, const char* text)
{
    QWidget* widget = Widget(dialog.GetDlgItem(static_cast<int>(id)));
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    afx::PumpPending();
}

// What the View Finder shows once its delayed repaint has run.
QImage ViewFinderPicture(ZoomPreviewWindow& finder, test::SettableClock& clock)
{
    clock.Advance(ZoomPreviewWindow::kRepaintDelayMs + 100);
    afx::PumpPending();
    QApplication::processEvents();
    QWidget* widget = Widget(&finder);
    return widget ? widget->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The colours of a palette scale's palette.
std::set<QRgb> PaletteColours(const PalScale& scale)
{
    KaloPalette palette;
    scale.GetPalette(palette);
    std::set<QRgb> colours;
    for (size_t i = 0; i < palette.GetCount(); ++i)
    {
        const COLORREF c = palette.GetColors()[i];
        colours.insert(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    return colours;
}

// The pixels of a row through the middle of the picture, and how many of them are palette colours.
std::vector<QRgb> MiddleRow(const QImage& image, const CRect& picture)
{
    std::vector<QRgb> row;
    for (int x = picture.left + 1; x < picture.right - 1 && x < image.width(); ++x)
        row.push_back(image.pixel(x, picture.CenterPoint().y) | 0xFF000000);
    return row;
}
size_t CountIn(const std::vector<QRgb>& pixels, const std::set<QRgb>& colours)
{
    size_t n = 0;
    for (QRgb p : pixels)
        n += colours.count(p);
    return n;
}

// Chooses a palette of the dialog's drop-down list with the keyboard.
void ChoosePalette(CWnd& dialog, const char* name)
{
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(CDialogKaloPalette::kPaletteCombo));
    ASSERT_NE(combo, nullptr);
    int item = -1;
    for (int i = 0; i < combo->GetCount(); ++i)
    {
        CString text;
        combo->GetLBText(i, text);
        if (text == name)
            item = i;
    }
    ASSERT_GE(item, 0) << name;
    QWidget* widget = Widget(combo);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Home);
    for (int i = 0; i < item; ++i)
        QTest::keyClick(widget, Qt::Key_Down);
    afx::PumpPending();
    ASSERT_EQ(item, combo->GetCurSel());
}
} // namespace

TEST(ScalePaneCommands, PaletteIsothermsAndDraggingReachTheDocumentAndThePicture)
{
    test::ScopedQuarnetRoot root;
    // The last used palette lives in the process: it is read again from this run's fresh profile.
    ResetPaletteDefaults();
    test::SettableClock clock;
    KorvalisApp app;
    CMainFrame* frame = StartProgram(app);
    ASSERT_NE(frame, nullptr);

    const CString path = CString(root.Path().c_str()) + "/facade.irsu";
    ASSERT_TRUE(WriteThermogram(path)) << GetKaloTypeDrastic().GetLastError().GetString();
    // The program's document: the commands of the main window find it through the template.
    auto* doc = new ThermoDoc();
    app.GetThermoTemplate()->AddDocument(doc);
    CFrameWnd* child = app.GetThermoTemplate()->CreateNewFrame(doc, nullptr);
    ASSERT_NE(child, nullptr);
    app.GetThermoTemplate()->InitialUpdateFrame(child, doc, TRUE);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(1, doc->OpenImage(image, 0, 0));
    afx::PumpPending();
    auto* pane = dynamic_cast<DialogTemperatureScale*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(29, pane->GetOptions());
    auto* finder = dynamic_cast<ZoomPreviewWindow*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneViewFinder));
    ASSERT_NE(finder, nullptr);
    finder->ShowWindow(SW_SHOW);
    const QImage finderBefore = ViewFinderPicture(*finder, clock);
    const CRect finderPicture = finder->GetPictureRect();
    const std::set<QRgb> ironColours = PaletteColours(doc->GetPicture()->GetPalScale());

    // View › Palette: Rainbow for the document, its picture and, kept as the last used setting,
    // the defaults of the next image.
    std::vector<afx::ModalRequest> requests;
    {
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& dialog) { ChoosePalette(dialog, "Rainbow"); });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(AppCommandTarget::cmdPalette, 0), 0);
        afx::PumpPending();
        requests = script.Requests();
    }
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(static_cast<UINT>(CDialogKaloPalette::IDD), requests[0].templateId);
    const CString docPalette = doc->GetPalScale()->GetDefinition().GetPaletteName();
    const CString picturePalette = doc->GetPicture()->GetPalScale().GetDefinition().GetPaletteName();
    const CString remembered = GetPaletteDefaults().definition.GetPaletteName();
    const bool modified = doc->IsModified() != FALSE;
    const QImage finderAfter = ViewFinderPicture(*finder, clock);
    const std::set<QRgb> rainbowColours = PaletteColours(doc->GetPicture()->GetPalScale());

    // Dragging the pane's upper end down by a fifth of the bar: a manual range, on the picture too.
    double lo = 0, hi = 0;
    doc->GetPalScale()->GetRangeMinMax(lo, hi);
    const CRect bar = pane->GetBarRect();
    ASSERT_GT(bar.Height(), 50);
    QWidget* paneWidget = Widget(pane);
    ASSERT_NE(paneWidget, nullptr);
    const double expectedTop = hi - (hi - lo) * (bar.Height() / 5) / bar.Height();
    const QPoint start(bar.CenterPoint().x, bar.top + 2);
    const QPoint end(start.x(), start.y() + bar.Height() / 5);
    QTest::mousePress(paneWidget, Qt::LeftButton, {}, start);
    QTest::mouseMove(paneWidget, end);
    QTest::mouseRelease(paneWidget, Qt::LeftButton, {}, end);
    afx::PumpPending();
    const e_RangeType typeAfterDrag = doc->GetPalScale()->GetRangeType();
    double dragLo = 0, dragHi = 0, pictureLo = 0, pictureHi = 0;
    doc->GetPalScale()->GetRangeMinMax(dragLo, dragHi);
    doc->GetPicture()->GetPalScale().GetRangeMinMax(pictureLo, pictureHi);
    const QImage finderDragged = ViewFinderPicture(*finder, clock);

    // View › Isotherms: a band from 25 to 27 °C reaches the picture on show.
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          Click(dialog, CDialogKaloIsotherms::kUpperBand);
                          Type(dialog, CDialogKaloIsotherms::kUpperFrom, "25");
                          Type(dialog, CDialogKaloIsotherms::kUpperTo, "27");
                      });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(AppCommandTarget::cmdIsotherms, 0), 0);
        afx::PumpPending();
    }
    KaloPaletteDefinition& pictureDefinition = doc->GetPicture()->GetPalScale().GetDefinition();
    const IsothermRecord bandTop = pictureDefinition.GetIsotherm(e_IsothermTopMain);
    const IsothermRecord bandBottom = pictureDefinition.GetIsotherm(e_IsothermTopExtra);
    const QImage finderBand = ViewFinderPicture(*finder, clock);

    // For people to look at: the main window with the Rainbow palette and the band.
    QApplication::processEvents();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/korvalis-main-window-rainbow-palette.png";
    QWidget* widget = Widget(frame);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(file), "PNG"));

    child->DestroyWindow();
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    // Checked once the program has ended: it sends its output to its log while it runs.
    EXPECT_EQ(CString("Rainbow"), docPalette);
    EXPECT_EQ(CString("Rainbow"), picturePalette);
    EXPECT_EQ(CString("Rainbow"), remembered);
    EXPECT_TRUE(modified);
    // The View Finder follows the palette of the picture it shows: before in the old palette's
    // colours, after in Rainbow's.
    ASSERT_GT(finderPicture.Width(), 20);
    ASSERT_FALSE(finderBefore.isNull());
    ASSERT_FALSE(finderAfter.isNull());
    const std::vector<QRgb> rowBefore = MiddleRow(finderBefore, finderPicture);
    const std::vector<QRgb> rowAfter = MiddleRow(finderAfter, finderPicture);
    ASSERT_FALSE(rowBefore.empty());
    EXPECT_NE(rowBefore, rowAfter);
    EXPECT_EQ(rowBefore.size(), CountIn(rowBefore, ironColours));
    EXPECT_EQ(rowAfter.size(), CountIn(rowAfter, rainbowColours));
    EXPECT_LT(CountIn(rowAfter, ironColours), rowAfter.size() / 2);
    // It follows the range and the isotherms too.
    EXPECT_NE(rowAfter, MiddleRow(finderDragged, finderPicture));
    EXPECT_NE(MiddleRow(finderDragged, finderPicture), MiddleRow(finderBand, finderPicture));
    EXPECT_EQ(range_custom, typeAfterDrag);
    EXPECT_NEAR(lo, dragLo, 1e-9);
    EXPECT_NEAR(expectedTop, dragHi, 0.5);
    EXPECT_LT(dragHi, hi);
    EXPECT_NEAR(dragHi, pictureHi, 1e-9);
    EXPECT_TRUE(bandTop.m_enabled && bandBottom.m_enabled);
    EXPECT_NEAR(27.0, bandTop.m_value, 1e-6);
    EXPECT_NEAR(25.0, bandBottom.m_value, 1e-6);
    ProjectManager::ReleaseInstance();
}

// "Above" and "Below" have one temperature each: what is typed is what colours the picture, and
// the field of the unused band end plays no part. The isotherms are part of the palette that the
// program keeps as the last used one, so the next file opens with them, while the range of the
// next file is its own again (keeping the last range is off by default).
TEST(ScalePaneCommands, AboveAndBelowKeepTheTypedTemperatureAndTheNextFileOpensWithThem)
{
    test::ScopedQuarnetRoot root;
    // The last used palette lives in the process: it is read again from this run's fresh profile.
    ResetPaletteDefaults();
    KorvalisApp app;
    CMainFrame* frame = StartProgram(app);
    ASSERT_NE(frame, nullptr);
    const CString first = CString(root.Path().c_str()) + "/facade.irsu";
    const CString second = CString(root.Path().c_str()) + "/roof.irsu";
    ASSERT_TRUE(WriteThermogram(first));
    ASSERT_TRUE(WriteThermogram(second));
    ASSERT_NE(nullptr, app.OpenDocumentFile(first));
    afx::PumpPending();
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(nullptr, doc);

    // The band ends stay as the dialog proposes them (below the typed values for the upper
    // isotherm, above them for the lower one), as a user who only picks "Above" leaves them.
    std::vector<afx::ModalRequest> requests;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          Click(dialog, CDialogKaloIsotherms::kUpperAbove);
                          Type(dialog, CDialogKaloIsotherms::kUpperFrom, "30");
                          Type(dialog, CDialogKaloIsotherms::kUpperTo, "0");
                          Click(dialog, CDialogKaloIsotherms::kLowerBelow);
                          Type(dialog, CDialogKaloIsotherms::kLowerFrom, "20");
                          Type(dialog, CDialogKaloIsotherms::kLowerTo, "99");
                      });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(AppCommandTarget::cmdIsotherms, 0), 0);
        afx::PumpPending();
        requests = script.Requests();
    }
    ASSERT_EQ(1u, requests.size());
    KaloPaletteDefinition& shown = doc->GetPicture()->GetPalScale().GetDefinition();
    const IsothermRecord above = shown.GetIsotherm(e_IsothermTopMain);
    const IsothermRecord aboveExtra = shown.GetIsotherm(e_IsothermTopExtra);
    const IsothermRecord below = shown.GetIsotherm(e_IsothermBottomMain);
    const IsothermRecord belowExtra = shown.GetIsotherm(e_IsothermBottomExtra);
    // Colours only where the picture is above 30 °C or below 20 °C: its range runs from 15 °C
    // past 40 °C, so the isotherms sit inside the palette.
    const double abovePosition = shown.GetIsothermPosition(e_IsothermTopMain);
    const double belowPosition = shown.GetIsothermPosition(e_IsothermBottomMain);

    // The next file: the isotherms come along with the palette, the range is the file's own.
    doc->SetModifiedFlag(FALSE); // nothing to ask about here
    ASSERT_NE(nullptr, app.OpenDocumentFile(second));
    afx::PumpPending();
    ThermoDoc* next = app.GetThermoDoc();
    ASSERT_NE(nullptr, next);
    ASSERT_NE(nullptr, next->GetThermo());
    const IsothermRecord nextAbove = next->GetPalScale()->GetDefinition().GetIsotherm(e_IsothermTopMain);
    const IsothermRecord nextBelow = next->GetPalScale()->GetDefinition().GetIsotherm(e_IsothermBottomMain);
    const e_RangeType nextRange = next->GetPalScale()->GetRangeType();

    next->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(above.m_enabled);
    EXPECT_NEAR(30.0, above.m_value, 1e-6);
    EXPECT_FALSE(aboveExtra.m_enabled);
    EXPECT_TRUE(below.m_enabled);
    EXPECT_NEAR(20.0, below.m_value, 1e-6);
    EXPECT_FALSE(belowExtra.m_enabled);
    EXPECT_GT(abovePosition, 0.3);
    EXPECT_LT(abovePosition, 0.9);
    EXPECT_GT(belowPosition, 0.0);
    EXPECT_LT(belowPosition, abovePosition);
    EXPECT_TRUE(nextAbove.m_enabled);
    EXPECT_NEAR(30.0, nextAbove.m_value, 1e-6);
    EXPECT_TRUE(nextBelow.m_enabled);
    EXPECT_NEAR(20.0, nextBelow.m_value, 1e-6);
    EXPECT_EQ(range_auto, nextRange);
    ProjectManager::ReleaseInstance();
}

// The Scale pane's Upper Limit and Lower Limit ask for a temperature; the user types it and
// presses Enter, which confirms the dialog as its OK button does; Escape leaves the range alone.
TEST(ScalePaneCommands, EnterConfirmsTheLimitDialogsAndEscapeCancelsThem)
{
    test::ScopedQuarnetRoot root;
    // The last used palette lives in the process: it is read again from this run's fresh profile.
    ResetPaletteDefaults();
    KorvalisApp app;
    CMainFrame* frame = StartProgram(app);
    ASSERT_NE(frame, nullptr);
    const CString path = CString(root.Path().c_str()) + "/facade.irsu";
    ASSERT_TRUE(WriteThermogram(path));
    ASSERT_NE(nullptr, app.OpenDocumentFile(path));
    afx::PumpPending();
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(nullptr, doc);
    auto* pane = dynamic_cast<DialogTemperatureScale*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale));
    ASSERT_NE(pane, nullptr);
    QWidget* paneWidget = Widget(pane);
    ASSERT_NE(paneWidget, nullptr);

    struct Case
    {
        UINT command;
        const char* typed;
        Qt::Key key;
        bool upper;
        double expected; // NAN: the range stays as it was
    };
    const Case cases[] = {
        {DialogTemperatureScale::cmdUpperLimit, "35", Qt::Key_Return, true, 35.0},
        {DialogTemperatureScale::cmdLowerLimit, "16", Qt::Key_Enter, false, 16.0},
        {DialogTemperatureScale::cmdUpperLimit, "50", Qt::Key_Escape, true, NAN},
    };
    std::vector<double> found;
    std::vector<double> before;
    for (const Case& c : cases)
    {
        double lo = 0, hi = 0;
        doc->GetPalScale()->GetRangeMinMax(lo, hi);
        before.push_back(c.upper ? hi : lo);
        test::ModalScript script;
        script.PopupMenu(c.command);
        // The scripted answer would leave the range alone (Cancel), or change it (OK) where Escape
        // is pressed: what happens is the key's doing.
        script.Dialog(std::isnan(c.expected) ? IDOK : IDCANCEL,
                      [&c](CWnd& dialog)
                      {
                          Type(dialog, CDialogEnter::kEditId, c.typed);
                          QTest::keyClick(Widget(dialog.GetDlgItem(static_cast<int>(CDialogEnter::kEditId))), c.key);
                      });
        const QPoint at(paneWidget->width() / 2, paneWidget->height() / 2);
        QTest::mouseClick(paneWidget, Qt::RightButton, {}, at);
        afx::PumpPending();
        doc->GetPalScale()->GetRangeMinMax(lo, hi);
        found.push_back(c.upper ? hi : lo);
    }

    doc->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(std::isnan(cases[i].expected) ? before[i] : cases[i].expected, found[i], 1e-6) << i;
    ProjectManager::ReleaseInstance();
}
