// Diagram windows in the program's main window, used with the mouse: a new histogram leaves the
// thermogram window's tool bar free, a right click on it brings it forward and offers its own
// commands, and a click on a window's caption brings that window forward.

#include "afx/MDIFrameWnd.h"
#include "afx/ModalHook.h"
#include "afx/WndImpl.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/diagrams/ThermoCommandTargetDiagrams.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quarnet;

namespace
{
QWidget* WidgetOfWindow(CWnd* window)
{
    return window ? afx::detail::WidgetOf(window->m_hWnd) : nullptr;
}

CRect ScreenRect(CWnd* window)
{
    CRect r;
    window->GetWindowRect(&r);
    return r;
}
} // namespace

TEST(DiagramWindowsInTheProgram, ANewHistogramLeavesTheToolBarFreeAndClicksBringWindowsForward)
{
    test::ScopedQuarnetRoot root;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(main, nullptr);
    main->MoveWindow(0, 0, 1400, 900);
    const std::string path = root.Path() + "/wall.irsu";
    ASSERT_TRUE(test::WriteGradientThermogram(path, 160, 120));
    ASSERT_NE(nullptr, app.OpenDocumentFile(path.c_str()));
    afx::PumpPending();
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    auto* thermoFrame = dynamic_cast<ThermoFrame*>(doc->GetFrame());
    ASSERT_NE(thermoFrame, nullptr);

    const AnaObjectClassInfo* rectangle = FindAnaObjectClassById(8);
    ASSERT_NE(rectangle, nullptr);
    AnaObject* area = rectangle->Create(doc->GetAnaObjectOwner(), -1);
    area->SetRect(CRect(20, 20, 120, 90));
    area->UpdateGeometry(CRect(0, 0, 160, 120));
    doc->GetAnalysisObjects()->AddObject(area);
    area->PrepareCalculation(doc->GetThermo());
    area->Calculate(doc->GetThermo());

    // Analysis › Analysis Graphs › Histogram.
    main->SendMessage(WM_COMMAND, MAKEWPARAM(ThermoCommandTargetDiagrams::kCmdHistogram, 0), 0);
    afx::PumpPending();
    ASSERT_NE(CZpDiagramFactory::Instance(), nullptr);
    ASSERT_EQ(1u, CZpDiagramFactory::Instance()->GetWindows().size());
    CZpDiagramWindow* histogram = CZpDiagramFactory::Instance()->GetWindows().back();
    const CRect histogramRect = ScreenRect(histogram);
    CRect toolBarRect;
    if (CXTPCommandBars* bars = thermoFrame->GetCommandBars(); bars && bars->GetCount() > 0 && bars->GetAt(0)->m_hWnd)
        toolBarRect = ScreenRect(bars->GetAt(0));
    CRect overlap;
    const bool coversToolBar = overlap.IntersectRect(&histogramRect, &toolBarRect) != FALSE;

    // The thermogram window in front again, as after working on the picture.
    main->MDIActivate(thermoFrame);
    afx::PumpPending();
    const bool thermoActiveBefore = main->MDIGetActive() == thermoFrame;

    // A right click into the diagram: the window comes forward and its menu offers its commands.
    std::map<UINT, bool> enabled;
    {
        test::ModalScript script;
        script.PopupMenu(0);
        QWidget* widget = WidgetOfWindow(histogram);
        ASSERT_NE(widget, nullptr);
        const QPoint inside(widget->width() / 2, widget->height() / 2);
        QTest::mousePress(widget, Qt::RightButton, {}, inside);
        QTest::mouseRelease(widget, Qt::RightButton, {}, inside);
        afx::PumpPending();
        ASSERT_EQ(1u, script.Requests().size());
        for (const afx::ModalMenuItem& item : script.Requests()[0].menuItems)
            enabled[item.id] = item.enabled;
    }
    const bool histogramActive = main->MDIGetActive() == histogram;

    // A click on the thermogram window's caption brings it forward again.
    QWidget* frameWidget = WidgetOfWindow(thermoFrame);
    ASSERT_NE(frameWidget, nullptr);
    QTest::mouseClick(frameWidget, Qt::LeftButton, {}, QPoint(frameWidget->width() / 3, 6));
    afx::PumpPending();
    const bool thermoActiveAfter = main->MDIGetActive() == thermoFrame;

    doc->SetModifiedFlag(FALSE);
    main->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    // Checked once the program has ended: it sends its output to its log while it runs.
    EXPECT_FALSE(toolBarRect.IsRectEmpty());
    EXPECT_FALSE(coversToolBar) << "histogram " << histogramRect.left << "," << histogramRect.top << " tool bar "
                                << toolBarRect.left << "," << toolBarRect.top << "," << toolBarRect.bottom;
    EXPECT_TRUE(thermoActiveBefore);
    EXPECT_TRUE(histogramActive);
    // New Window, Auto Scale, Image Scale, Show Cursor, Copy, Print, Export, Show Details.
    for (const UINT id : {32929u, 33298u, 33299u, 1021u, 57634u, 33471u, 32910u, 33304u})
    {
        ASSERT_TRUE(enabled.count(id)) << id;
        EXPECT_TRUE(enabled[id]) << id;
    }
    EXPECT_TRUE(thermoActiveAfter);
    ProjectManager::ReleaseInstance();
}
