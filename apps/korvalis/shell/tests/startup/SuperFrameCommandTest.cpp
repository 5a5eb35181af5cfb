// Make Super Frame in the running program: the command opens the super-frame dialog, and a super
// frame saved while no thermogram is open is opened in the program.
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/SuperFrameCreateDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// A universal thermogram file of 16 x 12 whose camera range is [lo, hi] (current unit).
std::string WriteImage(const std::string& path, double lo, double hi)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = 16;
    t->m_height = 12;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_fullMin = lo;
    t->m_fullMax = hi;
    // The range counts as part of the thermogram only with this flag set, so it goes with the two
    // limits above.
    t->m_presence |= CThermo::pfFullRange;
    std::vector<double> values(16 * 12);
    // The values climb evenly from lo and stop just short of hi: for 0 to 100 the last of the 192
    // pixels holds 100 * 191 / 192, about 99.5, so no pixel leaves the camera range.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(values.size());
    EXPECT_TRUE(GetKaloTypeDrastic().Save(t, path.c_str(), values.data()));
    return path;
}

// Runs the whole program around each test: SetUp starts it as a command line without arguments
// would, TearDown leaves it through its own exit command. root is declared before app, so the
// folder object outlives the program object.
class SuperFrameCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterTestTypes();
        ProjectManager::ReleaseInstance();
        const char* argv[] = {"Korvalis"};
        app.SetCommandLine(1, argv);
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        ProcessControlMode::DestroyInstance();
        // A failed assertion in SetUp skips the test body but still leads here, possibly without a
        // main window to close.
        if (app.m_pMainWnd)
        {
            // Posted, not sent: the command waits in the queue until Run starts the message loop,
            // and handling it there ends the loop.
            app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
            app.Run();
        }
        ProjectManager::ReleaseInstance();
    }

    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    CMainFrame* frame = nullptr;
};
} // namespace

TEST_F(SuperFrameCommand, TheSavedSuperFrameOpensWhenNoThermogramIsOpen)
{
    const std::string low = WriteImage(root.Path() + "/low.irsu", 0, 100);
    const std::string high = WriteImage(root.Path() + "/high.irsu", 100, 500);
    const std::string saved = root.Path() + "/both.irsf";
    ASSERT_EQ(nullptr, app.GetThermoDoc());
    {
        // The answers must be queued before the command is sent, because SendMessage returns only
        // once the modal dialog has closed. The file names are used up in order: first slot,
        // second slot, Save. The dialog itself ends with IDCANCEL, so the opening checked below
        // depends on the save alone.
        test::ModalScript script;
        script
            .Dialog(IDCANCEL,
                    [](CWnd& dialog)
                    {
                        for (UINT id : {CSuperFrameDialog::kSlotButtons[0], CSuperFrameDialog::kSlotButtons[1],
                                        CSuperFrameDialog::kSave})
                            dialog.SendMessage(
                                WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                reinterpret_cast<LPARAM>(dialog.GetDlgItem(static_cast<int>(id))->m_hWnd));
                    })
            .FileDialog({CString(low.c_str())})
            .FileDialog({CString(high.c_str())})
            .FileDialog({CString(saved.c_str())});
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdSuperFrame, 0);
        ASSERT_FALSE(script.Requests().empty());
        EXPECT_EQ(static_cast<UINT>(CSuperFrameDialog::IDD), script.Requests().front().templateId);
    }
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(nullptr, doc) << "the saved file is opened";
    EXPECT_NE(-1, doc->GetImagePath().Find("both.irsf")) << doc->GetImagePath().GetString();
    ASSERT_NE(nullptr, doc->GetThermo());
    // The type tells the combined file from its two sources, which are both kTypeUniversal.
    EXPECT_EQ(kTypeSuperFrame, doc->GetThermo()->m_typeId);
}
