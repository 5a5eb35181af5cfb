/*
 * Runs the player for a document's image sequence, either as a compact pane or as an editor window
 * with a frame list. User input goes to the document or its image set, and OnAppMessage brings
 * rows, slider and buttons into line with the messages those two send back. During playback each
 * timer tick works out the frame from elapsed time. m_noListSync marks changes the dialog makes
 * itself, so that list notifications do not become new frame requests. Create must come before
 * AttachDocument, which fills the controls; the editor made by ShowSequenceEditor deletes itself
 * with its window.
 */
#include "korvalis/document/ImageSequenceDialog.h"

#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/DialogEnter.h"
#include "basalt/DisplayMenu.h"
#include "basalt/FPSToString.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/PreSequenceImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/reports/SequenceSaver.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Locale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
constexpr const char* kPositionSection = "CONFIG\\SqProps";
constexpr int kNoPosition = -1000;
constexpr int kTimeColumnWidth = 90;

ImageSequenceDialog* g_editor = nullptr;
// When set, this takes the place of the application's own mode in AppMode, and so in IsLive and
// the options menu.
CApplicationMode* g_modeSource = nullptr;

CString Tr(const char* key, const char* defaultText)
{
    return CTranslatorCSV::Instance().Translate(CString(key), CString(defaultText));
}

CApplicationMode* AppMode()
{
    if (g_modeSource)
        return g_modeSource;
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? &app->GetApplicationMode() : nullptr;
}

// The control rows shared by both forms, placed from the top `y` (dialog units).
std::vector<afx::DialogItemTemplate> PlayerItems(short y, short width)
{
    const DWORD flat = WS_TABSTOP | BS_PUSHBUTTON;
    return {
        {"msctls_trackbar32", ImageSequenceDialog::kSlider, "", 4, y, static_cast<short>(width - 8), 14,
         WS_TABSTOP | TBS_HORZ | TBS_NOTICKS},
        {"Button", ImageSequenceDialog::kPlayButton, "\xE2\x96\xB6", 4, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kStopButton, "\xE2\x96\xA0", 21, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kFirstButton, "|\xE2\x97\x80", 40, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kPreviousButton, "\xE2\x97\x80", 57, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kNextButton, "\xE2\x96\xB7", 74, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kLastButton, "\xE2\x96\xB7|", 91, static_cast<short>(y + 16), 16, 14, flat},
        {"Button", ImageSequenceDialog::kOptionsButton, "\xE2\x80\xA6", static_cast<short>(width - 20),
         static_cast<short>(y + 16), 16, 14, flat},
        // The texts have a line of their own under the buttons, so that a narrow pane (the tools
        // panel's default width) never lays them over the buttons. The speed text fills the room up
        // to 3 units before the length text.
        {"Static", ImageSequenceDialog::kSpeedLabel, "", 4, static_cast<short>(y + 33),
         static_cast<short>(width - 46 - 3 - 4), 9, 0},
        {"Static", ImageSequenceDialog::kLengthLabel, "", static_cast<short>(width - 46), static_cast<short>(y + 33),
         42, 9, 0},
    };
}

// call_once lets each constructor ask for the templates while they are registered a single time.
// Both forms use the same player rows, placed at 3 in the compact pane and at 160 in the editor,
// below the list and its buttons.
void RegisterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(nullptr, afx::DialogTemplate{ImageSequenceDialog::kCompactTemplate, "", 0, 0, 230, 46,
                                                             WS_CHILD, "MS Shell Dlg", 8, PlayerItems(3, 230)});
            std::vector<afx::DialogItemTemplate> items{
                {"SysListView32", ImageSequenceDialog::kFrameList, "", 4, 4, 242, 120,
                 WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS},
                {"Button", ImageSequenceDialog::kSortByFrameRadio, "D0282_Sort by Frame", 4, 128, 70, 10,
                 WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                {"Button", ImageSequenceDialog::kSortByTimeRadio, "D0283_Sort by Time", 78, 128, 70, 10,
                 BS_AUTORADIOBUTTON},
                {"Button", ImageSequenceDialog::kSelectAllCheck, "Select All", 176, 128, 70, 10,
                 WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                {"Button", ImageSequenceDialog::kAddButton, "Add...", 4, 142, 50, 14, WS_TABSTOP},
                {"Button", ImageSequenceDialog::kSaveButton, "Save...", 58, 142, 50, 14, WS_TABSTOP},
                {"Button", ImageSequenceDialog::kDeleteButton, "Delete", 112, 142, 50, 14, WS_TABSTOP},
            };
            for (auto& item : PlayerItems(160, 250))
                items.push_back(item);
            afx::RegisterDialog(nullptr,
                                afx::DialogTemplate{ImageSequenceDialog::kEditorTemplate, "D0277_Sequence Editor", 0, 0,
                                                    250, 204, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                                    "MS Shell Dlg", 8, std::move(items)});
        });
}

// Replaces the first "%d" of a translated text by the number (the text is not a format string).
CString WithNumber(const CString& text, int number)
{
    std::string s(text.GetString());
    const size_t at = s.find("%d");
    if (at != std::string::npos)
        s.replace(at, 2, std::to_string(number));
    return CString(s.c_str());
}

// A frame's time (UTC) as local time, in the user's date order, to the millisecond.
CString LocalTimeText(DATE utc)
{
    if (!(utc > 0) || !std::isfinite(utc))
        return CString();
    // The whole seconds are converted to both UTC and local time, and only the difference is added
    // to the original value, which so keeps its milliseconds. A two-hour offset adds 2/24 of a
    // day. If a conversion fails, the UTC time is shown.
    double local = utc;
    const __time64_t seconds = OleDateToTime64(&utc);
    double asUtc = 0, asLocal = 0;
    if (seconds >= 0 && Time64ToOleDate(&asUtc, seconds, 1) && Time64ToOleDate(&asLocal, seconds, 0))
        local = utc + (asLocal - asUtc);
    int year, month, day, hour, minute, second, ms;
    SplitOleDate(&local, &year, &month, &day, &hour, &minute, &second, &ms);
    const win::UserLocale locale = win::GetUserLocale();
    const std::string& ds = locale.dateSeparator;
    const std::string& ts = locale.timeSeparator;
    char date[64];
    switch (locale.dateOrder)
    {
    case 1:
        std::snprintf(date, sizeof date, "%02d%s%02d%s%04d", day, ds.c_str(), month, ds.c_str(), year);
        break;
    case 2:
        std::snprintf(date, sizeof date, "%04d%s%02d%s%02d", year, ds.c_str(), month, ds.c_str(), day);
        break;
    default:
        std::snprintf(date, sizeof date, "%02d%s%02d%s%04d", month, ds.c_str(), day, ds.c_str(), year);
        break;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s %02d%s%02d%s%02d%s%03d", date, hour, ts.c_str(), minute, ts.c_str(), second,
                  locale.decimal.c_str(), ms);
    return CString(text);
}
} // namespace

