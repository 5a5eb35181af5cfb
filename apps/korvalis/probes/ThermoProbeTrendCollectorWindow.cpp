/*
 * Shows a trend of measured values that grows while live frames arrive, and lets the user record
 * it, choose its measurements and choose the time range shown. The collector keeps the trend; a
 * period object selects the part the diagram draws, and the window switches it between sliding,
 * while live, and fixed, once frames stop. New measurements give the collector a new trend, so the
 * period must be rebuilt on it before the diagram receives it. Chosen settings go to the registry
 * as defaults for later windows, and into a persist object from which a saved window is recreated.
 */
#include "korvalis/probes/ThermoProbeTrendCollectorWindow.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "basalt/DisplayMenu.h"
#include "basalt/OleDate.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WinAppRegistry.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/ThermoProbeMeasurementId.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoProbeTrendDialog.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// Value names in the registry section of the trend windows. Choices confirmed in the dialogs or
// the menu are written under them, and CreateLiveTrendWindow and the window's constructor read
// them back as defaults. A renamed value no longer finds what is already stored.
constexpr const char kDisplayTrendPeriodValue[] = "DisplayTrendPeriod";
constexpr const char kFullTrendPeriodValue[] = "FullTrendPeriod";
constexpr const char kAggregateValue[] = "AggregateS";
constexpr const char kRecorderLocationValue[] = "RecorderLocation";
constexpr const char kRecorderFileFormatValue[] = "RecorderFileFormat";

// The current UTC time as an OLE date, counted in days, the scale on which the frames' UTCDateTime
// and the trend's period limits are given.
double LiveTrendUtcNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    double date = 0;
    FileTimeToOleDate(&date, now);
    return date;
}

// Writes a number so that LiveTrendParseNumber reads back exactly the same double: std::to_chars
// gives the shortest text with that property and ignores the locale, so 0.5 is "0.5" even where
// the decimal sign is a comma.
CString LiveTrendNumberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code needs no test.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminating null; the end pointer alone limits the text.
    return CString(std::string(buffer, result.ptr).c_str());
}

// Accepts a text only when the whole of it is one number: "1.5" passes, while "1.5s" and "1,5"
// fail because characters are left over. The value stays untouched on failure, which lets callers
// preset a default.
template <class T> bool LiveTrendParseNumber(const CString& text, T& value)
{
    CString trimmed = text;
    // from_chars does not skip leading blanks, so they have to go first.
    trimmed.Trim();
    const char* begin = trimmed.GetString();
    const char* end = begin + trimmed.GetLength();
    T parsed{};
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || trimmed.IsEmpty())
        return false;
    value = parsed;
    return true;
}

// The dialog source over the document's live data and its current thermogram; null without a
// document.
CRefcountPtr<ProbedThermoImage> LiveTrendDialogSource(ThermoDoc* document)
{
    if (!document)
        return nullptr;
    // The dialog asks for the probed data with true, whereas the collector passes false to get
    // them without automation state.
    CRefcountPtr<ThermoDocProbedData> data = ThermoDocProbedDataRef::Create(document, true);
    CRefcountPtr<ProbedThermoDoc> probed = ProbedThermoDoc::Create(data, document->GetThermo(), nullptr, 0);
    if (!probed)
        return nullptr;
    // The cast to the base goes through the raw pointer, and the returned pointer holds its own
    // reference, so the object outlives the local one.
    return CRefcountPtr<ProbedThermoImage>(static_cast<ProbedThermoImage*>(static_cast<ProbedThermoDoc*>(probed)));
}

// The trend dialog in its live mode over the document; false when it was not confirmed.
bool LiveTrendAskMeasurements(ThermoDoc* document, CWnd* parent, std::vector<ThermoProbeMeasurementId>& ids,
                              ThermoProbeTrendCollectorParameters& parameters)
{
    // ids and parameters are both input and output: they preset the dialog and are overwritten
    // only after OK, so a cancelled dialog leaves the caller's values as they were. Without a
    // document there is no source and the answer is the same as for a cancel.
    CRefcountPtr<ProbedThermoImage> source = LiveTrendDialogSource(document);
    if (!source)
        return false;
    ThermoProbeTrendDialog dialog(source, ThermoProbeTrendDialog::kModeLive, parent);
    dialog.GetSelection() = ids;
    dialog.GetParameters().fullPeriod = parameters.fullPeriod;
    dialog.GetParameters().aggregateTimeS = parameters.aggregateTimeS;
    if (dialog.DoModal() != IDOK)
        return false;
    ids = dialog.GetSelection();
    parameters.fullPeriod = dialog.GetParameters().fullPeriod;
    parameters.aggregateTimeS = dialog.GetParameters().aggregateTimeS;
    // A confirmed choice also becomes the preset of the next new live trend, which
    // CreateLiveTrendWindow reads from these two values.
    ThermoProbeTrendRegistry registry = GetTrendRegistry();
    registry.WriteString(kFullTrendPeriodValue, ToString(parameters.fullPeriod));
    registry.WriteDouble(kAggregateValue, parameters.aggregateTimeS);
    return true;
}

