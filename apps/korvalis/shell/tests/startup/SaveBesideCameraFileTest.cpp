// Saving the analysis of a camera file that carries its photo, as a user does: the file opened on
// the command line with its photo beside the thermogram, a spot added, Save Changes (Ctrl+S). Only
// the collection goes beside the file; no copy of the camera file.

#include "afx/ModalHook.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A spot placed on the picture on show, as the spot tool leaves it.
void AddSpot(ThermoDoc& doc, POINT at)
{
    auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), -1, at);
    doc.GetAnalysisObjects()->AddObject(spot);
    spot->Calculate(doc.GetThermo());
    doc.SetModifiedFlag(TRUE);
}

void SaveChanges(KorvalisApp& app)
{
    // Save Changes, the command of Ctrl+S.
    app.m_pMainWnd->SendMessage(WM_COMMAND, 33549, 0);
    afx::PumpPending();
    QApplication::processEvents();
}
} // namespace

TEST(SaveBesideCameraFile, SavingTheAnalysisOfAFileWithItsPhotoAddsOnlyTheCollection)
{
    test::ScopedQuarnetRoot root;
    afx::SetWorkAreaForTesting(RECT{0, 0, 1600, 1000});
    ProjectManager::ReleaseInstance();
    const std::string samples = root.Path() + "/samples";
    ASSERT_EQ(0, std::system((std::string("'") + QUARNET_SAMPLES_TOOL + "' '" + samples + "' >/dev/null").c_str()));
    std::vector<std::string> shown;
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            shown.push_back(request.text.GetString());
            answer.result = IDOK;
            return true;
        });
    const std::vector<std::string> before = FolderEntries(samples);
    const std::string file = samples + "/flir_camera_photo.jpg";
    {
        KorvalisApp app;
        const char* argv[] = {"Korvalis", file.c_str()};
        app.SetCommandLine(2, argv);
        ASSERT_TRUE(app.InitInstance() && app.m_pMainWnd);
        afx::PumpPending();
        QApplication::processEvents();
        ThermoDoc* doc = app.GetThermoDoc();
        ASSERT_NE(doc, nullptr);
        PreviewPictureWindow* photo = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
        ASSERT_NE(photo, nullptr) << "the photo the file carries is on show";
        ASSERT_NE(photo->GetPicture(), nullptr);
        EXPECT_EQ(2592, photo->GetPicture()->GetWidth());

        AddSpot(*doc, POINT{100, 100});
        ASSERT_TRUE(doc->GetWorkflow()->IsModified(doc));
        SaveChanges(app);
        EXPECT_FALSE(doc->GetWorkflow()->IsModified(doc));
        std::vector<std::string> expected = before;
        expected.push_back("flir_camera_photo.clt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, FolderEntries(samples));

        // Saving again writes the collection again, and nothing else.
        AddSpot(*doc, POINT{200, 120});
        SaveChanges(app);
        EXPECT_FALSE(doc->GetWorkflow()->IsModified(doc));
        EXPECT_EQ(expected, FolderEntries(samples));

        doc->SetModifiedFlag(FALSE);
        app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        EXPECT_EQ(app.Run(), 0);
    }
    afx::SetModalHook(nullptr);
    afx::ResetWorkArea();
    ProjectManager::ReleaseInstance();
    EXPECT_TRUE(shown.empty()) << shown.front();
}
