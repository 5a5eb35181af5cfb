/*
 * Shows the properties of the document's current thermogram as rows of a two-column grid and
 * follows the frames as they arrive. WantedRows decides which rows the thermogram calls for,
 * Rebuild creates them, and Refresh writes their texts by row id. Messages go through Update,
 * which acts at once on a visible window and otherwise leaves flags for FlushUpdates to work off
 * when the window is shown. Live frames that come too soon after the last refresh are skipped, and
 * CatchUp makes up for them on an idle message or a timer.
 */
#include "korvalis/document/CameraInfoWindow.h"

#include "afx/Messages.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "basalt/DialogEnter.h"
#include "basalt/GridExporter.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/TemperatureDifference.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/document/DialogEmissivity.h"
#include "korvalis/document/GridTableCommands.h"
#include "korvalis/document/TemperatureOffsetCommand.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{
namespace
{
// Row ids, as the table and its exports name them.
constexpr const char* kSystem = "id_system";
constexpr const char* kFileName = "id_filename";
constexpr const char* kAcqFrame = "id_acqusition_frame_id";
constexpr const char* kSerial = "id_serial_number";
constexpr const char* kSize = "id_size";
constexpr const char* kDate = "id_date";
constexpr const char* kTime = "id_time";
constexpr const char* kTimeDelta = "id_time_delta";
constexpr const char* kCalibRange = "id_calibration_range";
constexpr const char* kEmissivity = "id_emissivity";
constexpr const char* kAmbient = "id_ambient";
constexpr const char* kOffset = "id_temp_offset";
constexpr const char* kMessage = "id_message";

// Bits of the thermogram's editable parameters that let the correction cells open their dialog.
constexpr unsigned kEmissivityEditable = 0x120;
// Each mask holds two bits and is tested for any of them: 0x120 is 0x100 and 0x20, 0x140 is 0x100
// and 0x40. So 0x100 enables both cells, while 0x20 or 0x40 alone enables just the one.
constexpr unsigned kAmbientEditable = 0x140;

// The address of the raw buffer cut to 32 bits, used only to compare and never turned back into a
// pointer. Zero stands for no thermogram, and in Rebuild also for a grid not built yet. An equal
// value does not mean equal content, since a buffer can be reused; OnAppMessage therefore compares
// the rows as well.
int BufferIdentity(const CThermo* thermo)
{
    return thermo ? static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thermo->m_raw))) : 0;
}

CKaloType* TypeOf(const CThermo* thermo)
{
    return thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
}

unsigned EditableBits(const CThermo* thermo)
{
    CKaloType* type = TypeOf(thermo);
    // A thermogram of unknown type yields no bits, which disables both correction cells.
    return type ? type->GetEditableParameters() : 0;
}

// The caption of the emissivity row: what the value stands for.
CString EmissivityName(const CThermo*)
{
    return TranslateText("Emissivity");
}

// A temperature with its unit text. The thermogram's calibration range and the correction
// filter's ambient temperature are held in the current unit already, so the value is shown as it
// is, never converted a second time.
CString TemperatureText(const CThermo* thermo, double value)
{
    return T2SU_NC(thermo, value, 0, 1);
}

// The constant temperature offset of the image: none is set by this window's document, so the
// text shows a zero difference in the current unit.
CString TemperatureOffsetText(const CThermo* thermo)
{
    return T2SU(thermo, 0.0, 0, 1);
}

CString CaptionOf(const char* id, const CThermo* thermo)
{
    const CString key(id);
    if (key == kSystem)
        return TranslateText("S0086", "System");
    if (key == kFileName)
        return TranslateText("S0087", "Filename");
    if (key == kAcqFrame)
        return TranslateText("QV002396", "Acq. frame index");
    if (key == kSerial)
        return TranslateText("QV000118", "Serial number");
    if (key == kSize)
        return TranslateText("OV0231", "Image size");
    if (key == kDate)
        return TranslateText("S0089", "Date");
    if (key == kTime)
        return TranslateText("S0090", "Time");
    if (key == kTimeDelta)
        return TranslateText("QV002397", "Time delta");
    if (key == kCalibRange)
        return TranslateText("QV001647", "Calib. range");
    if (key == kEmissivity)
        return EmissivityName(thermo);
    if (key == kAmbient)
        return TranslateText("S0093", "Amb. temp");
    if (key == kOffset)
        return TranslateText("OV0290", "Temp. offset");
    // The message row gets its caption by falling through to here, and so would an id that has no
    // test above. A new row needs its own test.
    return TranslateText("QV001786", "Frame Tag");
}
} // namespace

