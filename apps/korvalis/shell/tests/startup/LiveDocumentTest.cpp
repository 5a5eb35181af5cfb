// The main window with a live thermogram document: the program starts as a user start does, a
// synthesized universal-format thermogram is opened into the document and shown in a child frame
// of the thermogram template, and the main window finds the document through its seam.

#include "afx/DocTemplate.h"
#include "afx/View.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFrameDocument.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
// A 64 x 48 universal-format thermogram with a warm corner, written to the path.
bool WriteThermogram(const CString& path)
{
    // The thermogram object carries only the header data here; the pixels go to Save as a separate
    // array, so the size set below has to match the length of that array.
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
            // The 8 x 8 pixels at the top left are 313.15 K. Elsewhere a row rises by 0.1 K per
            // column, so x = 10 gives 294.15 K and the last column, x = 63, gives 299.45 K.
            const double kelvin = 293.15 + (x < 8 && y < 8 ? 20.0 : 0.1 * x);
            // Values are stored row by row in the current display unit, not in kelvin: the pixel x
            // = 10, y = 2 lands at index 2 * 64 + 10 = 138.
            values[static_cast<size_t>(y) * 64 + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, path, values.data()) != FALSE;
}

// Returns the id of the first visible bar in the order main, offline, realtime, or 0 if none is
// visible. A result of kOfflineBar therefore also shows that the main bar is hidden, but says
// nothing about the realtime bar.
UINT VisibleToolBar(CMainFrame* frame)
{
    for (UINT id : {CMainFrame::kMainBar, CMainFrame::kOfflineBar, CMainFrame::kRealtimeBar})
        if (CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(id); bar && bar->IsVisible())
            return id;
    return 0;
}
} // namespace

TEST(LiveDocument, TheMainWindowFindsTheOpenThermogramThroughItsSeam)
{
    // Declared before the application so that it is destroyed after it.
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* mainFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(mainFrame, nullptr);
    EXPECT_EQ(nullptr, GetThermoDocument()) << "no document before one is made";
    EXPECT_EQ(CMainFrame::kMainBar, VisibleToolBar(mainFrame));

    const CString path = CString(root.Path().c_str()) + "/roof.irsu";
    ASSERT_TRUE(WriteThermogram(path)) << GetKaloTypeDrastic().GetLastError().GetString();
    {
        // The template deletes the document with its frame.
        auto* doc = new ThermoDoc();
        // Constructing the document is enough for the lookup to find it; no frame or view exists
        // yet. The cast makes both sides the same interface pointer.
        EXPECT_EQ(static_cast<IMainFrameDocument*>(doc), GetThermoDocument());
        CFrameWnd* child = app.GetThermoTemplate()->CreateNewFrame(doc, nullptr);
        ASSERT_NE(child, nullptr);
        app.GetThermoTemplate()->InitialUpdateFrame(child, doc, TRUE);

        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
        ASSERT_TRUE(image);
        ASSERT_EQ(1, doc->OpenImage(image, 0, 0));
        EXPECT_EQ(0, doc->GetCurrentFrameIndex());
        ASSERT_NE(doc->GetThermo(), nullptr);
        EXPECT_EQ(64, doc->GetThermo()->m_width);

        IMainFrameDocument* seen = GetThermoDocument();
        ASSERT_EQ(static_cast<IMainFrameDocument*>(doc), seen);
        EXPECT_FALSE(seen->IsImageSetEmpty());
        EXPECT_FALSE(seen->HasImagesInMemory()) << "an image file is no image in memory";
        EXPECT_EQ(child, seen->GetFrame());
        ASSERT_NE(seen->GetView(), nullptr);
        EXPECT_EQ(static_cast<CDocument*>(doc), seen->GetView()->GetDocument());
        // The main bar was the visible one before the image was opened.
        EXPECT_EQ(CMainFrame::kOfflineBar, VisibleToolBar(mainFrame)) << "the first frame chose the bar";

        // Frames held only in memory (as the live acquisition appends them) turn the answer.
        doc->GetImageSequence()->Clear();
        EXPECT_TRUE(seen->IsImageSetEmpty());
        const PreloadImageVector live{quarnet::testing::TestImage::Make("live", 0, "memory")};
        ASSERT_TRUE(doc->GetImageSequence()->AppendFrames(live, 1));
        // The sequence was emptied above, so the appended frame has index 0.
        ASSERT_EQ(1, doc->SelectFrame(0));
        EXPECT_TRUE(seen->HasImagesInMemory());
        EXPECT_EQ(CMainFrame::kRealtimeBar, VisibleToolBar(mainFrame));

        // This also deletes the document, so doc, seen and child must not be used after it; the
        // inner scope ends here for that reason.
        child->DestroyWindow();
    }
    EXPECT_EQ(nullptr, GetThermoDocument()) << "the seam forgets a document that is gone";

    // Posted rather than sent, so the command waits in the queue until Run starts the message
    // loop, which then ends with exit code 0.
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    ProjectManager::ReleaseInstance();
}