// The step buttons and the menu commands share their handlers, so both pass the same CanGoBack and
// CanGoForward tests.
BEGIN_MESSAGE_MAP(ImageSequenceDialog, CDialog)
ON_BN_CLICKED(kPlayButton, OnPlay)
ON_BN_CLICKED(kStopButton, OnStop)
ON_BN_CLICKED(kOptionsButton, OnOptions)
ON_BN_CLICKED(kFirstButton, OnFirst)
ON_BN_CLICKED(kPreviousButton, OnPrevious)
ON_BN_CLICKED(kNextButton, OnNext)
ON_BN_CLICKED(kLastButton, OnLast)
ON_COMMAND(kFirstCommand, OnFirst)
ON_COMMAND(kPreviousCommand, OnPrevious)
ON_COMMAND(kNextCommand, OnNext)
ON_COMMAND(kLastCommand, OnLast)
ON_COMMAND(kPlayBackwardCommand, OnPlayBackward)
ON_COMMAND(kAutoRepeatCommand, OnAutoRepeat)
ON_COMMAND(kDelayCommand, OnDelay)
ON_COMMAND(kFrameRateCommand, OnFrameRate)
ON_COMMAND(kOriginalSpeedCommand, OnOriginalSpeed)
ON_COMMAND(kShowEditorCommand, OnShowEditor)
ON_BN_CLICKED(kAddButton, OnAdd)
ON_BN_CLICKED(kSaveButton, OnSave)
ON_BN_CLICKED(kDeleteButton, OnDelete)
ON_BN_CLICKED(kSelectAllCheck, OnSelectAll)
ON_BN_CLICKED(kSortByFrameRadio, OnSortByFrame)
ON_BN_CLICKED(kSortByTimeRadio, OnSortByTime)
ON_NOTIFY(LVN_ITEMCHANGED, kFrameList, OnListItemChanged)
ON_WM_HSCROLL()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ImageSequenceDialog::ImageSequenceDialog(int deleteOnDestroy, int compact)
    : AppMessageSubscriber(1), m_deleteOnDestroy(deleteOnDestroy), m_compact(compact)
{
    RegisterTemplates();
}

ImageSequenceDialog::~ImageSequenceDialog()
{
    // Message delivery is switched off before the members go. g_editor is cleared only by the
    // editor it points to, so destroying a compact pane or a refused editor leaves it alone.
    EnableReceiving(0);
    if (g_editor == this)
        g_editor = nullptr;
}

void ImageSequenceDialog::SetModeSource(CApplicationMode* mode)
{
    g_modeSource = mode;
}

// ---- algorithms

int ImageSequenceDialog::FrameToSliderPos(int frame, int frameCount)
{
    // Frame 0 maps to 0 and the last frame to kSliderMax. With one frame or none there is no span
    // to divide by, so the position is 0. The product is taken in 64 bits, as a long sequence
    // could take it past an int.
    if (frameCount <= 1)
        return 0;
    frame = std::clamp(frame, 0, frameCount - 1);
    return static_cast<int>(static_cast<long long>(frame) * kSliderMax / (frameCount - 1));
}

int ImageSequenceDialog::SliderPosToFrame(int pos, int frameCount)
{
    if (frameCount <= 1)
        return 0;
    pos = std::clamp(pos, 0, kSliderMax);
    return static_cast<int>(static_cast<long long>(pos) * (frameCount - 1) / kSliderMax);
}

UINT ImageSequenceDialog::PlayPeriod(double rate)
{
    // The rate is kept within 0.1 ... 10000, so the period stays within 0 ... 10000 ms.
    rate = std::isfinite(rate) ? std::clamp(rate, kMinRate, kMaxRate) : kMaxRate;
    // Cutting to whole milliseconds turns 15 fps into 66 ms. That does not change the playing
    // speed, since OnTimer takes the frame from elapsed time and the period only sets how often it
    // looks.
    return static_cast<UINT>(1000.0 / rate);
}

double ImageSequenceDialog::RateFromDelay(double delayMs)
{
    // A delay of zero or less, or a NaN, becomes 0.01 ms, which gives 100000 and is clamped to
    // kMaxRate. A delay of 40 ms gives 25 fps.
    if (!(delayMs > 0))
        delayMs = 0.01;
    return std::clamp(1000.0 / delayMs, kMinRate, kMaxRate);
}

int ImageSequenceDialog::PlayFrame(double elapsedMs, double rate, int direction, int startFrame, int frameCount,
                                   int autoRepeat, int* endFrame)
{
    // From frame 10 at 15 fps, one second gives 25 forward and -5 backward. In a sequence of 20
    // frames both lie outside: with auto repeat they wrap to 5 and 15, and without it the method
    // returns -1 and endFrame tells where to come to rest.
    const double position = direction * (elapsedMs / 1000.0) * rate + startFrame;
    // Far outside any frame index (hours of playback at a high rate): kept in range before the cast.
    long long frame = static_cast<long long>(std::trunc(std::clamp(position, -4e18, 4e18)));
    const int last = frameCount - 1;
    if (frameCount > 0 && frame >= 0 && frame <= last)
        return static_cast<int>(frame);
    if (!autoRepeat || frameCount <= 0)
    {
        // Playback that runs off the end going forward comes to rest on the first frame, and going
        // backward on the last.
        if (endFrame)
            *endFrame = direction >= 0 ? 0 : std::max(last, 0);
        return -1;
    }
    frame %= frameCount;
    if (frame < 0)
        frame += frameCount;
    return static_cast<int>(frame);
}

// ---- creation and attachment