// An empty selection gives null instead of an empty set; callers take that as "create no window"
// or "keep the present measurements".
CRefcountPtr<ActionMeasurementSet> LiveTrendSetOf(const std::vector<ThermoProbeMeasurementId>& ids)
{
    if (ids.empty())
        return nullptr;
    return CreateActionMeasurementSet(ids);
}

// A measurement id as a composite of its source and its measurement number.
void LiveTrendSaveId(IOStream* stream, const ThermoProbeMeasurementId& id)
{
    // The record names and value kinds written here are the ones LiveTrendLoadId tests for, so the
    // two functions have to change together.
    stream->BeginCompositeOut();
    stream->BeginRecordOut("source");
    stream->WriteStr(id.source);
    stream->BeginRecordOut("measurement");
    stream->WriteInt(static_cast<int>(id.measurement));
    stream->EndCompositeOut();
}

// Reads the value of a "thermo_probe_id" record; false for a damaged one (read whole all the same).
bool LiveTrendLoadId(IIStream* stream, ThermoProbeMeasurementId& id)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    // Reading the value of a composite enters it, after which its records follow; any other kind
    // is consumed by this call, so the caller's next record is still found.
    stream->ReadValue(kind, data, length);
    if (kind != IStream::e_Composite)
        return false;
    bool hasSource = false, hasMeasurement = false;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        // Unknown records are skipped, so additions to the format do not make an id unreadable.
        if (name != "source" && name != "measurement")
        {
            stream->SkipRecord();
            continue;
        }
        stream->ReadValue(kind, data, length);
        if (name == "source" && kind == IStream::e_String)
        {
            const char* chars = static_cast<const char*>(data);
            // The text ends at the first null or at the stored length, whichever comes first: five
            // bytes holding "abc" and two nulls give "abc". A negative length counts as 0 and
            // leaves the source empty, which makes the id damaged.
            id.source = CString(chars, static_cast<int>(strnlen(chars, static_cast<size_t>(std::max(length, 0)))));
            id.source.Trim();
            hasSource = !id.source.IsEmpty();
        }
        else if (name == "measurement" && kind == IStream::e_Int && length >= static_cast<int>(sizeof(int)))
        {
            int number = 0;
            // Copied bytewise because the stream's data pointer need not be aligned for an int.
            std::memcpy(&number, data, sizeof(int));
            // Only numbers of existing measurements are cast to the enumeration; one equal to the
            // count is already out of range and leaves the id damaged.
            if (number >= 0 && number < e_ThermoProbeMeasurementCount)
            {
                id.measurement = static_cast<e_ThermoProbeMeasurement>(number);
                hasMeasurement = true;
            }
        }
        else if (kind == IStream::e_Composite)
        {
            // A composite where a string or a number was expected has been entered by ReadValue.
            // Its records must be run through to the end, or the outer loop would take them for
            // records of the id.
            CString inner;
            while (stream->BeginRecordIn(inner))
                stream->SkipRecord();
        }
    }
    // Both parts are required, in either order; with a repeated record the later one wins.
    return hasSource && hasMeasurement;
}
} // namespace

// ----- the registry values

CString ThermoProbeTrendRegistry::GetString(const char* name, const CString& defaultValue) const
{
    return WinAppRegistry(kSection).GetString(name, defaultValue);
}

// Numbers and periods are stored as text through this one method, so the Get methods have a single
// form to parse.
bool ThermoProbeTrendRegistry::WriteString(const char* name, const CString& value) const
{
    return WinAppRegistry(kSection).WriteString(name, value);
}

// Falls back to the default for a missing or malformed value, and also for "inf" and "nan", which
// from_chars accepts as doubles and which would spoil later time arithmetic.
double ThermoProbeTrendRegistry::GetDouble(const char* name, double defaultValue) const
{
    double value = defaultValue;
    return LiveTrendParseNumber(GetString(name, CString()), value) && std::isfinite(value) ? value : defaultValue;
}

bool ThermoProbeTrendRegistry::WriteDouble(const char* name, double value) const
{
    return WriteString(name, LiveTrendNumberText(value));
}

