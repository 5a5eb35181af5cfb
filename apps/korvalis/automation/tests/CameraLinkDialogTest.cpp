// The common part of the camera link dialogs, through a small dialog that fills it as the real
// ones do: rate rows and their limits, the remembered processing rate, the averaging list, the
// buffer and its duration, and the "More" area with what the dialog reads back.

#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "korvalis/acquisition/CameraLinkDialogCommonBase.h"
#include "korvalis/acquisition/CameraLinkSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>
#include <utility>

using namespace quarnet;

namespace
{
using Base = CameraLinkDialogCommonBase;

// Sets up the controls from a settings object and lets a test act as the user. The setters also
// deliver the notifications that real input would cause, so the base reacts as it does in use.
class RatesDialog : public CameraLinkDialogCommonBase
{
public:
    enum
    {
        IDD = 29811
    };
    explicit RatesDialog(const CameraLinkSettings& settings)
        : CameraLinkDialogCommonBase(IDD, nullptr), m_settings(settings)
    {
        // A template is needed before the window can be created, and one registration serves all
        // instances. The static flag therefore belongs to the constructor and not to the object.
        static std::once_flag once;
        std::call_once(once, [] { RegisterTemplate(); });
    }

    BOOL OnInitDialog() override
    {
        CameraLinkDialogCommonBase::OnInitDialog();
        // The acquisition row is filled first because the limits of the processing row depend on
        // the rate it holds.
        SetupRateRow(kAcquisitionRow, m_settings.FrameRate, m_settings.FrameRateUnit);
        SetupRateRow(kProcessingRow, m_settings.ProcessingFrameRate, m_settings.ProcessingFrameRateUnit);
        FillAveragingList(m_settings.FramesToAverage);
        SetupBufferSpin(m_settings.BufferLengthInFrames);
        // Must follow the rate rows and the averaging list, since their values decide whether "+"
        // is ticked and the area shown.
        SyncMoreArea();
        // The duration is counted at the processing rate, not the acquisition rate: 100 frames at
        // 20 frames/s last 5 s, even if the camera delivers 30.
        ShowBufferDuration(m_settings.BufferLengthInFrames, m_settings.ProcessingFrameRate,
                           m_settings.ProcessingFrameRateUnit);
        return TRUE;
    }

    CameraLinkSettings Read()
    {
        CameraLinkSettings settings;
        // A marker in a field the common part has no control for. It must come back unchanged, so
        // that a real dialog can fill such fields itself before or after the call.
        settings.DriverId = "kept";
        EXPECT_TRUE(ReadSettings(settings));
        EXPECT_EQ(CString("kept"), settings.DriverId);
        return settings;
    }
    CString Text(int id) const
    {
        CString text;
        GetDlgItemText(id, text);
        return text;
    }
    // Setting the text of a single-line edit sends EN_CHANGE, as typing does, so the dialog
    // updates its limits and the duration without a further message.
    void Type(int id, const char* text) { SetDlgItemText(id, text); }
    void SelectUnit(int list, int unit)
    {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(list));
        // The unit is looked up by the item's data, so the order of the entries does not matter.
        // If no entry has it, the selection stays as it was.
        for (int i = 0; i < combo->GetCount(); ++i)
            if (static_cast<int>(combo->GetItemData(i)) == unit)
                combo->SetCurSel(i);
        // SetCurSel sends no notification of its own. Without this message the dialog would not
        // learn of the new unit.
        SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    void ClickMore(bool tick)
    {
        // CheckDlgButton changes only the tick, so the click has to be sent separately for the
        // area to open or close.
        CheckDlgButton(IDC_MORE, tick ? BST_CHECKED : BST_UNCHECKED);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MORE, BN_CLICKED), 0);
    }
    // Looks at the control's own style bit. IsWindowVisible would also ask for a visible parent,
    // and the template gives the dialog no WS_VISIBLE. The processing rate edit stands for the
    // whole area.
    bool MoreShown() const { return (GetDlgItem(IDC_PROCESSING_RATE)->GetStyle() & WS_VISIBLE) != 0; }
    // Minimum and maximum in the unit asked for, which need not be the one selected in the row.
    std::pair<double, double> Range(int row, int unit)
    {
        std::pair<double, double> range;
        ComputeRateRange(row, unit, range.first, range.second);
        return range;
    }