BOOL ImageSequenceDialog::Create(int compact, ThermoDoc* document, CWnd* parent)
{
    m_compact = compact;
    m_refused = 0;
    const BOOL made = compact ? CreateFromTemplate(kCompactTemplate, parent, false, true)
                              : CreateFromTemplate(kEditorTemplate, parent, false);
    if (made && m_refused)
    {
        // The caller gives the object up; it must not delete itself as well.
        m_deleteOnDestroy = 0;
        DestroyWindow();
        return FALSE;
    }
    if (!made || !m_hWnd)
        return FALSE;
    if (document)
        AttachDocument(document);
    return TRUE;
}

BOOL ImageSequenceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // An editor is not opened while the mode is live. This return comes before a control is
    // subclassed, and Create reads m_refused afterwards and destroys the window.
    if (!m_compact && IsLive())
    {
        m_refused = 1;
        return FALSE;
    }
    m_slider.SubclassDlgItem(kSlider, this);
    if (!m_compact)
        m_list.SubclassDlgItem(kFrameList, this);
    m_tooltip.Create(this);
    struct Tip
    {
        UINT id;
        const char* key;
        const char* text;
    };
    const Tip tips[] = {{kPlayButton, "D0196", "Play"},
                        {kStopButton, "D0195", "Stop"},
                        {kFirstButton, "QV001633", "First frame"},
                        {kLastButton, "QV001634", "Last frame"},
                        {kPreviousButton, "QV001635", "Previous frame"},
                        {kNextButton, "QV001636", "Next frame"},
                        {kOptionsButton, "D0263", "Options"}};
    for (const Tip& tip : tips)
        if (CWnd* button = GetDlgItem(static_cast<int>(tip.id)))
            m_tooltip.AddTool(button, Tr(tip.key, tip.text));
    m_tooltip.Activate(TRUE);
    EnableItem(kStopButton, false);
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterEditor();
    m_slider.SetRange(0, kSliderMax);
    m_slider.SetPageSize(0);
    if (!m_compact)
    {
        CRect client;
        m_list.GetClientRect(&client);
        // The name column takes what the scroll bar and the time column leave: a client width of
        // 360 with a 17-pixel scroll bar gives 360 - 17 - 90 = 253. It is kept at least as wide as
        // the time column.
        const int frameWidth =
            std::max(client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - kTimeColumnWidth, kTimeColumnWidth);
        m_list.InsertColumn(0, Tr("S0142", "Frame"), LVCFMT_LEFT, frameWidth);
        m_list.InsertColumn(1, Tr("S0079", "Time"), LVCFMT_LEFT, kTimeColumnWidth);
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    }
    // The distances the layout keeps.
    CRect client, rect;
    // Measured once, at the template's own size, for OnSize to rebuild the layout from. The two
    // right-hand distances run from the window's right edge to the left side of the control, so
    // they include its width.
    GetClientRect(&client);
    if (CWnd* slider = GetDlgItem(kSlider))
    {
        slider->GetWindowRect(&rect);
        ScreenToClient(&rect);
        m_sliderLeft = rect.left;
    }
    if (CWnd* length = GetDlgItem(kLengthLabel))
    {
        length->GetWindowRect(&rect);
        ScreenToClient(&rect);
        m_lengthRight = client.right - rect.left;
    }
    if (CWnd* options = GetDlgItem(kOptionsButton))
    {
        options->GetWindowRect(&rect);
        ScreenToClient(&rect);
        m_optionsRight = client.right - rect.left;
    }
    // WM_SIZE can arrive before the controls are measured, and until this is set OnSize does
    // nothing.
    m_layoutKnown = true;
    return TRUE;
}

void ImageSequenceDialog::AttachDocument(ThermoDoc* document)
{
    if (document == m_document)
        return;
    if (document)
    {
        // Messages are switched off during the rebuild, so a frame change cannot reach a
        // half-filled list. The rows must exist before the current one is selected, and the rate
        // must be set before the speed text prints it.
        EnableReceiving(0);
        m_document = document;
        if (!m_compact)
            RebuildList();
        ResetRate();
        UpdateLength();
        SelectCurrentRow();
        UpdateSlider(CurrentFrame());
        UpdateControls();
        UpdateSpeedText();
        CenterEditor();
        EnableReceiving(1);
        m_dirty = 1;
        UpdateLength();
        if (!m_compact)
            RestorePosition();
        return;
    }
    // Playback stops while m_document is still set, because StopPlaying has the document run its
    // pending filters.
    StopPlaying();
    m_document = nullptr;
    if (m_compact)
    {
        UpdateLength();
        UpdateSlider(0);
        UpdateControls();
        return;
    }
    // The editor goes with its document: its place is kept first, as the window (and with it this
    // object) is gone afterwards.
    StorePosition();
    if (m_hWnd)
        DestroyWindow();
}

// The compact pane ignores Escape, as destroying it would take the player out of the window that
// holds it. An editor with a document closes through AttachDocument, which stops playback and
// stores the position first; the object may be gone when that call returns, so the handler leaves
// at once.
void ImageSequenceDialog::OnCancel()
{
    if (m_compact)
        return;
    if (m_document)
    {
        AttachDocument(nullptr);
        return;
    }
    StorePosition();
    DestroyWindow();
}

void ImageSequenceDialog::OnDestroy()
{
    // The timers are stopped while the window handle is still valid. The position is stored here
    // too, so that an editor destroyed from outside is also remembered.
    KillTimer(kSelectTimer);
    KillTimer(kPlayTimer);
    if (!m_compact)
        StorePosition();
    CDialog::OnDestroy();
}

void ImageSequenceDialog::PostNcDestroy()
{
    CDialog::PostNcDestroy();
    // This is the window's last call. With m_deleteOnDestroy set the object must have come from
    // new, and nothing may touch a member afterwards.
    if (m_deleteOnDestroy)
        delete this;
}

BOOL ImageSequenceDialog::PreTranslateMessage(MSG* pMsg)
{
    if (m_tooltip.m_hWnd)
        m_tooltip.RelayEvent(pMsg);
    return CFrontDialog<CDialog>::PreTranslateMessage(pMsg);
}

void ImageSequenceDialog::CenterEditor()
{
    if (!m_compact && m_hWnd)
        CenterWindow();
}