// A text such as "1.0" is no integer here, since the parse must reach its end, and yields the
// default.
int ThermoProbeTrendRegistry::GetInt(const char* name, int defaultValue) const
{
    int value = defaultValue;
    return LiveTrendParseNumber(GetString(name, CString()), value) ? value : defaultValue;
}

bool ThermoProbeTrendRegistry::WriteInt(const char* name, int value) const
{
    CString text;
    text.Format("%d", value);
    return WriteString(name, text);
}

// For callers that need some period in any case; FindPeriod tells in addition whether a usable one
// was stored.
e_ThermoProbeTrendPeriod ThermoProbeTrendRegistry::GetPeriod(const char* name,
                                                             e_ThermoProbeTrendPeriod defaultValue) const
{
    e_ThermoProbeTrendPeriod period = defaultValue;
    return FindPeriod(name, period) ? period : defaultValue;
}

bool ThermoProbeTrendRegistry::FindPeriod(const char* name, e_ThermoProbeTrendPeriod& period) const
{
    return FromString(GetString(name, CString()), period);
}

// The object holds no open key: each access builds its own WinAppRegistry, so copies are cheap and
// may be kept or dropped at will.
ThermoProbeTrendRegistry GetTrendRegistry()
{
    return ThermoProbeTrendRegistry();
}

// ----- the window

BEGIN_MESSAGE_MAP(ThermoProbeTrendCollectorWindow, ThermoProbeTrendMeWindow)
ON_WM_CONTEXTMENU()
ON_COMMAND(ThermoProbeTrendCollectorWindow::kCmdRecording, OnRecording)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendCollectorWindow::kCmdRecording, OnUpdateRecording)
ON_COMMAND(ThermoProbeTrendCollectorWindow::kCmdSelectMeasurements, OnSelectMeasurements)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendCollectorWindow::kCmdSelectMeasurements, OnUpdateSelectMeasurements)
ON_COMMAND(ThermoProbeTrendCollectorWindow::kCmdWholePeriod, OnWholePeriod)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendCollectorWindow::kCmdWholePeriod, OnUpdateWholePeriod)
ON_COMMAND_RANGE(ThermoProbeTrendCollectorWindow::kCmdFirstPeriod, ThermoProbeTrendCollectorWindow::kCmdLastPeriod,
                 OnDisplayPeriod)
ON_UPDATE_COMMAND_UI_RANGE(ThermoProbeTrendCollectorWindow::kCmdFirstPeriod,
                           ThermoProbeTrendCollectorWindow::kCmdLastPeriod, OnUpdateDisplayPeriod)
ON_COMMAND(ThermoProbeTrendMeWindow::kCmdExport, OnExport)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendMeWindow::kCmdExport, OnUpdateExport)
END_MESSAGE_MAP()

ThermoProbeTrendCollectorWindow::ThermoProbeTrendCollectorWindow(
    ThermoDoc* document, ActionMeasurementSet* set, const ThermoProbeTrendCollectorWindowParameters& parameters,
    e_ThermoProbeTrendPeriod displayPeriod)
    : m_document(document), m_supply(std::make_unique<ThermoDocRealtimeSupply>(this)), m_set(set)
{
    // Collector, recorder and drag handler are made before the window's supply is enabled, because
    // the supply's notifications work on them.
    m_collector = std::make_unique<ThermoProbeTrendCollector>(document, set, parameters.collector);
    m_recorder = std::make_unique<ThermoProbeTrendRecorder>(document, parameters.recorder);
    m_drag = std::make_unique<ThermoProbeTrendDiagramDrag>(this, parameters.collector.fullPeriod);
    m_supply->Enable(document);

    // A period outside the real ones, such as None from CreateLiveTrendWindow or from a window
    // saved while its trend was fixed, means "not chosen" and is replaced by the stored
    // preference.
    e_ThermoProbeTrendPeriod period = displayPeriod;
    if (period < 0 || period >= e_ThermoProbeTrendPeriodNone)
    {
        // Larger enumerators are shorter periods, as the menu loop from the full period up to the
        // shortest shows, so std::max picks the shorter one. With a full period of one hour and
        // nothing stored, five minutes are shown.
        const e_ThermoProbeTrendPeriod full = m_collector->GetParameters().fullPeriod;
        period =
            GetTrendRegistry().GetPeriod(kDisplayTrendPeriodValue, std::max(full, e_ThermoProbeTrendPeriod5Minutes));
    }
    m_period = new ThermoProbeTrendPeriod(m_collector->GetTrend(), period);
    if (!IsRunningLive())
    {
        // Nothing is running, so the diagram starts with a fixed range beginning now. Dates count
        // in days, hence the division: five minutes are 300 / 86400, about 0.00347.
        const double now = LiveTrendUtcNow();
        // The length stays the display period itself: recomputed from the two dates, the rounding of
        // the date sum would make it the next longer period.
        m_period->SetFixedTrendPeriod(now, now + GetTrendPeriodTimeSpan(period) / 86400.0, false);
    }
    ApplyTrend(*m_period, m_set ? m_set->GetFormat() : std::vector<KaloMeasurementValue>());
    AddMouseHandler(m_drag.get());

    // The window derives from several sink interfaces, and each cast names the one meant. The
    // destructor removes the same three sinks, so a sink added here needs its counterpart there.
    m_recorder->AddSink(*static_cast<ThermoProbeTrendRecorderEventSink*>(this));
    ProcessControlMode& mode = ProcessControlMode::Instance();
    mode.Observers().AddSink(*static_cast<ProcessControlModeEventSink*>(this));
    mode.GetConditionMonitor().AddSink(*static_cast<ActionFunctionMonitorEventSink*>(this));
}

