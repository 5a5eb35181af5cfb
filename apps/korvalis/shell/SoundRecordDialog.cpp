/*
 * Runs a modal sound recorder as a small state machine: SetState closes the devices in use, then
 * opens what the new state needs, and recording, playback, list changes and closing all go through
 * it. While the input is open, NewData receives each reported block, moves the meter and drops the
 * sound unless a recording is running. The two lists hold pointers into m_sources and format bits
 * instead of texts, so selecting and drawing turn item data back into a device or format. After OK
 * the finished wave leaves through TakeRecording; an installed runner takes the place of the whole
 * dialog.
 */
#include "korvalis/shell/SoundRecordDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/shell/WaveOutDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace quarnet
{
// Each bit is twice the one before, so one AND with a device's dwFormats tells whether it takes
// the format: a value of 5 (1 + 4) means 11.025 kHz mono in 8 and in 16 bits. The order here is
// the order in the format list, whose first supported row is preselected.
const CSoundRecordDialog::FormatEntry CSoundRecordDialog::kFormats[12] = {
    {1, 11025, 8, 1, "11.025 kHz, 8 bit, mono"},    {2, 11025, 8, 2, "11.025 kHz, 8 bit, stereo"},
    {4, 11025, 16, 1, "11.025 kHz, 16 bit, mono"},  {8, 11025, 16, 2, "11.025 kHz, 16 bit, stereo"},
    {16, 22050, 8, 1, "22.05 kHz, 8 bit, mono"},    {32, 22050, 8, 2, "22.05 kHz, 8 bit, stereo"},
    {64, 22050, 16, 1, "22.05 kHz, 16 bit, mono"},  {128, 22050, 16, 2, "22.05 kHz, 16 bit, stereo"},
    {256, 44100, 8, 1, "44.1 kHz, 8 bit, mono"},    {512, 44100, 8, 2, "44.1 kHz, 8 bit, stereo"},
    {1024, 44100, 16, 1, "44.1 kHz, 16 bit, mono"}, {2048, 44100, 16, 2, "44.1 kHz, 16 bit, stereo"},
};

namespace
{
// Without CBS_HASSTRINGS an owner-drawn list keeps the value passed to AddString as item data and
// copies no text; the fill functions and OnDrawItem depend on that. Without CBS_SORT the items
// stay in the order they were added.
constexpr DWORD kList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CSoundRecordDialog;
            // Positions are in dialog units. kDetails and kLess share one place because
            // ShowDetails shows just one of them at a time. The source and format rows lie below
            // OK and Cancel, so a shorter window cuts them off.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{D::IDD,
                                    "D0193_Record Sound",
                                    0,
                                    0,
                                    200,
                                    148,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"Static", D::kMeterPlace, "", 7, 7, 186, 60, 0},
                                        {"Button", D::kRecord, "D0194_Record", 7, 72, 44, 14, WS_TABSTOP},
                                        {"Button", D::kStop, "D0195_Stop", 55, 72, 44, 14, WS_TABSTOP},
                                        {"Button", D::kPlay, "D0196_Play", 103, 72, 44, 14, WS_TABSTOP},
                                        {"Button", D::kDetails, "**(D0197_Details) ...", 151, 72, 42, 14, WS_TABSTOP},
                                        {"Button", D::kLess, "<<<", 151, 72, 42, 14, WS_TABSTOP},
                                        {"Button", IDOK, "D0000_OK", 89, 92, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                        {"Button", IDCANCEL, "D0001_Cancel", 143, 92, 50, 14, WS_TABSTOP},
                                        {"Static", D::kSourceLabel, "D0198_Source:", 7, 115, 40, 8, 0},
                                        {"ComboBox", D::kSource, "", 50, 113, 143, 80, kList},
                                        {"Static", D::kFormatLabel, "D0199_Format:", 7, 131, 40, 8, 0},
                                        {"ComboBox", D::kFormat, "", 50, 129, 143, 80, kList},
                                    }});
        });
}