private:
    static void RegisterTemplate()
    {
        constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        // The rate spins lack UDS_SETBUDDYINT, so they do not write whole numbers into edits that
        // must hold values such as 0.04. The buffer spin adds it, along with UDS_NOTHOUSANDS so
        // that 1200 gets no separator.
        constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
        constexpr DWORD list = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
        afx::RegisterDialog(
            nullptr, afx::DialogTemplate{IDD,
                                         "Rates",
                                         0,
                                         0,
                                         220,
                                         90,
                                         WS_POPUP | WS_CAPTION,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {"Static", 0xffff, "Frame rate:", 7, 9, 60, 8, 0},
                                             {"Edit", IDC_FRAME_RATE, "", 70, 7, 50, 14, edit},
                                             {"msctls_updown32", IDC_FRAME_RATE_SPIN, "", 120, 7, 10, 14, spin},
                                             {"ComboBox", IDC_FRAME_RATE_UNIT, "", 134, 7, 60, 80, list},
                                             {"Button", IDC_MORE, "+", 198, 7, 14, 14, BS_AUTOCHECKBOX},
                                             {"Static", 0xffff, "Processing rate:", 7, 27, 60, 8, 0},
                                             {"Edit", IDC_PROCESSING_RATE, "", 70, 25, 50, 14, edit},
                                             {"msctls_updown32", IDC_PROCESSING_RATE_SPIN, "", 120, 25, 10, 14, spin},
                                             {"ComboBox", IDC_PROCESSING_RATE_UNIT, "", 134, 25, 60, 80, list},
                                             {"Static", IDC_AVERAGING_LABEL, "Averaging:", 7, 45, 60, 8, 0},
                                             {"ComboBox", IDC_AVERAGING, "", 70, 43, 50, 80, list},
                                             {"Static", IDC_AVERAGING_FRAMES, "frames", 124, 45, 40, 8, 0},
                                             {"Static", 0xffff, "Buffer length:", 7, 65, 60, 8, 0},
                                             {"Edit", IDC_BUFFER_LENGTH, "", 70, 63, 50, 14, edit | ES_NUMBER},
                                             {"msctls_updown32", IDC_BUFFER_LENGTH_SPIN, "", 120, 63, 10, 14,
                                              spin | UDS_SETBUDDYINT | UDS_NOTHOUSANDS},
                                             {"Static", IDC_BUFFER_DURATION, "", 134, 65, 80, 8, 0},
                                         }});
    }
    // A copy, so the settings passed to the constructor need not outlive the dialog.
    CameraLinkSettings m_settings;
};

// The defaults mean no averaging and a buffer of 100 frames. Fields not set here keep the values
// of a new settings object.
CameraLinkSettings Settings(double rate, e_FrameRateUnit unit, double processing, e_FrameRateUnit processingUnit,
                            int average = 1, int buffer = 100)
{
    CameraLinkSettings s;
    s.FrameRate = rate;
    s.FrameRateUnit = unit;
    s.ProcessingFrameRate = processing;
    s.ProcessingFrameRateUnit = processingUnit;
    s.FramesToAverage = average;
    s.BufferLengthInFrames = buffer;
    return s;
}

class CameraLinkDialog : public ::testing::Test
{
protected:
    // The dialog, shown modeless for the test's scope.
    RatesDialog& Open(const CameraLinkSettings& settings)
    {
        // Replaces the dialog of an earlier call, whose window must have been destroyed by then.
        // The reference returned is good until the next call or the end of the test.
        m_dialog = std::make_unique<RatesDialog>(settings);
        EXPECT_TRUE(m_dialog->Create(RatesDialog::IDD));
        return *m_dialog;
    }
    void TearDown() override
    {
        // A test may have destroyed the window already, which leaves the object without a handle.
        if (m_dialog && m_dialog->GetSafeHwnd())
            m_dialog->DestroyWindow();
    }
    // Declared before the dialog, so it is destroyed after it and the application object outlives
    // each dialog.
    CWinApp m_app{"Korvalis"};
    std::unique_ptr<RatesDialog> m_dialog;
};
} // namespace