// Cuts the window off from its notifiers before the objects their handlers use are freed. The flag
// comes first, since it turns redraws and supply changes that still arrive during the teardown
// into no-ops.
ThermoProbeTrendCollectorWindow::~ThermoProbeTrendCollectorWindow()
{
    m_destroying = true;
    m_supply->Disable();
    // The mode may have gone first at program exit; a new one is not made just to leave it.
    if (ProcessControlMode::HasInstance())
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        mode.Observers().RemoveSink(*static_cast<ProcessControlModeEventSink*>(this));
        mode.GetConditionMonitor().RemoveSink(*static_cast<ActionFunctionMonitorEventSink*>(this));
    }
    // Done before the recorder is destroyed, so that a recording ending with it no longer calls
    // OnStopped on a half-destroyed window.
    m_recorder->RemoveSink(*static_cast<ThermoProbeTrendRecorderEventSink*>(this));
    // The base keeps only a plain pointer to the handler, which must be taken back before the
    // handler is deleted.
    RemoveMouseHandler(m_drag.get());
    m_drag.reset();
    m_recorder.reset();
    m_collector.reset();
    m_set = nullptr;
    m_supply.reset();
}

// Null both without a connected supply and once the destructor has released m_supply; callers have
// to test it.
RealtimeSupply* ThermoProbeTrendCollectorWindow::GetSupply() const
{
    return m_supply ? m_supply->GetSupply() : nullptr;
}

// Acquiring alone is not enough: the supply must also be live for the trend to slide.
bool ThermoProbeTrendCollectorWindow::IsRunningLive() const
{
    RealtimeSupply* supply = GetSupply();
    return supply && supply->IsAcquiring() && supply->IsLive();
}

// Seconds between processing frames when they have a rate of their own, for example 0.5 at two
// frames per second. 0 stands for "no separate interval": no supply, the same rate and unit as the
// frames, or a rate that gives no usable number.
double ThermoProbeTrendCollectorWindow::FrameIntervalS() const
{
    RealtimeSupply* supply = GetSupply();
    if (!supply)
        return 0;
    const RealtimeSupplySettings& settings = supply->GetSettings();
    if (settings.ProcessingFrameRate == settings.FrameRate &&
        settings.ProcessingFrameRateUnit == settings.FrameRateUnit)
        return 0;
    const double fps = FrameRateWithUnitToFPS(settings.ProcessingFrameRate, settings.ProcessingFrameRateUnit);
    return fps > 0 && std::isfinite(fps) ? 1.0 / fps : 0;
}

// Compares the trend's change counter with the one last drawn, so calling it after any step that
// may have changed something costs no repaint when nothing did.
void ThermoProbeTrendCollectorWindow::RedrawIfChanged()
{
    if (!Trend() || m_destroying || Trend()->GetChangeCount() == m_drawnChanges)
        return;
    m_drawnChanges = Trend()->GetChangeCount();
    GetDiagram().RegisterPaintChange(0);
}