// A dotted frame around the item that has the focus.
void DrawFocusFrame(CDC* dc, const RECT& r)
{
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&r);
    // Both old objects go back before the function returns, since the local pen must not be
    // destroyed while the DC still has it selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// The function-local static is built on first use, so a runner can be installed even during static
// construction.
SoundRecordRunner& Runner()
{
    static SoundRecordRunner runner;
    return runner;
}
} // namespace

const char* CSoundRecordDialog::FormatLabel(DWORD bit)
{
    for (const FormatEntry& entry : kFormats)
        if (entry.bit == bit)
            return entry.label;
    return "Unknown";
}

// Fills the structure from the matching row. For bit 8 (11025 Hz, 16 bit, stereo) the block
// alignment is 2 * 16 / 8 = 4 and the rate 11025 * 4 = 44100 bytes per second. On false the
// caller's format is untouched.
bool CSoundRecordDialog::MakeFormat(DWORD bit, WAVEFORMATEX& format)
{
    for (const FormatEntry& entry : kFormats)
        if (entry.bit == bit)
        {
            format = WAVEFORMATEX{};
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = entry.channels;
            format.nSamplesPerSec = entry.samplesPerSec;
            format.wBitsPerSample = entry.bits;
            format.nBlockAlign = static_cast<WORD>(entry.channels * entry.bits / 8);
            format.nAvgBytesPerSec = entry.samplesPerSec * format.nBlockAlign;
            return true;
        }
    return false;
}

// 16-bit samples are put together from little-endian byte pairs, and 8-bit ones are unsigned
// around 128. The byte 255 gives 127 * 256 = 32512, but the byte 0 gives 128 * 256 = 32768, as
// does the 16-bit sample -32768, hence the cap at the end. Null samples, no bytes or another
// sample size give 0.
int CSoundRecordDialog::BlockLevel(const WAVEFORMATEX& format, const char* samples, DWORD bytes)
{
    if (!samples)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(samples);
    int level = 0;
    if (format.wBitsPerSample == 16)
    {
        for (DWORD i = 0; i + 1 < bytes; i += 2)
        {
            const auto sample = static_cast<int16_t>(static_cast<uint16_t>(p[i] | (p[i + 1] << 8)));
            level = std::max(level, std::abs(static_cast<int>(sample)));
        }
    }
    else if (format.wBitsPerSample == 8)
    {
        for (DWORD i = 0; i < bytes; ++i)
            level = std::max(level, std::abs(static_cast<int>(p[i]) - 128) * 256);
    }
    return std::min(level, 32767);
}