void ImageSequenceDialog::StorePosition()
{
    if (m_compact || !m_hWnd)
        return;
    CRect rect;
    GetWindowRect(&rect);
    AppConfig::SetInt(kPositionSection, "posLeft", rect.left);
    AppConfig::SetInt(kPositionSection, "posTop", rect.top);
}

void ImageSequenceDialog::RestorePosition()
{
    if (m_compact || !m_hWnd)
        return;
    const int left = AppConfig::GetInt(kPositionSection, "posLeft", kNoPosition);
    const int top = AppConfig::GetInt(kPositionSection, "posTop", kNoPosition);
    // Only the top is tested: the default of -1000 means that nothing was stored, and the window
    // stays centred. A negative left is let through, as it is normal on a screen to the left of
    // the main one.
    if (top < -99)
        return;
    SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A place stored on a screen that is gone (or any value at all): the window stays visible.
    EnsureWindowOnScreen(m_hWnd);
}

// ---- state

bool ImageSequenceDialog::IsLive() const
{
    const CApplicationMode* mode = AppMode();
    // The mode must be Realtime and report itself live as well. With no application mode to ask,
    // the dialog behaves as not live.
    return mode && mode->GetMode() == CApplicationMode::Realtime && mode->IsLive();
}

int ImageSequenceDialog::FrameCount() const
{
    return m_document ? m_document->GetImageSequence()->GetFrameCount() : 0;
}

int ImageSequenceDialog::CurrentFrame() const
{
    return m_document ? m_document->GetCurrentFrameIndex() : 0;
}

bool ImageSequenceDialog::CanGoBack() const
{
    // This and CanGoForward are false while playing or live, so the step buttons, their menu items
    // and their handlers are off together.
    return m_document && !IsLive() && !m_playing && CurrentFrame() > 0;
}

bool ImageSequenceDialog::CanGoForward() const
{
    return m_document && !IsLive() && !m_playing && CurrentFrame() < FrameCount() - 1;
}

void ImageSequenceDialog::EnableItem(UINT id, bool enable)
{
    if (CWnd* item = GetDlgItem(static_cast<int>(id)))
        item->EnableWindow(enable ? TRUE : FALSE);
}

void ImageSequenceDialog::UpdateNavigation()
{
    EnableItem(kFirstButton, CanGoBack());
    EnableItem(kPreviousButton, CanGoBack());
    EnableItem(kNextButton, CanGoForward());
    EnableItem(kLastButton, CanGoForward());
}

void ImageSequenceDialog::UpdateControls()
{
    if (!m_hWnd)
        return;
    const bool live = IsLive();
    if (!m_compact)
    {
        const int order = m_document ? m_document->GetImageSequence()->GetSortOrder() : 0;
        CheckDlgButton(kSortByFrameRadio, order == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kSortByTimeRadio, order == 1 ? BST_CHECKED : BST_UNCHECKED);
        EnableItem(kDeleteButton, !m_playing && m_list.GetItemCount() > 1);
        EnableItem(kAddButton, !m_playing);
        EnableItem(kSelectAllCheck, !m_playing);
        EnableItem(kFrameList, !m_playing);
        EnableItem(kSortByFrameRadio, !m_playing);
        EnableItem(kSortByTimeRadio, !m_playing);
        EnableItem(kSaveButton, !m_playing && m_list.GetSelectedCount() > 0);
    }
    EnableItem(kPlayButton, !live);
    EnableItem(kStopButton, !live && m_playing);
    EnableItem(kOptionsButton, !live);
    EnableItem(kSlider, !live);
    UpdateNavigation();
}

void ImageSequenceDialog::UpdateSpeedText()
{
    if (!m_hWnd)
        return;
    CString text;
    if (!IsLive())
    {
        text = FPSToString(m_rate);
        if (!m_compact && m_direction < 0)
            text += CString(" - ") + Tr("SD086", "Backward");
        if (!m_compact && m_autoRepeat)
            text += CString(" - ") + Tr("SD087", "Auto Repeat");
    }
    SetDlgItemText(kSpeedLabel, text);
}

void ImageSequenceDialog::UpdateLength()
{
    if (!m_hWnd)
        return;
    const CString text = m_document ? WithNumber(Tr("SD088", "Length: %d"), FrameCount()) : CString();
    // The label is rewritten only when its text differs, which spares needless repainting, as idle
    // messages lead here whenever m_dirty is set. When live, the slider stands at the newest
    // frame.
    CString shown;
    GetDlgItemText(kLengthLabel, shown);
    if (shown != text)
        SetDlgItemText(kLengthLabel, text);
    m_dirty = 0;
    UpdateSlider(IsLive() ? FrameCount() - 1 : CurrentFrame());
}

void ImageSequenceDialog::UpdateSlider(int frame)
{
    // While the user drags the thumb, m_tracking keeps frame changes from pulling it away.
    if (!m_slider.m_hWnd || m_tracking)
        return;
    m_slider.SetPos(m_document ? FrameToSliderPos(frame, FrameCount()) : 0);
}

void ImageSequenceDialog::ResetRate()
{
    if (IsLive())
    {
        m_direction = 1;
        m_autoRepeat = 0;
        return;
    }
    if (!m_document)
        return;
    double estimate = m_document->GetImageSequence()->EstimateFrameRate();
    if (!std::isfinite(estimate) || estimate <= 0)
        estimate = 15.0;
    estimate = std::clamp(estimate, kMinRate, kMaxRate);
    // Equal rates mean that playback is at the original speed, so it follows the new estimate; a
    // different rate is kept. With both at 15 and an estimate of 30, both become 30; with m_rate
    // at 5, only m_nativeRate changes.
    if (m_rate == m_nativeRate)
        m_rate = estimate;
    m_nativeRate = estimate;
}

// ---- frame selection

void ImageSequenceDialog::SelectDocumentFrame(int frame)
{
    if (m_document)
        m_document->SelectFrame(frame);
}