TEST_F(CameraLinkDialog, ShowsTheSettingsAndReadsThemBack)
{
    // The area opens as soon as processing differs from acquisition in rate or unit, or frames are
    // averaged. The third case is valid since 4 s/frame is 0.25 frames/s, slower than 2. In the
    // last one 0.04 s/frame is 25 frames/s and 0.25 s/frame is 4.
    const struct
    {
        const char* name;
        CameraLinkSettings settings;
        bool more;
    } cases[] = {
        {"every frame processed", Settings(25, e_FrameRateUnit_FPS, 25, e_FrameRateUnit_FPS), false},
        {"a slower processing rate", Settings(25, e_FrameRateUnit_FPS, 5, e_FrameRateUnit_FPS), true},
        {"another processing unit", Settings(2, e_FrameRateUnit_FPS, 4, e_FrameRateUnit_SecondsPerFrame), true},
        {"averaging", Settings(30, e_FrameRateUnit_FPS, 30, e_FrameRateUnit_FPS, 5), true},
        {"time per frame, small values",
         Settings(0.04, e_FrameRateUnit_SecondsPerFrame, 0.25, e_FrameRateUnit_SecondsPerFrame, 10, 7), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RatesDialog& dialog = Open(c.settings);
        EXPECT_EQ(c.more, dialog.IsDlgButtonChecked(Base::IDC_MORE) == BST_CHECKED);
        EXPECT_EQ(c.more, dialog.MoreShown());
        const CameraLinkSettings read = dialog.Read();
        // The values go through the text of the edits and back, so the text must keep enough
        // digits for small values such as 0.04.
        EXPECT_DOUBLE_EQ(c.settings.FrameRate, read.FrameRate);
        EXPECT_EQ(c.settings.FrameRateUnit, read.FrameRateUnit);
        EXPECT_DOUBLE_EQ(c.settings.ProcessingFrameRate, read.ProcessingFrameRate);
        EXPECT_EQ(c.settings.ProcessingFrameRateUnit, read.ProcessingFrameRateUnit);
        EXPECT_EQ(c.settings.FramesToAverage, read.FramesToAverage);
        EXPECT_EQ(c.settings.BufferLengthInFrames, read.BufferLengthInFrames);
        // Open replaces the dialog object in the next pass, so the window has to be gone before
        // that.
        dialog.DestroyWindow();
    }
}

TEST_F(CameraLinkDialog, UnknownUnitsAndAveragingCountsFallBackToTheFirstEntry)
{
    // Neither 7 nor -1 is a known unit, and 7 frames is not an entry of the averaging list. Each
    // must lead to a selection and not to an empty list box.
    RatesDialog& dialog = Open(Settings(25, static_cast<e_FrameRateUnit>(7), 25, static_cast<e_FrameRateUnit>(-1), 7));
    auto* averaging = static_cast<CComboBox*>(dialog.GetDlgItem(Base::IDC_AVERAGING));
    ASSERT_EQ(6, averaging->GetCount());
    CString first;
    averaging->GetLBText(0, first);
    EXPECT_EQ(CString("Off"), first);
    EXPECT_EQ(0, averaging->GetCurSel());
    // The sixth and last entry stands for 10 frames. The count is kept as item data, apart from
    // the text shown.
    EXPECT_EQ(10, static_cast<int>(averaging->GetItemData(5)));
    const CameraLinkSettings read = dialog.Read();
    EXPECT_EQ(e_FrameRateUnit_FPS, read.FrameRateUnit);
    EXPECT_EQ(e_FrameRateUnit_FPS, read.ProcessingFrameRateUnit);
    // "Off" is read back as 1 frame, not 0, so the count can be used as it is.
    EXPECT_EQ(1, read.FramesToAverage);
}

TEST_F(CameraLinkDialog, TheProcessingRateIsNeverFasterThanTheAcquisitionRate)
{
    RatesDialog& dialog = Open(Settings(10, e_FrameRateUnit_FPS, 10, e_FrameRateUnit_FPS));
    // Acquisition rate 10 frames/s: at most 10 frames/s, at least 0.1 s/frame or 1/600 min/frame.
    EXPECT_EQ(std::make_pair(0.1, 10.0), dialog.Range(Base::kProcessingRow, e_FrameRateUnit_FPS));
    // In time per frame a faster rate is a smaller number, so the acquisition rate becomes the
    // lower limit: 1/10 = 0.1 s. There is no upper one.
    EXPECT_EQ(std::make_pair(0.1, std::numeric_limits<double>::max()),
              dialog.Range(Base::kProcessingRow, e_FrameRateUnit_SecondsPerFrame));
    // The same limit in minutes: 0.1 s / 60 = 1/600.
    EXPECT_DOUBLE_EQ(1.0 / 600, dialog.Range(Base::kProcessingRow, e_FrameRateUnit_MinutesPerFrame).first);
    // The acquisition row itself has only the fixed limits.
    EXPECT_EQ(0.1, dialog.Range(Base::kAcquisitionRow, e_FrameRateUnit_FPS).first);
    EXPECT_GT(dialog.Range(Base::kAcquisitionRow, e_FrameRateUnit_FPS).second, 1000.0);

    // The area must be open first. With "+" cleared the processing rate typed below would be
    // ignored and the acquisition rate read instead.
    dialog.ClickMore(true);
    EXPECT_TRUE(dialog.MoreShown());
    dialog.Type(Base::IDC_PROCESSING_RATE, "25");
    // 25 is above the limit and is read as 10, without the input being refused.
    EXPECT_EQ(10.0, dialog.Read().ProcessingFrameRate);
    dialog.SelectUnit(Base::IDC_PROCESSING_RATE_UNIT, e_FrameRateUnit_SecondsPerFrame);
    dialog.Type(Base::IDC_PROCESSING_RATE, "0.05");
    // 0.05 s/frame would be 20 frames/s, twice the acquisition rate, so it is raised to 0.1.
    EXPECT_EQ(0.1, dialog.Read().ProcessingFrameRate);
    dialog.Type(Base::IDC_PROCESSING_RATE, "2");
    // 2 s/frame is slower than the acquisition and stays as typed.
    EXPECT_EQ(2.0, dialog.Read().ProcessingFrameRate);

    // An acquisition slower than the slowest frames/s value still leaves a range.
    dialog.SelectUnit(Base::IDC_FRAME_RATE_UNIT, e_FrameRateUnit_SecondsPerFrame);
    // 20 s/frame is 0.05 frames/s, below the usual minimum of 0.1. Keeping that minimum would put
    // the lower limit above the upper one.
    dialog.Type(Base::IDC_FRAME_RATE, "20");
    const auto slow = dialog.Range(Base::kProcessingRow, e_FrameRateUnit_FPS);
    EXPECT_LE(slow.first, slow.second);
    // The acquisition rate wins over the fixed minimum: the upper limit is 1/20 = 0.05, and the
    // lower one has to give way.
    EXPECT_DOUBLE_EQ(0.05, slow.second);
}

TEST_F(CameraLinkDialog, TheProcessingRateFollowsTheAcquisitionRateAndComesBack)
{
    // Processing starts at 20 frames/s, so the 100 frames in the buffer last 100/20 = 5 s.
    RatesDialog& dialog = Open(Settings(30, e_FrameRateUnit_FPS, 20, e_FrameRateUnit_FPS, 1, 100));
    EXPECT_EQ(CString("frames (5 s)"), dialog.Text(Base::IDC_BUFFER_DURATION));
    dialog.Type(Base::IDC_FRAME_RATE, "10");
    // The wish for 20 is cut to the new acquisition rate of 10, and the same buffer now lasts
    // 100/10 = 10 s.
    EXPECT_EQ(10.0, dialog.Read().ProcessingFrameRate);
    EXPECT_EQ(CString("frames (10 s)"), dialog.Text(Base::IDC_BUFFER_DURATION));
    // The remembered processing rate returns once the acquisition allows it.
    dialog.Type(Base::IDC_FRAME_RATE, "30");
    // The cut must not overwrite the remembered rate, or a passing value while typing would lose
    // the user's choice for good.
    EXPECT_EQ(20.0, dialog.Read().ProcessingFrameRate);
    dialog.Type(Base::IDC_BUFFER_LENGTH, "1200");
    EXPECT_EQ(1200, dialog.Read().BufferLengthInFrames);
    // 1200 frames at 20 frames/s are 60 s. From a full minute on, the text gives minutes and
    // seconds.
    EXPECT_EQ(CString("frames (1 min 0 s)"), dialog.Text(Base::IDC_BUFFER_DURATION));

    // With "+" cleared the processing follows the acquisition and nothing is averaged, whatever
    // the hidden controls hold.
    static_cast<CComboBox*>(dialog.GetDlgItem(Base::IDC_AVERAGING))->SetCurSel(3);
    // Clears "+" while the hidden controls still hold 20 frames/s and an averaging entry other
    // than "Off".
    dialog.ClickMore(false);
    EXPECT_FALSE(dialog.MoreShown());
    const CameraLinkSettings read = dialog.Read();
    EXPECT_EQ(30.0, read.ProcessingFrameRate);
    EXPECT_EQ(e_FrameRateUnit_FPS, read.ProcessingFrameRateUnit);
    EXPECT_EQ(1, read.FramesToAverage);
    dialog.Type(Base::IDC_BUFFER_LENGTH, "300");
    // 300 frames at the acquisition rate of 30 make 10 s. The remembered 20 would give 15 s, so
    // the duration follows "+" as well.
    EXPECT_EQ(CString("frames (10 s)"), dialog.Text(Base::IDC_BUFFER_DURATION));
}

TEST(CameraLinkDialogWithoutWindow, ReadsNothing)
{
    CWinApp app{"Korvalis"};
    CameraLinkSettings settings = Settings(5, e_FrameRateUnit_FPS, 5, e_FrameRateUnit_FPS);
    // Only constructed, never created, so there are no controls to read from.
    RatesDialog dialog(settings);
    // The settings are passed in filled, to show that a failed read leaves the caller's value
    // alone.
    EXPECT_FALSE(dialog.ReadSettings(settings));
    EXPECT_EQ(5.0, settings.FrameRate);
}
