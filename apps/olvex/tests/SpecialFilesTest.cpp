// Files the organiser cannot read, through its real views: a FIFO named like an image is listed,
// selected in the organiser and opened in the analyser without the program ever waiting on it, and
// the analyser says that it is not a regular file; an image the user may not read is named with
// the system's reason, never called a format nobody knows.

#include "OlvexTestSupport.h"

#include "kalo/formats/KaloRegistration.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnalyzerView.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/ExploreFolderView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic_desk/OvInfoView.h"
#include "testsupport/FifoWatchdog.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

class SpecialFiles : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    std::string m_folder;

    SpecialFiles()
    {
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            RegisterVendorTypes();
            return true;
        }();
        (void)registered;
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        const std::string samples = m_root.Path() + "/samples";
        EXPECT_TRUE(WriteSampleFiles(samples));
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant");
        fs::copy_file(samples + "/gradient.irsu", m_folder + "/IR_0001.irsu");
    }
    ~SpecialFiles() override { SetViewFactories({}); }

    static CMainFrame* Show(ProgramRun& run, const std::string& folder, const char* tag)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str()), tag);
        afx::PumpPending();
        return frame;
    }

    // The analyser's image after its row of the Files pane was chosen; its load asked for.
    static CMeasurement* OpenInTheAnalyser(CAnalyzerView& view, const std::string& path)
    {
        CAnaFolderView& files = view.GetFileList();
        for (int i = 0; i < files.GetItemCount(); ++i)
            files.GetListCtrl().SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int i = 0; i < files.GetItemCount(); ++i)
            if (files.GetItemPtr(i)->GetPath() == path.c_str())
                files.GetListCtrl().SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        afx::PumpPending();
        view.UpdateWindow();
        afx::PumpPending();
        // The focused image, whether its load worked or not.
        CMeasurement* image = view.GetFrame().GetAnalysisView().GetFocusedImage();
        if (!image || !(image->GetPath() == path.c_str()))
            return nullptr;
        image->LoadImage();
        return image;
    }
};

CString ReadError(const std::string& path, const char* reason)
{
    return CString("The file \"") + path.c_str() + "\" cannot be read: " + reason + ".";
}
} // namespace

TEST_F(SpecialFiles, AFifoNamedLikeAnImageIsListedSelectedAndOpenedWithoutWaitingAndSaysWhy)
{
    test::FifoWatchdog fifo(m_folder + "/fifo.jpg");
    ASSERT_TRUE(fifo.Made());
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Show(run, m_folder, kExploreViewTag));

    // The organiser lists it with its thumbnail tried, and shows it selected.
    auto* organiser = dynamic_cast<CExplorerView*>(run.Frame()->GetCurrentView());
    ASSERT_TRUE(organiser);
    CExploreFolderView& pane = organiser->GetFilePane(0).GetFolderView();
    pane.WaitForThumbnails();
    int row = -1;
    for (int i = 0; i < pane.GetItemCount(); ++i)
        if (pane.GetItemPtr(i)->GetPath() == fifo.Path().c_str())
            row = i;
    ASSERT_GE(row, 0) << "listed";
    EXPECT_FALSE(pane.HasThumbnail(row));
    pane.GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    afx::PumpPending();
    organiser->UpdateWindow();
    afx::PumpPending();

    // The analyser opens it and says why it shows nothing.
    ASSERT_TRUE(Show(run, m_folder, kAnalysisViewTag));
    auto* analyser = dynamic_cast<CAnalyzerView*>(run.Frame()->GetCurrentView());
    ASSERT_TRUE(analyser);
    CMeasurement* image = OpenInTheAnalyser(*analyser, fifo.Path());
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->LoadImage());
    EXPECT_EQ(image->GetLoadError(), ReadError(fifo.Path(), "it is not a regular file"));
    analyser->UpdateWindow();
    afx::PumpPending();
    EXPECT_FALSE(fifo.Fired()) << "the program waited on the FIFO";
}

TEST_F(SpecialFiles, AnImageTheUserMayNotReadIsNamedWithTheSystemsReason)
{
    const std::string locked = m_folder + "/IR_0002.irsu";
    fs::copy_file(m_folder + "/IR_0001.irsu", locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    struct Unlock
    {
        std::string path;
        ~Unlock() { ::chmod(path.c_str(), 0644); }
    } unlock{locked};
    if (::access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not hold for the superuser";
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Show(run, m_folder, kAnalysisViewTag));
    auto* analyser = dynamic_cast<CAnalyzerView*>(run.Frame()->GetCurrentView());
    ASSERT_TRUE(analyser);
    CMeasurement* image = OpenInTheAnalyser(*analyser, locked);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->LoadImage());
    EXPECT_EQ(image->GetLoadError(), ReadError(locked, "Permission denied"));
}