// Selects a frame at once or, when deferred, 200 ms after the last of a series of requests. Each
// request restarts the timer under the same id, so dragging the slider or holding an arrow key
// selects only the frame where it pauses, while the title follows along immediately.
void ImageSequenceDialog::RequestFrame(int frame, int keepSelection, int deferred)
{
    if (!m_document)
        return;
    // During playback a request moves the starting point and restarts the clock, so playing goes
    // on from the requested frame. Without this the next tick would jump back to the old course.
    if (m_playing)
    {
        m_playStart = frame;
        m_playClock.Reset();
    }
    if (m_playing || !deferred)
    {
        KillTimer(kSelectTimer);
        // A keepSelection of 0 raises m_noListSync for the call, and the FrameIndexChanged case
        // then leaves the rows already selected as they are instead of clearing them.
        if (!keepSelection)
            m_noListSync = 1;
        m_document->SelectFrame(frame);
        m_noListSync = 0;
        return;
    }
    m_document->UpdateTitleForFrame(frame);
    m_pendingFrame = frame;
    m_pendingKeep = keepSelection;
    SetTimer(kSelectTimer, 200);
}

void ImageSequenceDialog::OnTimer(UINT_PTR id)
{
    if (id == kSelectTimer)
    {
        KillTimer(kSelectTimer);
        if (!m_document)
            return;
        if (!m_pendingKeep)
            m_noListSync = 1;
        if (m_pendingFrame != CurrentFrame())
            m_document->SelectFrame(m_pendingFrame);
        m_noListSync = 0;
        return;
    }
    if (id != kPlayTimer || !m_document || !m_playing)
        return;
    int endFrame = 0;
    const int frame = PlayFrame(static_cast<double>(m_playClock.GetElapsed()), m_rate, m_direction, m_playStart,
                                FrameCount(), m_autoRepeat, &endFrame);
    if (frame < 0)
    {
        m_document->SelectFrame(endFrame);
        StopPlaying();
        return;
    }
    m_document->SelectFramePlaying(frame, -1);
}

void ImageSequenceDialog::OnPlay()
{
    if (!m_document)
        return;
    if (m_playing)
    {
        StopPlaying();
        return;
    }
    // The start frame and the clock fix the position from here on. OnTimer computes each frame
    // from them and does not add up steps, so late ticks skip frames and the speed holds.
    m_playing = 1;
    m_playStart = CurrentFrame();
    m_playClock.Reset();
    m_playPeriod = PlayPeriod(m_rate);
    SetTimer(kPlayTimer, m_playPeriod);
    EnableItem(kStopButton, true);
    UpdateControls();
}

void ImageSequenceDialog::OnStop()
{
    StopPlaying();
}

void ImageSequenceDialog::StopPlaying()
{
    if (!m_playing)
        return;
    m_playing = 0;
    if (m_hWnd)
        KillTimer(kPlayTimer);
    EnableItem(kStopButton, false);
    if (m_document)
        m_document->RunPendingFilters();
    UpdateControls();
}

void ImageSequenceDialog::OnFirst()
{
    if (CanGoBack())
        SelectDocumentFrame(0);
}

void ImageSequenceDialog::OnPrevious()
{
    if (!CanGoBack())
        return;
    const int frame = CurrentFrame() - 1;
    SelectDocumentFrame(frame < 0 ? FrameCount() - 1 : frame);
}

void ImageSequenceDialog::OnNext()
{
    if (!CanGoForward())
        return;
    const int frame = CurrentFrame() + 1;
    SelectDocumentFrame(frame >= FrameCount() ? 0 : frame);
}

void ImageSequenceDialog::OnLast()
{
    if (CanGoForward())
        SelectDocumentFrame(FrameCount() - 1);
}

void ImageSequenceDialog::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    // Only the slider's messages are taken. A different wrapper object for the same window counts
    // too, hence the second comparison by handle.
    if (reinterpret_cast<CWnd*>(bar) != &m_slider && (!bar || reinterpret_cast<CWnd*>(bar)->m_hWnd != m_slider.m_hWnd))
        return;
    switch (code)
    {
    // Requests are deferred while the thumb moves. On release TB_THUMBPOSITION selects the final
    // frame without the wait and stops the pending timer, and TB_ENDTRACK then lets UpdateSlider
    // move the thumb again.
    case TB_THUMBTRACK:
        m_tracking = 1;
        RequestFrame(SliderPosToFrame(m_slider.GetPos(), FrameCount()), 0, 1);
        break;
    case TB_THUMBPOSITION:
        RequestFrame(SliderPosToFrame(m_slider.GetPos(), FrameCount()), 0, 0);
        break;
    case TB_ENDTRACK:
        m_tracking = 0;
        break;
    default:
        break;
    }
}

// ---- options menu and its commands

void ImageSequenceDialog::OnOptions()
{
    CRect rect;
    if (CWnd* options = GetDlgItem(kOptionsButton))
        options->GetWindowRect(&rect);
    ShowOptionsMenu(POINT{rect.left, rect.bottom});
}

void ImageSequenceDialog::OnContextMenu(CWnd*, POINT pos)
{
    // A request from the keyboard arrives as (-1, -1), which is not a place to open at, so the
    // menu appears at the window's centre.
    if (pos.x == -1 && pos.y == -1)
    {
        CRect rect;
        GetWindowRect(&rect);
        pos = rect.CenterPoint();
    }
    ShowOptionsMenu(pos);
}