// Moves the view between its two modes as acquisition starts or ends. Pending records are flushed
// first, so that the fixed period is laid over a complete trend.
void ThermoProbeTrendCollectorWindow::OnSupplyStateChanged()
{
    if (!Trend() || m_destroying)
        return;
    m_collector->FlushAll();
    if (IsRunningLive())
    {
        if (!Trend()->IsSliding())
            Trend()->SwitchToSlidingTrendPeriod();
        HideCursor();
    }
    else
    {
        Trend()->SwitchToFixedTrendPeriod(FrameIntervalS());
        // With frames stopped, the cursor marks the time of the thermogram the document now shows;
        // while live it is hidden.
        if (m_document)
            if (const CThermo* thermo = m_document->GetThermo())
                ShowCursor(thermo->UTCDateTime(), false);
    }
    RedrawIfChanged();
}

// Takes a plain int because it comes from a command id, and ignores values outside the
// enumeration. The choice is stored for new windows as well as applied to this one.
void ThermoProbeTrendCollectorWindow::SetDisplayPeriod(int period)
{
    if (period < 0 || period >= e_ThermoProbeTrendPeriodCount)
        return;
    const auto value = static_cast<e_ThermoProbeTrendPeriod>(period);
    GetTrendRegistry().WriteString(kDisplayTrendPeriodValue, ToString(value));
    if (Trend())
    {
        // The length is set as a sliding period even when nothing runs, then frozen at once, so a
        // stopped trend gets the new length without starting to slide.
        Trend()->SetSlidingTrendPeriod(value);
        if (!IsRunningLive())
            Trend()->SwitchToFixedTrendPeriod(0);
        RedrawIfChanged();
    }
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
}

void ThermoProbeTrendCollectorWindow::ApplyMeasurements(ActionMeasurementSet* set,
                                                        const ThermoProbeTrendCollectorParameters& parameters)
{
    if (!set)
        return;
    // The order matters: SetParameters delivers pending records in the old format and starts the
    // new trend, and only then can a period be built on that trend. A running recording is stopped
    // because it was started with the former set.
    m_set = set;
    m_collector->SetParameters(set, parameters);
    if (m_recorder->IsRecording())
        m_recorder->Stop(0);
    m_drag->SetFullTrendPeriod(parameters.fullPeriod);
    // The collector began a new trend for the new format; the shown period moves over to it.
    CRefcountPtr<ThermoProbeTrendPeriod> period =
        Trend() ? new ThermoProbeTrendPeriod(m_collector->GetTrend(), *Trend())
                : new ThermoProbeTrendPeriod(m_collector->GetTrend(), e_ThermoProbeTrendPeriod5Minutes);
    m_period = period;
    ApplyTrend(*m_period, m_set->GetFormat());
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
}

bool ThermoProbeTrendCollectorWindow::CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out)
{
    // The persist object copies what it needs in its constructor, so saving it later does not
    // touch the window.
    out = new Persist(*this);
    return true;
}

CString ThermoProbeTrendCollectorWindow::GetMeasurementSummary() const
{
    CString summary = ThermoProbeTrendMeWindow::GetMeasurementSummary();
    if (m_recorder && m_recorder->IsRecording())
        summary += " <" + CTranslatorCSV::Instance().Translate("QV002252", "RECORDING") + ">";
    return summary;
}

bool ThermoProbeTrendCollectorWindow::IsClosable() const
{
    // Neither a running recording nor an active automation may lose its window; whatever changes
    // one of these states has to call FireClosableChanged.
    return !(m_recorder && m_recorder->IsRecording()) && m_automationActive == 0;
}

// ----- commands

void ThermoProbeTrendCollectorWindow::OnUpdateRecording(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
    if (m_recorder->IsRecording())
        cmdUI->SetText(CTranslatorCSV::Instance().Translate("QV002253", "Stop Recording"));
}

void ThermoProbeTrendCollectorWindow::OnRecording()
{
    if (!m_set)
        return;
    // One command serves as a switch: during a recording it stops it and shows no dialog.
    if (m_recorder->IsRecording())
    {
        m_recorder->Stop(0);
        return;
    }
    ThermoProbeTrendRecordingDialog dialog(m_recorder->GetParameters(), this);
    if (dialog.DoModal() != IDOK)
        return;
    ThermoProbeTrendRecorderParameters parameters;
    dialog.GetParameters(parameters);
    // Saved before the start is tried, so the dialog's settings survive a recording that fails to
    // start.
    ThermoProbeTrendRegistry registry = GetTrendRegistry();
    registry.WriteString(kRecorderLocationValue,
                         parameters.location ? parameters.location->GetPathPattern() : CString());
    registry.WriteInt(kRecorderFileFormatValue, parameters.fileFormat);
    m_recorder->SetParameters(parameters);
    if (m_document)
        m_document->SetModifiedFlag(TRUE);
    // When Start throws, the two notifications are passed over, since title and closable state
    // have not changed. An MFC exception caught by pointer must be freed with Delete.
    try
    {
        m_recorder->Start(m_set);
        FireTitleChanged();
        FireClosableChanged();
    }
    catch (CException* e)
    {
        e->ReportError(MB_ICONERROR);
        e->Delete();
    }
}

