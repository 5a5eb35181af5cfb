// A program with windows: its application's start makes the imaging library's start-up call, and
// from then on what the libraries do with windows, fonts and timers goes through the window layer.
#include "kalo/core/WindowLayer.h"
#include "afx/Controls.h"
#include "afx/Monitor.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/SystemFontManager.h"
#include "basalt/Utils.h"
#include "gdi/GdiObject.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/DialogDewPoint.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/DialogGray2Temp.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace quarnet;

namespace
{
// The start-up call sits in InitInstance, not in the constructor, so merely creating the program
// object installs nothing; the fixture's SetUp makes the call.
class ImagingProgram : public CWinApp
{
public:
    ImagingProgram() : CWinApp("kalowindows") {}
    BOOL InitInstance() override
    {
        InstallKaloIntoWindowLayer();
        return TRUE;
    }
};

// gtest builds a new fixture for each test, so the installation runs again for every test of the
// process and has to bear being repeated. A failed start is fatal in SetUp and keeps the test body
// from running.
class WindowLayer : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app.InitInstance()); }
    ImagingProgram app;
};

// Delivers this thread's messages, as the message loop does, until the condition holds or two
// seconds have passed; whether it held.
bool PumpUntil(const std::function<bool()>& done)
{
    // The steady clock keeps the two seconds right even when the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        // The queue is emptied before the condition is asked again. The pause of 1 ms below leaves
        // the processor free while a timer is still running down.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

RECT WorkArea()
{
    MONITORINFO info{};
    // GetMonitorInfo checks cbSize to learn which structure it was given and fails without it.
    info.cbSize = sizeof info;
    EXPECT_TRUE(::GetMonitorInfo(::MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &info));
    return info.rcWork;
}

// Shared edges count as inside: a window whose right edge equals bounds.right passes, which is
// where a window pushed back onto the screen ends.
bool Inside(const RECT& r, const RECT& bounds)
{
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom;
}

// Counts the change events and ends the running message loop at the first one, so that the test
// goes on as soon as the notice arrives.
struct EventLog : IPropSink
{
    int OnEvent(const IProp*, CPropEventData* data) override
    {
        // The counter moves only for the matching kind, since && stops before it otherwise. Quit
        // is posted at count 1 alone; a second notice would be counted without ending another
        // loop.
        if (data->m_kind == CCorrectParameterSet::kEventParametersChanged && ++changed == 1)
            ::PostQuitMessage(0);
        return 1;
    }
    int changed = 0;
};

CRefcountPtr<CThermo> ThermoWithEnvironment()
{
    auto thermo = CThermo::Create();
    // The presence bits name the five fields filled in below; a field added here needs its bit as
    // well.
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfHumidity | CThermo::pfAtmosphere |
                         CThermo::pfCorrectionMode;
    thermo->m_correctionMode = 0;
    thermo->m_emissivity = 0.95;
    thermo->m_ambient = 20.0;
    thermo->m_humidity = 0.5;
    thermo->m_atmosphere = 20.0;
    return thermo;
}
} // namespace

TEST_F(WindowLayer, CorrectionModeChangesAreAnnouncedOnceThroughTheMessageLoop)
{
    auto thermo = ThermoWithEnvironment();
    CCorrectParameterSet set(thermo, "");
    EventLog log;
    set.AddSink(&log);
    const int mode = CCorrectParameterSet::FindSubProp(&set, "correction_mode");
    ASSERT_GE(mode, 0);
    auto* list = dynamic_cast<CCorrectCorrectionMode*>(set.GetParameter(mode));
    ASSERT_NE(list, nullptr);
    // Three selections are made before any message is delivered. They must merge into a single
    // notice, so the counter is still 0 here and 1 after the loop.
    list->SelectIndex(1, nullptr);
    list->SelectIndex(2, nullptr);
    list->SelectIndex(0, nullptr);
    EXPECT_EQ(log.changed, 0) << "the notice is deferred";

    // The timer callback has to convert to a plain function pointer and so cannot capture; a
    // static is reachable without capturing. It keeps its value between runs in one process, hence
    // the separate reset.
    static bool timedOut;
    timedOut = false;
    // Without the watchdog a notice that never comes would leave Run waiting for good. With no
    // window given, the id returned by SetTimer is the one KillTimer needs.
    const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 5000,
                                         [](HWND, UINT, UINT_PTR, DWORD)
                                         {
                                             timedOut = true;
                                             ::PostQuitMessage(1);
                                         });
    // Run returns on the quit message, posted either by the event log or after 5000 ms by the
    // watchdog; timedOut tells which.
    app.Run();
    ::KillTimer(nullptr, watchdog);
    EXPECT_FALSE(timedOut) << "event 257 never fired";
    EXPECT_EQ(log.changed, 1);
    // Nothing more arrives later.
    PumpUntil([] { return false; });
    // The condition above is never true, so the full two seconds were spent delivering messages; a
    // late duplicate would have raised the count to 2.
    EXPECT_EQ(log.changed, 1);
    // The log is declared after the set and destroyed before it, so it must be detached while it
    // still exists.
    set.RemoveSink(&log);
}