void ImageSequenceDialog::ShowOptionsMenu(POINT at)
{
    const bool realtime = AppMode() && AppMode()->GetMode() == CApplicationMode::Realtime;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    auto item = [&](UINT id, const char* text)
    { menu.AppendMenu(MF_STRING, id, CTranslatorCSV::Instance().Translate(CString(text))); };
    if (!realtime)
    {
        item(kPlayBackwardCommand, "M0183_Play Backward");
        item(kAutoRepeatCommand, "M0184_Auto Repeat");
        menu.CheckMenuItem(kPlayBackwardCommand, MF_BYCOMMAND | (m_direction < 0 ? MF_CHECKED : MF_UNCHECKED));
        menu.CheckMenuItem(kAutoRepeatCommand, MF_BYCOMMAND | (m_autoRepeat ? MF_CHECKED : MF_UNCHECKED));
    }
    item(kDelayCommand, "**(M0185_Delay (ms)) ...");
    item(kFrameRateCommand, "**(M0186_Frame Rate (fps)) ...");
    item(kOriginalSpeedCommand, "M0187_Original Speed");
    menu.CheckMenuItem(kOriginalSpeedCommand,
                       MF_BYCOMMAND | (std::fabs(m_nativeRate - m_rate) <= 1e-5 ? MF_CHECKED : MF_UNCHECKED));
    menu.AppendMenu(MF_SEPARATOR);
    item(kFirstCommand, "QV001633_First frame");
    item(kPreviousCommand, "QV001635_Previous frame");
    item(kNextCommand, "QV001636_Next frame");
    item(kLastCommand, "QV001634_Last frame");
    const UINT back = CanGoBack() ? MF_ENABLED : MF_GRAYED;
    const UINT forward = CanGoForward() ? MF_ENABLED : MF_GRAYED;
    menu.EnableMenuItem(kFirstCommand, MF_BYCOMMAND | back);
    menu.EnableMenuItem(kPreviousCommand, MF_BYCOMMAND | back);
    menu.EnableMenuItem(kNextCommand, MF_BYCOMMAND | forward);
    menu.EnableMenuItem(kLastCommand, MF_BYCOMMAND | forward);
    if (m_compact)
    {
        menu.AppendMenu(MF_SEPARATOR);
        item(kShowEditorCommand, "M0178_Show Editor");
        if (m_document && m_document->GetRealtimeSupply())
            menu.EnableMenuItem(kShowEditorCommand, MF_BYCOMMAND | MF_GRAYED);
    }
    const UINT flags = TPM_LEFTALIGN | TPM_RETURNCMD;
    const int command = CDisplayMenuRegister::Instance().GetImplementation()
                            ? CDisplayMenuRegister::Instance().TrackPopupMenu(menu, flags, at.x, at.y, this)
                            : menu.TrackPopupMenu(flags, at.x, at.y, this);
    // TPM_RETURNCMD makes the standard menu give back the chosen id instead of posting it, so it
    // is sent to the message map here. A result of 0 means that the menu was closed without a
    // choice.
    if (command > 0 && m_hWnd)
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(command), 0), 0);
}

void ImageSequenceDialog::OnPlayBackward()
{
    m_direction = -m_direction;
    UpdateSpeedText();
}

void ImageSequenceDialog::OnAutoRepeat()
{
    m_autoRepeat = m_autoRepeat ? 0 : 1;
    UpdateSpeedText();
}

void ImageSequenceDialog::OnDelay()
{
    CString text;
    text.Format("%u", static_cast<unsigned>(1000.0 / std::clamp(m_rate, kMinRate, kMaxRate)));
    CDialogEnter dialog(Tr("SD089", "Delay (ms)"), text, this);
    dialog.SetNumeric(true);
    if (dialog.DoModal() != IDOK)
        return;
    double delay = 0;
    if (!dialog.GetNumber(delay))
        return;
    m_rate = RateFromDelay(delay);
    UpdateSpeedText();
}

void ImageSequenceDialog::OnFrameRate()
{
    CString text;
    text.Format("%.2f", m_rate);
    // The number is formatted with a point and then given the user's decimal separator, so 15.00
    // appears as 15,00 where a comma is used.
    const std::string& separator = win::GetUserLocale().decimal;
    if (separator != ".")
        text.Replace(".", separator.c_str());
    CDialogEnter dialog(Tr("SD090", "Realtime (fps)"), text, this);
    dialog.SetNumeric(true);
    if (dialog.DoModal() != IDOK)
        return;
    double rate = 0;
    // Zero, a negative number or a NaN leaves the rate as it was, unlike in OnDelay, where a delay
    // of zero or less gives the highest rate.
    if (!dialog.GetNumber(rate) || !(rate > 0))
        return;
    m_rate = std::clamp(rate, kMinRate, kMaxRate);
    UpdateSpeedText();
}

void ImageSequenceDialog::OnOriginalSpeed()
{
    m_rate = m_nativeRate;
    UpdateSpeedText();
}

void ImageSequenceDialog::OnShowEditor()
{
    if (m_document)
        ShowSequenceEditor(m_document);
}

// ---- frame list (editor)

void ImageSequenceDialog::InsertRow(int index)
{
    if (!m_document || !m_list.m_hWnd)
        return;
    ImageSequence* set = m_document->GetImageSequence();
    CPreloadImage* frame = set->GetFrame(index);
    if (!frame)
        return;
    // Row numbers stand for frame indices throughout the dialog, so the row must land at exactly
    // this index; callers therefore add rows in ascending order. The item data is a plain pointer
    // that holds no reference to the frame.
    const int row = m_list.InsertItem(index, frame->GetFileName());
    if (row < 0)
        return;
    m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(frame));
    m_list.SetItemText(row, 1, LocalTimeText(set->GetFrameTime(index)));
}

void ImageSequenceDialog::RebuildList()
{
    if (m_compact || !m_list.m_hWnd)
        return;
    m_noListSync = 1;
    m_list.DeleteAllItems();
    for (int i = 0; i < FrameCount(); ++i)
        InsertRow(i);
    m_noListSync = 0;
}

void ImageSequenceDialog::DeselectAllRows()
{
    if (!m_list.m_hWnd)
        return;
    // Only the selected rows: during playback this runs for every frame, and touching every row
    // of a long sequence (each change notifies the dialog) would cost more than the frame itself.
    for (int row : SelectedRows())
        m_list.SetItemState(row, 0, LVIS_SELECTED);
}

void ImageSequenceDialog::SelectRow(int row, bool focus)
{
    if (!m_list.m_hWnd || row < 0 || row >= m_list.GetItemCount())
        return;
    // A row that gains the focus is what OnListItemChanged turns into a frame request, so callers
    // raise m_noListSync before they select a row with focus.
    m_list.SetItemState(row, LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0), LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0));
    m_list.EnsureVisible(row, FALSE);
}

void ImageSequenceDialog::SelectCurrentRow()
{
    if (m_compact || !m_list.m_hWnd || !m_document)
        return;
    m_noListSync = 1;
    SelectRow(CurrentFrame(), true);
    m_noListSync = 0;
}