CameraInfoWindow::CameraInfoWindow() : AppMessageSubscriber(1) {}

CameraInfoWindow::~CameraInfoWindow() = default;

BOOL CameraInfoWindow::Create(CWnd* parent)
{
    const RECT rect{0, 0, 100, 200};
    if (!CreateGrid(WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, rect, parent, 0))
        return FALSE;
    SetWindowText(TranslateText("S0021", "Image Info"));
    SetExtendedStyle(GetExtendedStyle() | kGridStyleLines);
    InsertGridColumn(0, TranslateText("S0096", "Property"), 45);
    InsertGridColumn(1, TranslateText("S0097", "Value"), 55);
    StretchColumns(std::vector<int>{45, 55});
    return TRUE;
}

CThermo* CameraInfoWindow::Thermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

// The order of insertion is the order on screen, and ShowsWantedRows compares position by
// position. System, size and offset are there for any thermogram, so one without presence flags
// and automation state gets three rows. Without a thermogram the list is empty.
std::vector<CString> CameraInfoWindow::WantedRows() const
{
    std::vector<CString> rows;
    const CThermo* thermo = Thermo();
    if (!thermo)
        return rows;
    const uint32_t flags = thermo->m_presence;
    const KaloAutomationState* state = GetThermoAutomationState(thermo);
    rows.emplace_back(kSystem);
    if (flags & CThermo::pfFileTitle)
        rows.emplace_back(kFileName);
    if (state && state->GetAcquisitionFrameIndex() != 0)
        rows.emplace_back(kAcqFrame);
    if (flags & CThermo::pfSerial)
        rows.emplace_back(kSerial);
    rows.emplace_back(kSize);
    if (flags & CThermo::pfDateTime)
    {
        rows.emplace_back(kDate);
        rows.emplace_back(kTime);
        if (m_document->GetRealtimeSupply())
            rows.emplace_back(kTimeDelta);
    }
    if (flags & CThermo::pfFullRange)
        rows.emplace_back(kCalibRange);
    double emissivity = 0;
    double ambient = 0;
    // The correction rows need both the thermogram's flag and values from the document. Refresh
    // asks the document in the same way, so these rows exist only when there is something to fill
    // them with.
    const bool corrected = m_document->GetEmissivityValues(&emissivity, &ambient);
    if ((flags & CThermo::pfEmissivity) && corrected)
        rows.emplace_back(kEmissivity);
    if ((flags & CThermo::pfAmbient) && corrected)
        rows.emplace_back(kAmbient);
    rows.emplace_back(kOffset);
    if (flags & CThermo::pfMessage)
        rows.emplace_back(kMessage);
    return rows;
}

void CameraInfoWindow::Update(bool rebuild, bool refresh, int kind, int parameter)
{
    if (GetSafeHwnd() && IsWindowVisible())
    {
        // Rebuild ends in a full refresh, so a rebuild request covers a refresh request made with
        // it.
        m_pendingRebuild = false;
        m_pendingRefresh = false;
        if (rebuild)
            Rebuild();
        else if (refresh)
            Refresh(kind, parameter);
        return;
    }
    // Requests add up while the window is hidden. Kind and parameter are not kept, which is why
    // FlushUpdates refreshes everything.
    m_pendingRebuild |= rebuild;
    m_pendingRefresh |= refresh;
}

CEntryGrid* CameraInfoWindow::FlushUpdates()
{
    // A thermogram that came into a reused buffer while the window was hidden may call for other
    // rows than the waiting refresh would fill.
    const bool rebuild = m_pendingRebuild || (m_pendingRefresh && !ShowsWantedRows());
    const bool refresh = m_pendingRefresh;
    // Cleared before the work starts: Rebuild may send a message to the parent, and a call that
    // came back here from it would find nothing pending.
    m_pendingRebuild = false;
    m_pendingRefresh = false;
    if (rebuild)
        Rebuild();
    else if (refresh)
        Refresh(0, 0);
    return this;
}

bool CameraInfoWindow::ShowsWantedRows() const
{
    // Without a window there are no rows to be wrong, so callers are not led to ask for a rebuild.
    if (!GetSafeHwnd())
        return true;
    const std::vector<CString> wanted = WantedRows();
    if (static_cast<int>(wanted.size()) != GetItemCount())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != GetPropertyId(static_cast<int>(i)))
            return false;
    return true;
}