void ThermoProbeTrendCollectorWindow::OnUpdateSelectMeasurements(CCmdUI* cmdUI)
{
    cmdUI->Enable(!m_recorder->IsRecording() && m_automationActive == 0);
}

void ThermoProbeTrendCollectorWindow::OnSelectMeasurements()
{
    // The command is routed only while enabled; a stray one during recording changes nothing.
    if (m_recorder->IsRecording() || m_automationActive != 0)
        return;
    // Works on copies of the ids and parameters, so a cancelled dialog or an empty selection
    // leaves the collector as it is.
    std::vector<ThermoProbeMeasurementId> ids = m_set ? GetMeasureIds(*m_set) : std::vector<ThermoProbeMeasurementId>();
    ThermoProbeTrendCollectorParameters parameters = m_collector->GetParameters();
    if (!LiveTrendAskMeasurements(m_document, this, ids, parameters))
        return;
    CRefcountPtr<ActionMeasurementSet> set = LiveTrendSetOf(ids);
    if (set)
        ApplyMeasurements(set, parameters);
}

void ThermoProbeTrendCollectorWindow::OnUpdateWholePeriod(CCmdUI* cmdUI)
{
    ThermoProbeTrend* trend = Trend() ? Trend()->GetTrend() : nullptr;
    // Offered only for a fixed trend of at least ten records; OnWholePeriod repeats the test
    // because the state can change between the menu update and the command.
    cmdUI->Enable(Trend() && !Trend()->IsSliding() && trend && trend->RecordCount() > 9);
}

void ThermoProbeTrendCollectorWindow::OnWholePeriod()
{
    ThermoProbeTrend* trend = Trend() ? Trend()->GetTrend() : nullptr;
    if (!Trend() || Trend()->IsSliding() || !trend || trend->RecordCount() <= 9)
        return;
    const double first = trend->FirstRecord(), last = trend->LastRecord();
    Trend()->SetFixedTrendPeriod(first, last, true);
    // The cursor goes to the middle of the range, halfway between the first and last record times.
    ShowCursor((first + last) / 2, true);
    RedrawIfChanged();
}

void ThermoProbeTrendCollectorWindow::OnDisplayPeriod(UINT id)
{
    SetDisplayPeriod(static_cast<int>(id - kCmdFirstPeriod));
}

void ThermoProbeTrendCollectorWindow::OnUpdateDisplayPeriod(CCmdUI* cmdUI)
{
    const int value = static_cast<int>(cmdUI->m_nID) - static_cast<int>(kCmdFirstPeriod);
    cmdUI->Enable(value >= 0 && value < e_ThermoProbeTrendPeriodCount);
    // A fixed trend is compared with None, so its last sliding period gets no check mark.
    const int current =
        Trend() && Trend()->IsSliding() ? Trend()->GetSlidingTrendPeriod() : e_ThermoProbeTrendPeriodNone;
    cmdUI->SetCheck(value == current ? 1 : 0);
}

void ThermoProbeTrendCollectorWindow::OnUpdateExport(CCmdUI* cmdUI)
{
    RealtimeSupply* supply = GetSupply();
    // Export waits until acquisition has ended, live or not, so that the trend does not grow
    // meanwhile.
    cmdUI->Enable(Trend() && (!supply || !supply->IsAcquiring()));
}

// ----- the context menu

void ThermoProbeTrendCollectorWindow::InsertDisplayPeriodItems(CMenu& menu) const
{
    // The menu resource holds one placeholder with the first period's id. It is replaced by one
    // item for each period from the full one to the shortest; a menu without the placeholder stays
    // unchanged.
    const int count = static_cast<int>(menu.GetMenuItemCount());
    int position = -1;
    for (int i = 0; i < count && position < 0; ++i)
        if (menu.GetMenuItemID(i) == kCmdFirstPeriod)
            position = i;
    if (position < 0)
        return;
    menu.RemoveMenu(static_cast<UINT>(position), MF_BYPOSITION);
    const e_ThermoProbeTrendPeriod full = m_collector->GetParameters().fullPeriod;
    const e_ThermoProbeTrendPeriod shortest = ThermoProbeTrendWindow::ShortestDisplayTrendPeriod(full);
    const int current =
        Trend() && Trend()->IsSliding() ? Trend()->GetSlidingTrendPeriod() : e_ThermoProbeTrendPeriodNone;
    for (int v = full; v <= shortest; ++v)
    {
        const UINT flags = MF_BYPOSITION | MF_STRING | (v == current ? MF_CHECKED : MF_UNCHECKED);
        const CString text = ToDisplayStringLastPeriod(static_cast<e_ThermoProbeTrendPeriod>(v));
        // Position counts from the full period, the id from the enumerator itself, which is what
        // OnDisplayPeriod subtracts back. With full 2, shortest 4 and the placeholder at 5, items
        // go to 5, 6 and 7 with ids first + 2 to first + 4.
        menu.InsertMenu(static_cast<UINT>(position + (v - full)), flags, kCmdFirstPeriod + static_cast<UINT>(v),
                        text.GetString());
    }
}