TEST_F(WindowLayer, WindowsAreKeptOnTheScreen)
{
    const RECT work = WorkArea();
    CWnd window;
    // The window is 200 by 150 and starts 50 left of and 40 above the bottom right corner, so it
    // sticks out by 150 to the right and by 110 at the bottom.
    ASSERT_TRUE(window.CreateEx(0, nullptr, "outside", WS_POPUP, work.right - 50, work.bottom - 40, 200, 150, nullptr,
                                nullptr, nullptr));
    // A window that had to move answers what moving it answered, so only where it ends counts.
    EnsureWindowOnScreen(window.m_hWnd);
    RECT r{};
    window.GetWindowRect(&r);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    EXPECT_EQ(r.right - r.left, 200) << "moved, never resized";
    EXPECT_NE(EnsureWindowOnScreen(window.m_hWnd), 0) << "now it is inside";
    RECT again{};
    window.GetWindowRect(&again);
    EXPECT_EQ(again.left, r.left);
    EXPECT_EQ(again.top, r.top);

    // Into other bounds: a window wider than them ends at their left edge.
    const RECT narrow{100, 100, 250, 400};
    // These bounds are 150 wide and 300 high. The width of 200 cannot fit, so only the left edge
    // is checked; the height of 150 fits, so top and bottom both are.
    EnsureWindowInRect(window.m_hWnd, narrow);
    window.GetWindowRect(&r);
    EXPECT_EQ(r.left, 100);
    EXPECT_GE(r.top, 100);
    EXPECT_LE(r.bottom, 400);
    window.DestroyWindow();
}

TEST_F(WindowLayer, TheDewPointDialogOpensTranslatedOnScreenAndSwitchesTheIsolineOn)
{
    auto thermo = ThermoWithEnvironment();
    CCorrectParameterSet set(thermo, "");
    const int index = CCorrectParameterSet::FindSubProp(&set, "dew_point");
    ASSERT_GE(index, 0);
    auto* dewPoint = dynamic_cast<CCorrectDewPoint*>(set.GetParameter(index));
    ASSERT_NE(dewPoint, nullptr);
    ASSERT_EQ(dewPoint->IsShowIsoline(), 0);

    const RECT work = WorkArea();
    CString caption, dewPointCaption, dewPointText;
    RECT placed{};
    bool isolineOnWhileOpen = false;
    LONG boldWeight = 0;
    test::ModalScript script;
    // The window is gone once Edit returns, so the handler copies texts, position and font weight
    // into locals, which are checked afterwards.
    script.Dialog(IDCANCEL,
                  [&](CWnd& dlg)
                  {
                      dlg.GetWindowText(caption);
                      dlg.GetDlgItemText(CDialogDewPointLogic::IDC_DEW_POINT_CAPTION, dewPointCaption);
                      dlg.GetDlgItemText(CDialogDewPointLogic::IDC_DEW_POINT, dewPointText);
                      dlg.GetWindowRect(&placed);
                      // Without a font the weight stays 0, and the check for 700 below fails.
                      if (CFont* font = dlg.GetDlgItem(CDialogDewPointLogic::IDC_DEW_POINT)->GetFont())
                      {
                          LOGFONTA lf{};
                          font->GetLogFont(&lf);
                          boldWeight = lf.lfWeight;
                      }
                      // Opening switches the isoline on 200 ms later, through the dialog's timer.
                      isolineOnWhileOpen = PumpUntil([&] { return dewPoint->IsShowIsoline() == 1; });
                  });
    // The cell lies beyond the bottom right of the screen: the dialog comes back onto it.
    const RECT cell{work.right - 100, work.bottom - 10, work.right + 300, work.bottom + 10};
    EXPECT_EQ(dewPoint->Edit(nullptr, &cell), 0) << "cancelled";
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].templateId, static_cast<UINT>(CDialogDewPointLogic::IDD));

    EXPECT_STREQ(caption.GetString(), "Dew point") << "the window is translated";
    // Find returning 0 means that the text begins with this prefix; what follows the bracket is
    // left open.
    EXPECT_EQ(dewPointCaption.Find("Dew point ("), 0) << dewPointCaption.GetString();
    EXPECT_FALSE(dewPointText.IsEmpty());
    EXPECT_TRUE(Inside(placed, work)) << placed.left << "," << placed.top << " " << placed.right << ","
                                      << placed.bottom;
    EXPECT_EQ(boldWeight, 700) << "the dew point is shown in the bold interface font";
    EXPECT_TRUE(isolineOnWhileOpen);
    EXPECT_EQ(dewPoint->IsShowIsoline(), 0) << "Cancel restores the isoline switch";
}

TEST_F(WindowLayer, DialogsAreTranslatedAndTheInterfaceFontsExist)
{
    CString caption, label;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& dlg)
                  {
                      dlg.GetWindowText(caption);
                      // Walks the direct children in sibling order. The label stays empty when no
                      // child has the id IDOK, which the comparison below reports.
                      for (CWnd* child = dlg.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
                          if (child->GetDlgCtrlID() == IDOK)
                              child->GetWindowText(label);
                  });
    CDialogGray2Temp dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The dialog's template holds "GD001_Temperatures of the picture" and "GD004_OK". Texts
    // without these prefixes show that the translation in OnInitDialog has run.
    EXPECT_STREQ(caption.GetString(), "Temperatures of the picture");
    EXPECT_STREQ(label.GetString(), "OK");

    CSystemFontManager& fonts = CSystemFontManager::Instance();
    EXPECT_NE(fonts.GetGUIFont(), nullptr);
    ASSERT_NE(fonts.GetGUIFontTT(1.0, 0), nullptr);
    CFont* bold = fonts.GetGUIFontTT(1.0, 1);
    ASSERT_NE(bold, nullptr);
    // Equal arguments must give the same font object, so callers can ask repeatedly without a new
    // font being made each time.
    EXPECT_EQ(bold, fonts.GetGUIFontTT(1.0, 1));
    LOGFONTA lf{};
    ASSERT_NE(bold->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
}
