// File › Exit closes the thermogram document before it asks about the project; when the user then
// stays (Cancel), the View Finder shows no picture of the closed document.

#include "afx/DocTemplate.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/ZoomPreviewWindow.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// A 64 x 48 thermogram from 15 °C rising to the right.
bool WriteFinderThermogram(const CString& path)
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
            const double kelvin = 288.15 + 0.4 * x;
            values[static_cast<size_t>(y) * 64 + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, path, values.data()) != FALSE;
}

// The project holds changes: the exit asks about them.
struct ChangedProject : ProjectEventSink
{
    ChangedProject() { ProjectManager::AddObserver(*this); }
    ~ChangedProject() override { ProjectManager::RemoveObserver(*this); }
    void QueryModified(ProjectManager&, int& modified) override { modified = 1; }
};

// How many pixels of the View Finder's client area show something other than the empty face, once
// its delayed repaint has run. The window's edge is left out: it is never the face colour.
int FinderPixelsOtherThanTheFace(ZoomPreviewWindow& finder, test::SettableClock& clock)
{
    clock.Advance(ZoomPreviewWindow::kRepaintDelayMs + 100);
    afx::PumpPending();
    QApplication::processEvents();
    QWidget* widget = afx::detail::WidgetOf(finder.m_hWnd);
    if (!widget)
        return -1;
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QRgb empty = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    constexpr int kEdge = 3;
    int other = 0;
    for (int y = kEdge; y < shown.height() - kEdge; ++y)
        for (int x = kEdge; x < shown.width() - kEdge; ++x)
            other += shown.pixel(x, y) != empty ? 1 : 0;
    return other;
}
} // namespace

TEST(ViewFinderExit, AfterExitClosedTheDocumentTheFinderShowsNoPicture)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    KorvalisApp app;
    ProjectManager::ReleaseInstance();
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(0, 0, 1000, 760);

    const CString path = CString(root.Path().c_str()) + "/finder.irsu";
    ASSERT_TRUE(WriteFinderThermogram(path)) << GetKaloTypeDrastic().GetLastError().GetString();
    auto* doc = new ThermoDoc();
    app.GetThermoTemplate()->AddDocument(doc);
    CFrameWnd* child = app.GetThermoTemplate()->CreateNewFrame(doc, nullptr);
    ASSERT_NE(child, nullptr);
    app.GetThermoTemplate()->InitialUpdateFrame(child, doc, TRUE);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(1, doc->OpenImage(image, 0, 0));
    afx::PumpPending();
    auto* finder = dynamic_cast<ZoomPreviewWindow*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneViewFinder));
    ASSERT_NE(finder, nullptr);
    finder->ShowWindow(SW_SHOW);
    finder->MoveWindow(0, 0, 200, 150);
    EXPECT_GT(FinderPixelsOtherThanTheFace(*finder, clock), 1000) << "the image on show";

    doc->SetModifiedFlag(FALSE); // the analysis has nothing to save: only the project asks
    {
        ChangedProject changed;
        test::ModalScript script;
        script.MessageBox(IDCANCEL); // "Do you want to save changes made to project ...?"
        frame->SendMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("project"));
    }
    ASSERT_TRUE(::IsWindow(frame->m_hWnd)) << "the program stays";
    EXPECT_EQ(nullptr, app.GetThermoDoc());
    EXPECT_EQ(nullptr, finder->GetDocument());
    EXPECT_EQ(0, FinderPixelsOtherThanTheFace(*finder, clock)) << "nothing of the closed image";

    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    app.Run();
    ProjectManager::ReleaseInstance();
}