void ThermoProbeTrendCollectorWindow::ShowContextMenu()
{
    CRect rect;
    GetWindowRect(&rect);
    ShowMenuAt(CPoint(rect.right, rect.top + 4), TPM_RIGHTALIGN);
}

void ThermoProbeTrendCollectorWindow::OnContextMenu(CWnd*, CPoint point)
{
    // Windows sends (-1, -1) when the menu is called by keyboard; it then opens at the window's
    // upper right corner instead of at the mouse.
    if (point.x == -1 && point.y == -1)
        ShowContextMenu();
    else
        ShowMenuAt(point, 0);
}

void ThermoProbeTrendCollectorWindow::ShowMenuAt(CPoint point, UINT align)
{
    // Owns the loaded menu and destroys it on return; the popup below is only a part of it and
    // must not be used afterwards.
    CMenu resource;
    if (!resource.LoadMenu(kContextMenu))
        return;
    CMenu* menu = resource.GetSubMenu(kContextPopup);
    if (!menu)
        return;
    InsertDisplayPeriodItems(*menu);
    CTranslatorCSV::Instance().TranslateMenu(menu);
    // The display updates the items' states through the window's command handlers.
    CDisplayMenuRegister& display = CDisplayMenuRegister::Instance();
    if (display.GetImplementation())
        display.TrackPopupMenu(*menu, TPM_RIGHTBUTTON | align, point.x, point.y, this);
    else
        menu->TrackPopupMenu(TPM_RIGHTBUTTON | align, point.x, point.y, this);
}

// ----- recorder, automation and monitor notifications

void ThermoProbeTrendCollectorWindow::OnStopped(ThermoProbeTrendRecorder*, int)
{
    // Refreshes title and closable state after a recording, whichever call of Stop ended it, so
    // OnRecording does this itself only after a start.
    FireTitleChanged();
    FireClosableChanged();
}

// Until the matching OnStopped, the flag keeps the window from being closed and its measurements
// from being changed.
void ThermoProbeTrendCollectorWindow::OnStarted(ProcessControlMode&)
{
    m_automationActive = 1;
    FireClosableChanged();
}

void ThermoProbeTrendCollectorWindow::OnStopped(ProcessControlMode&)
{
    m_automationActive = 0;
    FireClosableChanged();
}

void ThermoProbeTrendCollectorWindow::OnMonitorAttached(ActionFunctionMonitor&,
                                                        ActionFunctionMonitorAttachment& attachment)
{
    if (attachment.session && m_set)
    {
        m_automationActive = 1;
        // The session samples what this window trends.
        ActionMeasurementSet& measurements = attachment.session->GetMeasurements();
        // The session receives measurements from a clone, so it does not share objects with the
        // set the collector samples. Functions that are no measurements are left out.
        if (CRefcountPtr<ActionMeasurementSet> copy = m_set->Clone())
            for (const CRefcountPtr<ActionFunction>& function : copy->GetFunctions())
                if (auto* measurement = dynamic_cast<ActionMeasurement*>(static_cast<ActionFunction*>(function)))
                    measurements.Add(measurement);
        FireClosableChanged();
    }
    attachment.session = nullptr;
}

// ----- the persist object

ThermoProbeTrendCollectorWindow::Persist::Persist(const ThermoProbeTrendCollectorWindow& window)
{
    m_parameters.collector.fullPeriod = window.m_collector->GetParameters().fullPeriod;
    m_parameters.collector.aggregateTimeS = window.m_collector->GetParameters().aggregateTimeS;
    m_parameters.recorder = window.m_recorder->GetParameters();
    if (window.m_set)
        m_ids = GetMeasureIds(*window.m_set);
    ThermoProbeTrendPeriod* period = window.Trend();
    // A fixed trend is noted as None; Save then writes no display period.
    m_displayPeriod = period && period->IsSliding() ? period->GetSlidingTrendPeriod() : e_ThermoProbeTrendPeriodNone;
}