BEGIN_MESSAGE_MAP(CSoundRecordDialog, CDialog)
ON_BN_CLICKED(CSoundRecordDialog::kRecord, OnRecord)
ON_BN_CLICKED(CSoundRecordDialog::kStop, OnStop)
ON_BN_CLICKED(CSoundRecordDialog::kPlay, OnPlay)
ON_BN_CLICKED(CSoundRecordDialog::kDetails, OnDetails)
ON_BN_CLICKED(CSoundRecordDialog::kLess, OnLess)
ON_CBN_SELCHANGE(CSoundRecordDialog::kSource, OnSourceChange)
ON_CBN_SELCHANGE(CSoundRecordDialog::kFormat, OnFormatChange)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CSoundRecordDialog::CSoundRecordDialog(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CSoundRecordDialog::~CSoundRecordDialog()
{
    // A dialog that ended another way than OK or Cancel still lets go of the devices.
    if (m_recorded && m_recorded->GetOutDevice())
    {
        m_recorded->GetOutDevice()->Close();
        m_recorded->ResetPlayingCount();
    }
    // Members are destroyed in reverse order of declaration, so m_recorded and m_monitor go before
    // m_inDevice. The device must therefore stop recording into them here.
    m_inDevice.Stop();
    m_inDevice.Close();
}

BOOL CSoundRecordDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    // The meter over the static, one pixel larger each way.
    CRect place(7, 7, 193, 67);
    if (CWnd* placeholder = GetDlgItem(kMeterPlace))
    {
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
    }
    place.right += 1;
    place.bottom += 1;
    m_meter.SetSize(place.Width(), place.Height());
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    m_meter.SetMeterPalette(memory.GetCurrentPalette());
    m_meter.SetCaption("VU");
    // Both needles run from 0 to 32767, the range of BlockLevel, so NewData can pass its level on
    // unscaled. The scale changes colour at 29490, about nine tenths of the way.
    m_meter.SetNeedle(0, 0, 32767, RGB(255, 255, 255));
    m_meter.SetNeedle(1, 0, 32767, RGB(255, 0, 0));
    m_meter.SetScaleSplit(29490, RGB(0, 255, 0), RGB(255, 0, 0));
    m_meter.Prepare();
    if (!m_meter.m_hWnd)
        m_meter.CreateMeter(this, place, 1);
    m_meter.SetTargets(0, 0);

    if (!FillSourceList())
    {
        AfxMessageBox(TranslateText("SD015", "There are no suitable input devices."), MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The formats depend on the selected source, and monitoring needs both selections, so the
    // lists are filled before the state is set.
    FillFormatList();
    SetState(Monitoring);

    // The template's full size has to be measured before OnLess shrinks the window, because
    // ShowDetails restores it from m_fullRect.
    GetWindowRect(&m_fullRect);
    m_collapsedRect = m_fullRect;
    CRect client;
    GetClientRect(&client);
    if (CWnd* source = GetDlgItem(kSource))
    {
        CRect list;
        source->GetWindowRect(&list);
        ScreenToClient(&list);
        // Cuts the window off at the top of the source list. Both values are client coordinates,
        // and caption and frame stay the same, so the difference applies to the window height too:
        // a client bottom of 240 and a list top of 184 take off 56 pixels.
        m_collapsedRect.bottom -= client.bottom - list.top;
    }
    OnLess();
    return TRUE;
}

// The items are addresses of m_sources elements, so the vector gets its final size first and must
// not be resized while the list holds them. False means there is no list control or no input
// device, on which OnInitDialog ends the dialog.
bool CSoundRecordDialog::FillSourceList()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kSource));
    const UINT count = waveInGetNumDevs();
    if (!list || count == 0)
        return false;
    m_sources.assign(count, WAVEINCAPS{});
    for (UINT i = 0; i < count; ++i)
    {
        // A device that does not answer stays in the list, without formats.
        if (waveInGetDevCaps(i, &m_sources[i], sizeof(WAVEINCAPS)) != MMSYSERR_NOERROR)
            m_sources[i] = WAVEINCAPS{};
        // The manufacturer id is replaced by the device index, which SetState later passes to Open
        // as source->wMid.
        m_sources[i].wMid = static_cast<WORD>(i);
    }
    list->ResetContent();
    for (const WAVEINCAPS& caps : m_sources)
        list->AddString(reinterpret_cast<LPCTSTR>(&caps));
    list->SetCurSel(0);
    return true;
}

void CSoundRecordDialog::FillFormatList()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kFormat));
    if (!list)
        return;
    list->ResetContent();
    if (const WAVEINCAPS* source = SelectedSource())
        for (const FormatEntry& entry : kFormats)
            if (source->dwFormats & entry.bit)
                list->AddString(reinterpret_cast<LPCTSTR>(static_cast<UINT_PTR>(entry.bit)));
    // With no supported format the list stays empty and nothing gets selected. SelectedFormat then
    // answers 0, MakeFormat refuses it, and SetState ends in Idle.
    list->SetCurSel(0);
}

const WAVEINCAPS* CSoundRecordDialog::SelectedSource() const
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kSource));
    const int selected = list ? list->GetCurSel() : CB_ERR;
    if (selected == CB_ERR)
        return nullptr;
    const auto* caps = reinterpret_cast<const WAVEINCAPS*>(list->GetItemData(selected));
    // The item data is only compared with the addresses of known elements before use, because
    // GetItemData can also return CB_ERR, which is no pointer.
    for (const WAVEINCAPS& known : m_sources)
        if (&known == caps)
            return caps;
    return nullptr;
}

DWORD CSoundRecordDialog::SelectedFormat() const
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kFormat));
    const int selected = list ? list->GetCurSel() : CB_ERR;
    return selected == CB_ERR ? 0 : static_cast<DWORD>(list->GetItemData(selected));
}