void CameraInfoWindow::Rebuild()
{
    if (!GetSafeHwnd())
        return;
    CThermo* thermo = Thermo();
    // Another thermogram that calls for the rows on show (the next file of a folder, mostly): the
    // rows stay and take its values, so the list repaints only the cells whose text changed.
    const bool keepRows = thermo && m_bufferIdentity != 0 && ShowsWantedRows();
    if (!keepRows)
    {
        ++m_rebuilds;
        DeleteAllEntries();
    }
    if (!thermo)
    {
        // Zero makes the next thermogram count as a first build, which sets the size to what is
        // needed instead of only growing it.
        m_bufferIdentity = 0;
        return;
    }
    const std::vector<CString> rows = WantedRows();
    const CSize needed = ApproximateViewRect(static_cast<int>(rows.size()));
    CRect now;
    GetWindowRect(&now);
    // Width and height grow independently: a window of 220 by 300 that needs 200 by 340 becomes
    // 220 by 340. Since it never shrinks here, switching between images with more and fewer rows
    // does not make the panes jump.
    if (m_bufferIdentity == 0 || now.Width() < needed.cx || now.Height() < needed.cy)
    {
        // Grow only (the first build sets the size): the container lays its panes out again.
        const int width = m_bufferIdentity == 0 ? needed.cx : std::max<int>(now.Width(), needed.cx);
        const int height = m_bufferIdentity == 0 ? needed.cy : std::max<int>(now.Height(), needed.cy);
        if (width != now.Width() || height != now.Height())
        {
            SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (CWnd* parent = GetParent())
                parent->SendMessage(kMsgChildResized, 0, 0);
        }
    }
    if (keepRows)
    {
        RefillRows(thermo);
        m_bufferIdentity = BufferIdentity(thermo);
        return;
    }
    const unsigned editable = EditableBits(thermo);
    for (const CString& id : rows)
    {
        const int row = InsertRow(GetItemCount(), id, CaptionOf(id.GetString(), thermo));
        // The kind of cell depends on the id alone, so rows that are kept for another thermogram
        // never need a different cell, only a new enabled state from RefillRows. The four custom
        // cells are those that OnPropertyAction answers.
        std::unique_ptr<IEntryItem> cell;
        if (id == kDate || id == kTime)
            cell = std::make_unique<CEntryItemEdit>(CString(), true);
        else if (id == kEmissivity || id == kAmbient || id == kOffset || id == kMessage)
        {
            cell = std::make_unique<CEntryItemCustom>();
            if (id == kEmissivity)
                cell->SetEnabled((editable & kEmissivityEditable) != 0);
            else if (id == kAmbient)
                cell->SetEnabled((editable & kAmbientEditable) != 0);
        }
        else
            cell = std::make_unique<CEntryItemText>();
        SetEntryItem(row, 1, std::move(cell));
    }
    // The cells were created empty and SetValue finds rows by id, so the texts can be written only
    // after the rows are in.
    Refresh(0, 0);
    m_bufferIdentity = BufferIdentity(thermo);
}

void CameraInfoWindow::RefillRows(CThermo* thermo)
{
    ++m_refills;
    // What a rebuild would make of the rows: the correction cells open their dialog as this
    // thermogram's type allows, and the values that a refresh sets only when the thermogram
    // carries them start empty.
    const unsigned editable = EditableBits(thermo);
    const auto enable = [this](const char* id, bool enabled)
    {
        const int row = FindRow(id);
        IEntryItem* cell = row >= 0 ? GetEntryItem(row, 1) : nullptr;
        // Only a real change repaints the cell; a missing row is passed over.
        if (cell && cell->IsEnabled() != enabled)
        {
            cell->SetEnabled(enabled);
            InvalidateCell(row, 1);
        }
    };
    enable(kEmissivity, (editable & kEmissivityEditable) != 0);
    enable(kAmbient, (editable & kAmbientEditable) != 0);
    const KaloAutomationState* state = GetThermoAutomationState(thermo);
    if (!state)
        SetValue(kAcqFrame, CString());
    // This is the exact opposite of the test under which Refresh writes the time delta. Change
    // both together, or a kept row goes on showing the previous image's number.
    if (!state || !state->IsProcessingFrame() || state->GetFrameTimeSpan() < 0)
        SetValue(kTimeDelta, CString());
    Refresh(0, 0);
}

void CameraInfoWindow::SetValue(const char* id, const CString& text)
{
    // An id without a row is ignored, so Refresh can write every value without repeating the
    // conditions of WantedRows.
    const int row = FindRow(id);
    if (row >= 0)
        SetEntryText(row, 1, text);
}

