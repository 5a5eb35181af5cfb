// Camera › Record Images on the live pattern, with the default recording name: the name keeps the
// project's name and the counter apart, a capture counts on from recordings the earlier default
// named without the "_", and the "Saved to" line shows the whole saved path's both ends.

#include "LiveProgram.h"
#include "ProgramOutput.h"
#include "afx/Controls.h"
#include "afx/WndImpl.h"
#include "korvalis/acquisition/ImageRecorderDialog.h"
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quarnet;

namespace
{
constexpr UINT kRecordImages = 33542; // Camera › Record Images

CString ItemText(CWnd* dialog, UINT id)
{
    CString text;
    dialog->GetDlgItemText(id, text);
    return text;
}
} // namespace

using RecordImages = test::ProgramTest;

TEST_F(RecordImages, TheDefaultNameKeepsTheCounterApartAndCountsOnFromEarlierNames)
{
    test::LiveProgram program;
    ASSERT_NE(program.Start(), nullptr);
    program.Main()->SendMessage(WM_COMMAND, MAKEWPARAM(kRecordImages, 0), 0);
    afx::PumpPending();
    ImageRecorderDialog* dialog = ImageRecorderDialog::GetOpen();
    ASSERT_NE(dialog, nullptr);
    using L = RecordingLocationBaseDialog;
    const CString sample = ItemText(dialog, L::kSampleName);
    const CString shownFolder = ItemText(dialog, L::kDirectory);
    std::string folder = shownFolder.GetString();
    std::replace(folder.begin(), folder.end(), '\\', '/'); // the program takes both separators

    // Recordings named the earlier way ("Live" and its counter run together) and one the new way.
    std::filesystem::create_directories(folder);
    for (const char* name : {"Live3.irs", "Live7.irs", "Live_5.irs", "Lively9.irs"})
        std::ofstream(folder + "/" + name) << "x";

    // Single mode, Capture.
    dialog->CheckRadioButton(ImageRecorderDialog::kModeContinuous, ImageRecorderDialog::kModeNFrames,
                             ImageRecorderDialog::kModeSingle);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(ImageRecorderDialog::kModeSingle, BN_CLICKED), 0);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(ImageRecorderDialog::kCapture, BN_CLICKED), 0);
    afx::PumpPending();
    const CString saved = ItemText(dialog, ImageRecorderDialog::kSavedPath);
    QString shown;
    int shownWidth = 0, room = 0;
    if (auto* label =
            qobject_cast<QLabel*>(afx::detail::WidgetOf(dialog->GetDlgItem(ImageRecorderDialog::kSavedPath)->m_hWnd)))
    {
        shown = label->text();
        shownWidth = label->fontMetrics().horizontalAdvance(shown);
        room = label->contentsRect().width();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());

    EXPECT_EQ(program.Exit(), 0);
    EXPECT_EQ(CString("Live_1"), sample) << "the project's name, then the counter";
    EXPECT_EQ(0, saved.Find("Saved to '" + shownFolder)) << saved.GetString();
    EXPECT_NE(-1, saved.Find("Live_8.")) << saved.GetString();
    bool captured = false;
    for (const std::string& name : names)
        captured = captured || name.rfind("Live_8.", 0) == 0;
    EXPECT_TRUE(captured) << "one above the highest counter of both forms";
    EXPECT_TRUE(shown.startsWith("Saved to '")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Live_8.")) << shown.toStdString() << ": the file's name stays in view";
    EXPECT_LE(shownWidth, room) << shown.toStdString();
}
