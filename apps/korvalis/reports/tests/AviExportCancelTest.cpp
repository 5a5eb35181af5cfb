// Exports over the frames with the program running offscreen: the main window's wait box shows
// while the video or the frames are written, and a click on its Cancel button ends the export
// there (a video shorter but readable), without a message; a frame that cannot be shown ends a
// video as a write error does.
#include "korvalis/reports/AviExportSource.h"
#include "korvalis/reports/ExportAllImages.h"
#include "korvalis/reports/tests/ReportsTestProgram.h"

#include "basalt/ExportFormat.h"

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

#include <algorithm>
#include <filesystem>

namespace quarnet
{
namespace
{
// Queues a user's click on the Cancel button of the main window's wait box: the click reaches the
// box only when the export lets it take its messages. Whether the box showed with its button.
bool QueueWaitBoxCancelClick()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    WaitBox* box = frame ? frame->GetWaitBox().GetBox() : nullptr;
    CWnd* window = box ? box->GetWindow() : nullptr;
    CWnd* cancel = window ? window->GetDlgItem(IDCANCEL) : nullptr;
    QWidget* button = cancel ? afx::detail::WidgetOf(cancel->m_hWnd) : nullptr;
    EXPECT_NE(nullptr, button) << "the wait box shows with its Cancel button";
    if (!button)
        return false;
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
    return button->isVisible();
}

// The drawer of the thermogram picture that clicks Cancel while it draws the frame `clickAt`
// (counting the measuring draw as 0).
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
            m_boxShown = QueueWaitBoxCancelClick();
        return AviExporterDrawerThermoPicture::DrawFrame();
    }
    bool m_boxShown = false;

private:
    int m_clickAt;
    int m_calls = 0;
};

// How many frames the video at path holds when its last one reads whole; -1 otherwise.
int WholeVideoFrames(const std::string& path)
{
    AviManager manager(path.c_str());
    CRefcountPtr<AviVideoInputStream> stream;
    if (manager.GetVideoStream(0, &stream) != 1 || !stream)
        return -1;
    const int count = stream->GetFrameCount();
    std::vector<unsigned char> pixels;
    return count > 0 && stream->ReadFrame(count - 1, &pixels) > 0 ? count : -1;
}

// A frame of its own name: one that cannot be read (its file vanished), or one whose reading
// clicks Cancel in the wait box (the user clicks while that frame is exported).
class ExportFrame : public testing::GradientImage
{
public:
    enum Kind
    {
        Readable,
        Unreadable,
        ClicksCancel
    };
    ExportFrame(const CString& name, Kind kind) : GradientImage(8, 6), m_name(name), m_kind(kind) {}
    CString GetFileName() override { return m_name; }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (m_kind == Unreadable)
            return 0;
        if (m_kind == ClicksCancel && AfxGetMainWnd() && !m_clicked)
            m_clicked = QueueWaitBoxCancelClick();
        return GradientImage::LoadThermo(thermo, flags);
    }

private:
    CString m_name;
    Kind m_kind;
    bool m_clicked = false;
};

class AviExportInProgram : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(test::StartReportsTestProgram(m_app)); }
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
    // A document of five frames f0.irsu ... f4.irsu, the third on show; the frame `special` is of
    // the kind given.
    ThermoDoc& Document(int special = -1, ExportFrame::Kind kind = ExportFrame::Readable)
    {
        m_doc = std::make_unique<ThermoDoc>();
        PreloadImageVector frames;
        for (int i = 0; i < 5; ++i)
            frames.push_back(CRefcountPtr<CPreloadImage>(new ExportFrame(
                CString(("f" + std::to_string(i) + ".irsu").c_str()), i == special ? kind : ExportFrame::Readable)));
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
    EXPECT_EQ(2, WholeVideoFrames(path)) << "the last frame written is whole";
}

TEST_F(AviExportInProgram, AFrameThatCannotBeShownEndsTheVideoAsAWriteErrorDoes)
{
    ThermoDoc& doc = Document(3, ExportFrame::Unreadable);
    const std::string path = m_root.Path() + "/broken.avi";
    AviExporterDrawerThermoPicture drawer(&doc, 1, 0);
    AviExportSource source(&doc);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_FALSE(ExportSequenceToAvi(source, drawer, path.c_str(), 10));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Saving video to '" + path + "' ended with error " + std::to_string(kAviErrorFrameNotShown) + ".",
                  std::string(script.Requests()[0].text));
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[0].type & MB_ICONMASK);
    }
    EXPECT_EQ(2, doc.GetCurrentFrameIndex()) << "the frame on show comes back";
    // The frames before the unreadable one, closed: the frame after it is not written in its place.
    EXPECT_EQ(3, WholeVideoFrames(path));
}

TEST_F(AviExportInProgram, CancelInTheWaitBoxStopsExportingEveryFrameAfterTheCurrentOneWithoutAMessage)
{
    ThermoDoc& doc = Document(1, ExportFrame::ClicksCancel);
    const std::string folder = m_root.Path() + "/frames";
    std::filesystem::create_directories(folder);
    {
        test::ModalScript script;
        script.FolderDialog(folder.c_str());
        ExportAllImages(&doc, EXPORT_CSV);
        EXPECT_EQ(1u, script.Requests().size()) << "no success message after a cancel";
    }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ((std::vector<std::string>{"f0.irsu.csv", "f1.irsu.csv"}), written) << "the current frame is finished";
    EXPECT_EQ(2, doc.GetCurrentFrameIndex());
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(nullptr, frame->GetWaitBox().GetBox()) << "the box is gone with the export";
}
} // namespace quarnet