// Leaves the old state completely before entering the new one. Asking for the current state does
// nothing, so a running device is not reopened. When the input cannot be opened or started, the
// dialog ends in Idle rather than in the requested state; callers that need to know must ask
// GetState.
void CSoundRecordDialog::SetState(int state)
{
    if (state == m_state)
        return;
    if (m_recorded)
    {
        if (CWaveOutDevice* out = m_recorded->GetOutDevice())
        {
            out->Close();
            m_recorded->ResetPlayingCount();
        }
        m_recorded->SetNotifyObj(nullptr);
    }
    if (m_state == Monitoring || m_state == Recording)
    {
        m_inDevice.Stop();
        m_inDevice.Close();
    }
    // Idle holds until the new state has really started. A failed attempt thus leaves Idle behind,
    // and a later request for the same state is tried again instead of being stopped by the
    // comparison at the top.
    m_state = Idle;
    switch (state)
    {
    case Monitoring:
    case Recording:
    {
        const WAVEINCAPS* source = SelectedSource();
        WAVEFORMATEX format{};
        // These checks come before any wave is touched, so a source that is missing or does not
        // open leaves an earlier recording intact.
        if (!source || !MakeFormat(SelectedFormat(), format))
            break;
        if (!m_inDevice.Open(source->wMid, format))
            break;
        CWave* wave = &m_monitor;
        DWORD bufferSize = 1024;
        if (state == Monitoring)
            m_monitor.DeleteAllBlocks();
        else
        {
            if (!m_recorded)
                m_recorded = std::make_unique<CWave>();
            wave = m_recorded.get();
            bufferSize = 4096;
        }
        // Setting the format drops an earlier recording.
        wave->SetFormat(format);
        wave->SetInDevice(&m_inDevice);
        wave->SetNotifyObj(this);
        if (!m_inDevice.Record(wave, bufferSize))
        {
            // The device took the format but will not record: no sound, the meter stays still.
            m_inDevice.Stop();
            m_inDevice.Close();
            break;
        }
        m_state = state;
        break;
    }
    case Playing:
        if (m_recorded)
        {
            m_recorded->SetOutDevice(&ProgramWaveOutDevice());
            m_recorded->SetNotifyObj(this);
            ProgramWaveOutDevice().Play(m_recorded.get());
        }
        m_state = state;
        break;
    default:
        break;
    }
    UpdateButtons();
}

// Play stays available during a recording, as SetState closes the input before playback starts.
// Before the window exists there is nothing to update.
void CSoundRecordDialog::UpdateButtons()
{
    if (!m_hWnd)
        return;
    if (CWnd* stop = GetDlgItem(kStop))
        stop->EnableWindow(m_state == Playing || m_state == Recording);
    if (CWnd* play = GetDlgItem(kPlay))
        play->EnableWindow(m_recorded && m_state != Playing);
    if (CWnd* record = GetDlgItem(kRecord))
        record->EnableWindow(m_state != Recording);
}

std::unique_ptr<CWave> CSoundRecordDialog::TakeRecording()
{
    // The wave leaves the dialog: it keeps nothing of the dialog's devices or notifications.
    if (m_recorded)
    {
        m_recorded->SetInDevice(nullptr);
        m_recorded->SetNotifyObj(nullptr);
    }
    // The move leaves m_recorded null, so a second call gives null and the destructor finds no
    // playback to close.
    return std::move(m_recorded);
}

void CSoundRecordDialog::NewData(CWave* wave, CWaveBlock* block)
{
    if (!wave || !block)
        return;
    // The level is taken first, since the samples may go with the blocks deleted below.
    const int level = BlockLevel(wave->GetFormat(), block->GetSamples(), block->GetNumBytes());
    m_meter.SetTargets(level, level);
    // Only a recording keeps its sound.
    if (m_state != Recording)
        wave->DeleteAllBlocks();
}

// Returning to Monitoring closes the output device and lets the meter follow the input again.
void CSoundRecordDialog::EndPlayback(CWave*)
{
    SetState(Monitoring);
}