void ThermoProbeTrendCollectorWindow::Persist::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->BeginRecordOut("collector_parameters");
    m_parameters.collector.SaveNoTag(stream);
    stream->BeginRecordOut("recorder_parameters");
    m_parameters.recorder.SaveNoTag(stream);
    // One record per measurement, in set order, which Load keeps by appending.
    for (const ThermoProbeMeasurementId& id : m_ids)
    {
        stream->BeginRecordOut("thermo_probe_id");
        LiveTrendSaveId(stream, id);
    }
    if (m_displayPeriod >= 0 && m_displayPeriod < e_ThermoProbeTrendPeriodNone)
    {
        stream->BeginRecordOut("display_period");
        stream->WriteStr(ToString(m_displayPeriod));
    }
    stream->EndCompositeOut();
}

void ThermoProbeTrendCollectorWindow::Persist::Load(IIStream* stream)
{
    // Save opens the composite itself, while this begins directly with its records. They may come
    // in any order; a damaged id is dropped alone, but an unknown period name fails the whole
    // read.
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "collector_parameters")
            m_parameters.collector.Load(stream);
        else if (name == "recorder_parameters")
            m_parameters.recorder.Load(stream);
        else if (name == "thermo_probe_id")
        {
            ThermoProbeMeasurementId id;
            if (LiveTrendLoadId(stream, id))
                m_ids.push_back(id);
        }
        else if (name == "display_period")
        {
            e_ThermoProbeTrendPeriod period = e_ThermoProbeTrendPeriodNone;
            stream->Check(FromString(stream->ReadStr(), period));
            m_displayPeriod = period;
        }
        else
            stream->SkipRecord();
    }
}

ThermoProbeTrendMeWindow* ThermoProbeTrendCollectorWindow::Persist::CreateTrendWindow(CDocument* document,
                                                                                      DWORD exStyle, DWORD style,
                                                                                      const RECT& rect, CWnd* parent,
                                                                                      UINT id)
{
    auto* thermoDoc = dynamic_cast<ThermoDoc*>(document);
    if (!thermoDoc)
        return nullptr;
    // Ids dropped during loading are missing here; if none is left, no window is made.
    CRefcountPtr<ActionMeasurementSet> set = LiveTrendSetOf(m_ids);
    if (!set)
        return nullptr;
    auto* window = new ThermoProbeTrendCollectorWindow(thermoDoc, set, m_parameters, m_displayPeriod);
    if (!window->CreateEx(exStyle, style, rect, parent, id))
    {
        delete window;
        return nullptr;
    }
    return window;
}

// ----- a new live trend

ThermoProbeTrendCollectorWindow* CreateLiveTrendWindow(const RECT& rect, CWnd* parent, UINT id)
{
    // Without any document the dialog below has no source, and the function returns null before a
    // window is built.
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    ThermoProbeTrendRegistry registry = GetTrendRegistry();
    ThermoProbeTrendCollectorWindowParameters parameters;
    parameters.collector.fullPeriod = registry.GetPeriod(kFullTrendPeriodValue, e_ThermoProbeTrendPeriod1Hour);
    parameters.collector.aggregateTimeS = registry.GetDouble(kAggregateValue, 1.0);
    std::vector<ThermoProbeMeasurementId> ids;
    if (!LiveTrendAskMeasurements(document, parent, ids, parameters.collector))
        return nullptr;
    CRefcountPtr<ActionMeasurementSet> set = LiveTrendSetOf(ids);
    if (!set)
        return nullptr;

    const CString location = registry.GetString(kRecorderLocationValue, CString());
    if (!location.IsEmpty())
        parameters.recorder.location = new RecordingLocation(location, 0);
    // Binary unless the stored format is the Excel one; any other number is a damaged setting.
    parameters.recorder.fileFormat = registry.GetInt(kRecorderFileFormatValue, 0) == 1 ? 1 : 0;
    parameters.recorder.append = 0;
    // Taken after the dialog, so the recorder starts with the aggregate time just confirmed rather
    // than the stored one.
    parameters.recorder.aggregateTimeS = parameters.collector.aggregateTimeS;

    auto* window = new ThermoProbeTrendCollectorWindow(document, set, parameters, e_ThermoProbeTrendPeriodNone);
    if (!window->CreateEx(WS_EX_STATICEDGE, WS_CHILD, rect, parent, id))
    {
        delete window;
        return nullptr;
    }
    return window;
}
} // namespace quarnet
