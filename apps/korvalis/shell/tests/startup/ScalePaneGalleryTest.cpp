// For people to look at: the main window with a thermogram open, its Scale pane showing the
// document's palette scale, rendered offscreen to a PNG under the build folder.

#include "afx/DocTemplate.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "afx/WndImpl.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace quarnet;

namespace
{
// A 64 x 48 universal-format thermogram: a warm disc on a background rising from left to right.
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
} // namespace

TEST(Gallery, MainWindowWithTheScalePaneOnTheDocumentsScale)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/korvalis-main-window-scale-pane.png";
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(0, 0, 900, 640);

    const CString path = CString(root.Path().c_str()) + "/facade.irsu";
    ASSERT_TRUE(WriteThermogram(path)) << GetKaloTypeDrastic().GetLastError().GetString();
    auto* doc = new ThermoDoc();
    CFrameWnd* child = app.GetThermoTemplate()->CreateNewFrame(doc, nullptr);
    ASSERT_NE(child, nullptr);
    app.GetThermoTemplate()->InitialUpdateFrame(child, doc, TRUE);
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(1, doc->OpenImage(image, 0, 0));

    // The pane shows the document's scale, and the picture on show is drawn with its range.
    auto* pane = dynamic_cast<DialogTemperatureScale*>(
        frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale));
    ASSERT_NE(pane, nullptr);
    const bool sameFrontEnd = pane->GetPalScaleFrontEnd() == doc->GetPalScaleFrontEnd();
    double min = 0, max = 0, pictureMin = 0, pictureMax = 0;
    doc->GetPalScale()->GetRangeMinMax(min, max);
    doc->GetPicture()->GetPalScale().GetRangeMinMax(pictureMin, pictureMax);

    QApplication::processEvents();
    QWidget* widget = afx::detail::WidgetOf(frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(file), "PNG"));
    child->DestroyWindow();
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    // Checked once the program has ended: it sends its output to its log while it runs.
    EXPECT_TRUE(sameFrontEnd);
    EXPECT_NEAR(min, pictureMin, 1e-6);
    EXPECT_NEAR(max, pictureMax, 1e-6);
    EXPECT_LT(min, max);
    ProjectManager::ReleaseInstance();
}
