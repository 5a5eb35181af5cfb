// The AVI export with the program running offscreen: the main window's wait box shows while the
// video is written, and a click on its Cancel button ends the video there, shorter but readable,
// without a message.
#include "korvalis/reports/AviExportSource.h"

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/AviManager.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt_desk/WaitBox.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnet
{
namespace
{
// The drawer of the thermogram picture that, while it draws the frame `clickAt` (counting the
// measuring draw as 0), queues a user's click on the Cancel button of the main window's wait box:
// the click reaches the box only when the export lets it take its messages.
class ClickingDrawer : public AviExporterDrawerThermoPicture
{
public:
    ClickingDrawer(ThermoDoc* document, int clickAt)
        : AviExporterDrawerThermoPicture(document, 1, 0), m_clickAt(clickAt)
    {
    }
    HBITMAP DrawFrame() override
    {
        if (m_calls++ == m_clickAt)
        {
            auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
            WaitBox* box = frame ? frame->GetWaitBox().GetBox() : nullptr;
            CWnd* window = box ? box->GetWindow() : nullptr;
            CWnd* cancel = window ? window->GetDlgItem(IDCANCEL) : nullptr;
            QWidget* button = cancel ? afx::detail::WidgetOf(cancel->m_hWnd) : nullptr;
            EXPECT_NE(nullptr, button) << "the wait box shows with its Cancel button";
            if (button)
            {
                m_boxShown = button->isVisible();
                // A click that comes after the box is gone finds no button.
                QPointer<QWidget> target(button);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [target]
                    {
                        if (target)
                            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
                    },
                    Qt::QueuedConnection);
            }
        }
        return AviExporterDrawerThermoPicture::DrawFrame();
    }
    bool m_boxShown = false;

private:
    int m_clickAt;
    int m_calls = 0;
};

class AviExportInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterTestTypes();
        ProjectManager::ReleaseInstance();
        const char* argv[] = {"Korvalis"};
        m_app.SetCommandLine(1, argv);
        ASSERT_TRUE(m_app.InitInstance());
        CScreenDPIInfo::Instance().SetDPI(96, 96);
    }
    void TearDown() override
    {
        // The program does not end while a document of its own kind lives outside it; its panes
        // paint that document until they are hidden.
        m_app.m_pMainWnd->ShowWindow(SW_HIDE);
        m_doc.reset();
        m_app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        m_app.Run();
        ProjectManager::ReleaseInstance();
    }
    // A document of five frames, the third on show.
    ThermoDoc& Document()
    {
        m_doc = std::make_unique<ThermoDoc>();
        PreloadImageVector frames;
        for (int i = 0; i < 5; ++i)
            frames.push_back(testing::GradientImage::Make(8, 6));
        EXPECT_TRUE(m_doc->GetImageSequence()->AppendFrames(frames, 1));
        EXPECT_EQ(1, m_doc->SelectFrame(2));
        return *m_doc;
    }

    test::ScopedQuarnetRoot m_root;
    KorvalisApp m_app;
    std::unique_ptr<ThermoDoc> m_doc;
};
} // namespace

TEST_F(AviExportInProgram, ACancelClickInTheWaitBoxEndsAShorterReadableVideoWithoutAMessage)
{
    ThermoDoc& doc = Document();
    const std::string path = m_root.Path() + "/short.avi";
    // Draw 0 measures; draws 1 and 2 are frames 0 and 1, and the click queued in the second is taken
    // when its progress is given.
    ClickingDrawer drawer(&doc, 2);
    AviExportSource source(&doc);
    {
        test::ModalScript script;
        EXPECT_FALSE(ExportSequenceToAvi(source, drawer, path.c_str(), 10));
        EXPECT_TRUE(script.Requests().empty()) << "no message after a cancel";
    }
    EXPECT_TRUE(drawer.m_boxShown);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(nullptr, frame->GetWaitBox().GetBox()) << "the box is gone with the export";
    EXPECT_EQ(2, doc.GetCurrentFrameIndex()) << "the frame on show comes back";
    AviManager manager(path.c_str());
    CRefcountPtr<AviVideoInputStream> stream;
    ASSERT_EQ(1, manager.GetVideoStream(0, &stream));
    EXPECT_EQ(2, stream->GetFrameCount());
    std::vector<unsigned char> pixels;
    EXPECT_GT(stream->ReadFrame(1, &pixels), 0) << "the last frame written is whole";
}
} // namespace quarnet