std::vector<int> ImageSequenceDialog::SelectedRows() const
{
    std::vector<int> rows;
    if (!m_list.m_hWnd)
        return rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ImageSequenceDialog::UpdateSelectAllCheck()
{
    if (m_compact || !m_list.m_hWnd)
        return;
    const int count = m_list.GetItemCount();
    const bool all = count > 0 && static_cast<int>(m_list.GetSelectedCount()) == count;
    CheckDlgButton(kSelectAllCheck, all ? BST_CHECKED : BST_UNCHECKED);
}

void ImageSequenceDialog::OnListItemChanged(NMHDR* header, LRESULT* result)
{
    if (result)
        *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (!change || !(change->uChanged & LVIF_STATE))
        return;
    // A click or key press can report several state changes. Only the row that gains the focus
    // asks for a frame, and that request is deferred, so running down the list with an arrow key
    // does not select each frame on the way.
    const bool gainsFocus = (change->uNewState & LVIS_FOCUSED) && !(change->uOldState & LVIS_FOCUSED);
    if (gainsFocus && !m_noListSync && change->iItem >= 0)
        RequestFrame(change->iItem, 0, 1);
    UpdateSelectAllCheck();
    if (!m_playing)
        EnableItem(kSaveButton, m_list.GetSelectedCount() > 0);
}

void ImageSequenceDialog::OnSelectAll()
{
    if (!m_list.m_hWnd)
        return;
    m_list.SetRedraw(FALSE);
    // An index of -1 applies the state to all rows in one call. Clearing the box goes back to the
    // current frame's row alone.
    if (IsDlgButtonChecked(kSelectAllCheck))
        m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    else
    {
        DeselectAllRows();
        SelectCurrentRow();
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    UpdateControls();
}

// Only the order is changed here. The set answers with SortOrderChanged, on which OnAppMessage
// rebuilds the list; an unchanged order sends nothing.
void ImageSequenceDialog::OnSortByFrame()
{
    if (!m_document)
        return;
    CWaitCursor wait;
    m_document->GetImageSequence()->SetSortOrder(0);
}

void ImageSequenceDialog::OnSortByTime()
{
    if (!m_document)
        return;
    CWaitCursor wait;
    m_document->GetImageSequence()->SetSortOrder(1);
}

void ImageSequenceDialog::OnAdd()
{
    if (!m_document)
        return;
    CString filter;
    int allIndex = 0;
    BuildOpenFileFilter(OpenInfraredImages, filter, allIndex);
    // A double bar ends a filter list, so it is cut to a single one before more entries are added:
    // "A|*.a||" becomes "A|*.a|".
    while (filter.Right(2) == "||")
        filter = filter.Left(filter.GetLength() - 1);
    if (!filter.IsEmpty() && filter.Right(1) != "|")
        filter += "|";
    const CString extensions = CKaloSqManager::EnumExtensions();
    if (!extensions.IsEmpty())
        filter += Tr("S0003", "Sequence files") + "|" + extensions + "|";
    filter += CTranslatorCSV::Instance().Translate(CString("**(S0071_All files) (*.*)")) + "|*.*||";
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr,
                              OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, filter,
                              this);
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<CString> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(dialog.GetNextPathName(pos));
    ImageSequence* set = m_document->GetImageSequence();
    // The ImagesInserted message sets this during the insertion. If it is still -1 afterwards, the
    // last row is selected instead.
    m_lastInserted = -1;
    bool added = false;
    bool tried = false;
    try
    {
        if (!paths.empty() && m_document->GetWorkflow() && m_document->GetWorkflow()->IsTimeSequence())
            if (CKaloSq::factory* factory = CKaloSqManager::IsSequence(paths.front()))
            {
                CWaitCursor wait;
                CRefcountPtr<CKaloSq> sequence = factory->Create(paths.front());
                PreloadImageVector frames;
                const size_t count = sequence ? sequence->GetFrameCount() : 0;
                for (size_t i = 0; i < count; ++i)
                {
                    CRefcountPtr<CPreloadImage> frame(new CPreSequenceImage(sequence, i));
                    // A frame that cannot be read (a truncated file) is left out.
                    if (frame->IsValid())
                        frames.push_back(frame);
                }
                if (!frames.empty())
                {
                    // Set once frames have been offered to the set, so that a refusal is reported
                    // a single time and the same file is not tried again as a single image. A
                    // sequence without one valid frame leaves it false and goes on to the path
                    // below.
                    tried = true;
                    added = set->InsertFrames(set->GetFrameCount(), frames, 2);
                    if (!added)
                        ShowImageOpenError(1);
                }
            }
    }
    catch (...)
    {
        // A reader's failure leaves the set as it was; the single-image path below still runs.
    }
    if (!added && !tried)
    {
        PreloadImageVector images;
        // Files that cannot be read are left out without a message as long as another one was
        // read. The rest go in as one batch, accepted or refused together.
        for (const CString& path : paths)
            if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path))
                images.push_back(image);
        if (!images.empty())
        {
            added = set->InsertFrames(set->GetFrameCount(), images, 2);
            if (!added)
                ShowImageOpenError(1);
        }
        else if (!paths.empty())
            // Nothing chosen could be read (a damaged or truncated file): said, not passed over.
            ShowImageOpenError(0);
    }
    if (added && m_list.m_hWnd)
    {
        m_noListSync = 1;
        DeselectAllRows();
        SelectRow(m_lastInserted >= 0 ? m_lastInserted : m_list.GetItemCount() - 1, true);
        m_noListSync = 0;
    }
    UpdateControls();
}

void ImageSequenceDialog::OnSave()
{
    if (!m_document)
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        ThermoDocFileCommands(m_document).SaveAs();
    else if (rows.size() > 1)
        SequenceSaver(m_document, rows).Run(this);
}

void ImageSequenceDialog::OnDelete()
{
    if (!m_document || !m_list.m_hWnd)
        return;
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    m_list.SetRedraw(FALSE);
    m_noListSync = 1;
    DeselectAllRows();
    m_noListSync = 0;
    const int count = FrameCount();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }), rows.end());
    // One frame always stays.
    if (!rows.empty() && static_cast<int>(rows.size()) >= count)
        rows.pop_back();
    if (!rows.empty())
    {
        // The shown frame moves off the doomed ones before they go: to the frame after the last
        // selected row or, at the end of the set, to the one before the first. Deleting 2 to 4 of
        // 5 frames gives 5, which is past the end, so frame 1 is selected.
        int next = rows.back() + 1;
        if (next >= count)
            next = rows.front() - 1;
        m_noListSync = 1;
        if (next >= 0 && next != CurrentFrame())
            m_document->SelectFrame(next);
        m_noListSync = 0;
        ImageSequence* set = m_document->GetImageSequence();
        int removed = 0;
        for (size_t i = 0; i < rows.size();)
        {
            // Neighbouring rows go in one call, and removed corrects for the frames already gone.
            // Rows 2, 3, 4 and 8 make two calls: 2 to 4, then 8 - 3 = 5. This relies on the
            // ascending order that SelectedRows gives.
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
                ++j;
            set->RemoveFrames(rows[i] - removed, rows[j] - removed);
            removed += static_cast<int>(j - i + 1);
            i = j + 1;
        }
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    UpdateControls();
}