void CSoundRecordDialog::OnRecord()
{
    SetState(Recording);
}

void CSoundRecordDialog::OnStop()
{
    SetState(Monitoring);
}

void CSoundRecordDialog::OnPlay()
{
    SetState(Playing);
}

void CSoundRecordDialog::OnFormatChange()
{
    SetState(Monitoring);
}

void CSoundRecordDialog::OnSourceChange()
{
    SetState(Monitoring);
    FillFormatList();
}

void CSoundRecordDialog::OnOK()
{
    SetState(Monitoring);
    SetState(Idle);
    m_meter.DestroyWindow();
    EndDialog(IDOK);
}

void CSoundRecordDialog::OnCancel()
{
    SetState(Monitoring);
    SetState(Idle);
    m_meter.DestroyWindow();
    // Freed only after SetState has closed the input device that may have been recording into it.
    m_recorded.reset();
    EndDialog(IDCANCEL);
}

void CSoundRecordDialog::ShowDetails(bool show)
{
    const CRect& rect = show ? m_fullRect : m_collapsedRect;
    SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* details = GetDlgItem(kDetails))
        details->ShowWindow(show ? SW_HIDE : SW_SHOW);
    if (CWnd* less = GetDlgItem(kLess))
        less->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The lists are hidden as well as cut off, because Tab could still reach a visible control
    // outside the window.
    for (int id : {kSource, kFormat})
        if (CWnd* list = GetDlgItem(id))
            list->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSoundRecordDialog::OnDetails()
{
    ShowDetails(true);
}

void CSoundRecordDialog::OnLess()
{
    ShowDetails(false);
}

// Rows get the height of the font in the dialog's DC; if the metrics cannot be read, the height
// already in the structure stays.
void CSoundRecordDialog::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item)
{
    if (!item || (id != kSource && id != kFormat))
    {
        CDialog::OnMeasureItem(id, item);
        return;
    }
    CClientDC dc(this);
    TEXTMETRIC metrics{};
    if (dc.GetTextMetrics(&metrics) && metrics.tmHeight > 0)
        item->itemHeight = static_cast<UINT>(metrics.tmHeight);
}

void CSoundRecordDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (!item || (id != kSource && id != kFormat))
    {
        CDialog::OnDrawItem(id, item);
        return;
    }
    CString label;
    // An itemID of -1 stands for no item, as in an empty list; the row is still filled, with an
    // empty label.
    if (item->itemID != static_cast<UINT>(-1))
    {
        if (id == kSource)
        {
            const auto* caps = reinterpret_cast<const WAVEINCAPS*>(item->itemData);
            // The name is read only through a known element, and with a bounded length because it
            // may fill szPname without a terminating zero.
            for (const WAVEINCAPS& known : m_sources)
                if (&known == caps)
                    label = CString(std::string(caps->szPname, ::strnlen(caps->szPname, sizeof(caps->szPname))));
        }
        else
            label = FormatLabel(static_cast<DWORD>(item->itemData));
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect rect(item->rcItem);
    dc->FillSolidRect(&rect, dc->GetBkColor());
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CRect text = rect;
    text.left += 2;
    dc->DrawText(label, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->SetBkMode(oldMode);
    // Inverting after the text is drawn reverses text and background together, so selected rows
    // need no colours of their own. The focus frame follows, or it would be inverted too.
    if (item->itemState & ODS_SELECTED)
        dc->InvertRect(&rect);
    if (item->itemState & ODS_FOCUS)
        DrawFocusFrame(dc, rect);
}

// On any result but IDOK the dialog path leaves the caller's recording as it was. The wave is
// taken before the local dialog is destroyed, and the path matters only to a runner.
INT_PTR RunSoundRecordDialog(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording)
{
    if (Runner())
        return Runner()(parent, path, recording);
    CSoundRecordDialog dialog(parent);
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK)
        recording = dialog.TakeRecording();
    return result;
}

// The previous runner is handed back so that a caller can reinstall it afterwards.
SoundRecordRunner SetSoundRecordRunner(SoundRecordRunner runner)
{
    SoundRecordRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
} // namespace quarnet