void CameraInfoWindow::Refresh(int kind, int parameter)
{
    // The interval for live frames counts from here, for partial refreshes too.
    m_refreshClock.Reset();
    CThermo* thermo = Thermo();
    if (!thermo || !GetSafeHwnd())
        return;
    // Kind 0 writes everything. For ObjectChanged, parameter 2 selects the correction rows and 3
    // the offset row; other combinations write nothing. The offset is written in all accepted
    // cases, since the last line of the method has no condition.
    const bool all = kind == 0;
    const bool corrections = kind == AppMsg::ObjectChanged && parameter == 2;
    const bool offset = kind == AppMsg::ObjectChanged && parameter == 3;
    if (!all && !corrections && !offset)
        return;
    ++m_refreshes;
    CString text;
    if (all)
    {
        CKaloType* type = TypeOf(thermo);
        SetValue(kSystem, type ? type->GetCameraName(thermo) : CString());
        SetValue(kFileName, CString(thermo->m_fileTitle));
        if (const KaloAutomationState* state = GetThermoAutomationState(thermo))
        {
            text.Format("%d (+%d)", static_cast<int>(state->GetAcquisitionFrameIndex()),
                        static_cast<int>(state->GetAcquisitionFrameIncrement()));
            SetValue(kAcqFrame, text);
            // A negative span counts as no value and leaves the cell as it is. A span of 0.04 is
            // shown as "40 ms".
            if (state->IsProcessingFrame() && state->GetFrameTimeSpan() >= 0)
            {
                text.Format("%.0f ms", state->GetFrameTimeSpan() * 1000.0);
                SetValue(kTimeDelta, text);
            }
        }
        SetValue(kSerial, CString(thermo->m_serial));
        text.Format("%dx%d", thermo->m_width, thermo->m_height);
        SetValue(kSize, text);
        CString date;
        CString time;
        ImageTimestampDisplayString(thermo, &date, &time);
        SetValue(kDate, date);
        SetValue(kTime, time);
        // The temporary strings live until the end of the whole statement, so the pointers from
        // GetString stay valid during Format.
        text.Format("%s - %s", TemperatureText(thermo, thermo->m_fullMin).GetString(),
                    TemperatureText(thermo, thermo->m_fullMax).GetString());
        SetValue(kCalibRange, text);
        SetValue(kMessage, CString(thermo->m_message));
    }
    if (all || corrections)
    {
        double emissivity = 0;
        double ambient = 0;
        // When the document has no values, the cells keep their text.
        if (m_document->GetEmissivityValues(&emissivity, &ambient))
        {
            text.Format("%.2f", emissivity);
            SetValue(kEmissivity, text);
            SetValue(kAmbient, TemperatureText(thermo, ambient));
        }
    }
    SetValue(kOffset, TemperatureOffsetText(thermo));
}

void CameraInfoWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
    {
        if (!m_document || message.source != static_cast<AppMessageSender*>(m_document))
            break;
        const CThermo* thermo = Thermo();
        // Another buffer, or the same buffer reused for a thermogram that calls for other rows:
        // rebuild. A live frame of the same rows only refreshes, at most every 100 ms.
        const bool rebuild = BufferIdentity(thermo) != m_bufferIdentity || !ShowsWantedRows();
        // Cleared first because a rebuild or a refresh takes in the newest frame; only the last
        // branch leaves something to catch up on.
        m_refreshSkipped = false;
        if (rebuild)
            Update(true, false);
        else if (m_refreshClock.GetElapsed() >= kRefreshIntervalMs)
            Update(false, true);
        else
            m_refreshSkipped = true;
        break;
    }
    case AppMsg::Idle:
        CatchUp();
        break;
    case AppMsg::FirstFramePresented:
        // This only adopts the sender; the rows follow with that document's next FramePresented
        // message. A sender of another class leaves the current document in place.
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            m_document = document;
        break;
    case AppMsg::ImageSetRestarted:
        // The pointer has to be dropped before Update, so that the rebuild finds no thermogram and
        // empties the grid. If the window is hidden, this happens when it is shown.
        m_document = nullptr;
        m_refreshSkipped = false;
        Update(true, false);
        break;
    case AppMsg::ObjectChanged:
        // Only messages without data count here; one that carries data is ignored, whatever its
        // parameter.
        if (!message.data && m_document && message.source == static_cast<AppMessageSender*>(m_document))
            Update(false, true, AppMsg::ObjectChanged, message.param);
        break;
    default:
        break;
    }
}