// ---- layout

void ImageSequenceDialog::OnSize(UINT, int cx, int)
{
    if (!m_layoutKnown)
        return;
    CRect rect;
    // Returns the control and leaves its present place, in client coordinates, in the shared rect,
    // so rect must be read before the next call overwrites it.
    auto placed = [&](UINT id) -> CWnd*
    {
        CWnd* item = GetDlgItem(static_cast<int>(id));
        if (item)
        {
            item->GetWindowRect(&rect);
            ScreenToClient(&rect);
        }
        return item;
    };
    if (CWnd* slider = placed(kSlider))
        slider->SetWindowPos(nullptr, m_sliderLeft, rect.top, std::max(cx - 2 * m_sliderLeft, 0), rect.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE);
    // The right-hand controls keep their distance from the right edge, and the speed text ends 3
    // pixels before the length text. With a width of 400, m_lengthRight at 80 and the speed text
    // at 6, lengthLeft is 320 and the speed text gets 320 - 3 - 6 = 311.
    int lengthLeft = cx - m_lengthRight;
    if (CWnd* length = placed(kLengthLabel))
        length->SetWindowPos(nullptr, lengthLeft, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* options = placed(kOptionsButton))
        options->SetWindowPos(nullptr, cx - m_optionsRight, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* speed = placed(kSpeedLabel))
        speed->SetWindowPos(nullptr, 0, 0, std::max(lengthLeft - 3 - rect.left, 0), rect.Height(),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- application messages

void ImageSequenceDialog::OnAppMessage(const AppMessage& message)
{
    // Both pointers are converted to the sender base class so that they compare with
    // message.source. The cases then test for the exact sender, as another document's messages can
    // arrive here too.
    AppMessageSender* fromDocument = m_document;
    AppMessageSender* fromSet = m_document ? m_document->GetImageSequence() : nullptr;
    const bool ours = m_document && (message.source == fromDocument || message.source == fromSet);
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        if (!ours || message.source != fromSet)
            return;
        // The frames are already in the set and the indices ascend, so rows inserted one by one
        // land at their final places. m_lastInserted ends up as the highest index, which OnAdd
        // selects.
        for (int index : m_document->GetImageSequence()->GetChangedIndices())
        {
            if (!m_compact)
                InsertRow(index);
            m_lastInserted = index;
        }
        m_dirty = 1;
        break;
    case AppMsg::ImagesRemoving:
    {
        if (!ours || message.source != fromSet)
            return;
        // The frames are still in the set here. Each deleted row moves the later ones up, hence
        // index - deleted: for 3, 4 and 5, row 3 is deleted three times. A frame that goes at or
        // before the current one also moves the playback start back by one.
        const int current = CurrentFrame();
        int deleted = 0;
        for (int index : m_document->GetImageSequence()->GetChangedIndices())
        {
            if (index <= current)
                --m_playStart;
            if (!m_compact && m_list.m_hWnd)
                m_list.DeleteItem(index - deleted);
            ++deleted;
        }
        m_dirty = 1;
        break;
    }
    case AppMsg::SortOrderChanged:
        if (!ours || message.source != fromSet)
            return;
        RebuildList();
        SelectCurrentRow();
        UpdateControls();
        m_dirty = 1;
        break;
    case AppMsg::FrameIndexChanged:
        if (!ours || message.source != fromDocument || message.param == -1)
            return;
        if (!m_compact && m_list.m_hWnd)
        {
            // The flag is saved and restored, because RequestFrame may have raised it already. If
            // it was up, the other selected rows stay; otherwise they are cleared and only the
            // current row is selected.
            const int keep = m_noListSync;
            m_noListSync = 1;
            if (!keep)
                DeselectAllRows();
            SelectRow(message.param, true);
            m_noListSync = keep;
        }
        if (!IsLive())
            UpdateSlider(message.param);
        break;
    case AppMsg::Idle:
        // Idle messages can come in quick succession, so the step buttons are refreshed only when
        // more than 100 ms have passed. The length is updated as soon as m_dirty is set.
        if (m_idleClock.GetElapsed() > 100)
        {
            UpdateNavigation();
            m_idleClock.Reset();
        }
        if (m_dirty)
            UpdateLength();
        break;
    case AppMsg::ModeChanged:
        StopPlaying();
        if (!m_compact && IsLive())
        {
            // Posted, so that the editor closes after this message has been handled and not from
            // within it.
            if (m_hWnd)
                PostMessage(WM_CLOSE);
            return;
        }
        m_dirty = 1;
        ResetRate();
        UpdateControls();
        UpdateSpeedText();
        break;
    case AppMsg::FirstFramePresented:
        // The compact pane moves on to each newly presented document, while an editor takes one
        // only when it has none.
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source); document && (m_compact || !m_document))
            AttachDocument(document);
        break;
    case AppMsg::ImageSetRestarted:
        // An editor that deletes itself is gone after this call, so nothing that follows may use a
        // member.
        if (ours && message.source == fromDocument)
            AttachDocument(nullptr);
        break;
    default:
        break;
    }
}

// ---- the one editor

ImageSequenceDialog* GetSequenceEditor()
{
    return g_editor;
}

void ShowSequenceEditor(ThermoDoc* document)
{
    // An editor that is already open keeps its document and is only brought to the front; the
    // argument counts only for a new one.
    if (!g_editor)
    {
        auto* editor = new ImageSequenceDialog(1, 0);
        if (!editor->Create(0, document, AfxGetMainWnd()))
        {
            // A window made and refused has already given the object back (delete-on-destroy off).
            delete editor;
            return;
        }
        // Stored only once Create has succeeded. The editor deletes itself with its window, and
        // its destructor clears this pointer, so the next call makes a new one.
        g_editor = editor;
    }
    g_editor->ShowWindow(SW_SHOW);
    g_editor->BringWindowToTop();
}
} // namespace quarnet