void CameraInfoWindow::CatchUp()
{
    if (!m_refreshSkipped)
        return;
    if (!m_document)
    {
        m_refreshSkipped = false;
        return;
    }
    // With an interval of 100 ms and 70 elapsed, the timer is set for the remaining 30. Setting it
    // again under the same id replaces the running one, so repeated idle messages do not pile up
    // timers. The lower bound of zero keeps the wait from exceeding the interval.
    const int64_t elapsed = m_refreshClock.GetElapsed();
    if (elapsed >= kRefreshIntervalMs)
    {
        m_refreshSkipped = false;
        // The idle message may get here before the timer does, which would then fire for nothing.
        if (GetSafeHwnd())
            KillTimer(kCatchUpTimer);
        Update(false, true);
    }
    else if (GetSafeHwnd())
        SetTimer(kCatchUpTimer, static_cast<UINT>(kRefreshIntervalMs - std::max<int64_t>(elapsed, 0)), nullptr);
}

LRESULT CameraInfoWindow::OnPropertyChanging(int, IEntryItem*)
{
    return 0;
}

void CameraInfoWindow::OnPropertyAction(int row, IEntryItem*)
{
    if (!m_document)
        return;
    const CString id = GetPropertyId(row);
    CWnd* view = m_document->GetView();
    if (id == kEmissivity)
        ShowEmissivityDialog(m_document, view, nullptr, 1);
    else if (id == kAmbient)
        ShowEmissivityDialog(m_document, view, nullptr, 0);
    else if (id == kOffset)
        EditTemperatureOffsetFilter(m_document, view, nullptr);
    else if (id == kMessage)
    {
        const CThermo* thermo = Thermo();
        // A copy, because the modal dialog runs its own message loop, in which new frames can
        // change the thermogram. The cell is looked up again afterwards for the same reason: the
        // rows may have been rebuilt in the meantime.
        const CString message = thermo ? CString(thermo->m_message) : CString();
        CDialogEnter dialog(TranslateText("S0095", "Message"), message, this);
        if (dialog.DoModal() == IDOK)
        {
            // The text is shown, not edited: the cell shows the thermogram's text again.
            if (IEntryItem* cell = GetEntryItem(row, 1))
            {
                cell->SetText(message);
                InvalidateCell(row, 1);
            }
        }
    }
}

namespace
{
// The table is exported without its column titles.
void SetUpExporter(CGridExporter& exporter)
{
    exporter.SetStyle(0, 1, 0, 1);
}
} // namespace

BOOL CameraInfoWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Commands of the table go first; what Run does not take goes on to the grid.
    if (GridTableCommands(*this, &SetUpExporter).Run(LOWORD(wParam)))
        return TRUE;
    return CEntryGrid::OnCommand(wParam, lParam);
}

BOOL CameraInfoWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (GridTableCommands::UpdateCommandUI(id, code, extra))
        return TRUE;
    return CEntryGrid::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CameraInfoWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message)
    {
    case WM_SHOWWINDOW:
    {
        const BOOL handled = CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
        // WM_SHOWWINDOW arrives before the window is actually visible. FlushUpdates therefore
        // calls Rebuild and Refresh directly; going through Update would find the window still
        // hidden and only set the flags again.
        if (wParam)
            FlushUpdates();
        return handled;
    }
    case WM_GETMINMAXINFO:
        if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam))
        {
            // Only the width is limited; the height limits stay as they came in.
            info->ptMinTrackSize.x = kMinTrackWidth;
            info->ptMaxTrackSize.x = kMaxTrackWidth;
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    case WM_TIMER:
        // Timers with other ids belong to the base class and must reach it.
        if (wParam != kCatchUpTimer)
            return CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
        // A window timer repeats until it is killed, so this makes it fire once. If it came early,
        // CatchUp sets it again for the rest of the interval.
        KillTimer(kCatchUpTimer);
        CatchUp();
        if (pResult)
            *pResult = 0;
        return TRUE;
    case WM_CONTEXTMENU:
        // The coordinates are signed: a screen to the left of the primary one gives negative
        // values, and the cast to short turns 0xFFF6 into -10 instead of 65526.
        GridTableCommands(*this, &SetUpExporter)
            .ShowContextMenu(CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        if (pResult)
            *pResult = 0;
        return TRUE;
    default:
        return CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
    }
}
} // namespace quarnet
