/*
 * Reads a recorded trend file into a trend, draws the measurements picked from it, and saves and
 * restores that choice. OpenTrendFileWindow reads the file, asks the chooser and passes path,
 * trend, format and ids to the window. On restoring, Persist::Load fills path and ids, and
 * CreateTrendWindow uses the constructor that reads the file itself. Both constructors end in
 * Init, which needs m_fileFormat and m_ids already set. FormatOf derives m_shown, the measurements
 * drawn, from those two, so m_ids may hold ids the file does not have.
 */
#include "korvalis/probes/ThermoProbeFileTrendWindow.h"

#include "afx/CmdTarget.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "basalt/CSV.h"
#include "basalt/DisplayMenu.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quarnet
{
namespace
{
FileTrendMeasurementChooser& Chooser()
{
    // Built at the first call, so a chooser can be set at any time during start-up. It starts as
    // an empty function, which tests false; callers check that before calling it.
    static FileTrendMeasurementChooser chooser;
    return chooser;
}

std::vector<ThermoProbeMeasurementId> IdsOf(const std::vector<KaloMeasurementValue>& format)
{
    std::vector<ThermoProbeMeasurementId> ids;
    for (const KaloMeasurementValue& entry : format)
    {
        ThermoProbeMeasurementId id;
        id.source = entry.source;
        id.measurement = static_cast<e_ThermoProbeMeasurement>(entry.measurement);
        // A measurement listed twice in the format gives one id, at its first place, so the
        // chooser gets each id once and in file order.
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

// The stored form of a measurement ("area A1 :max"); measurements without a word by number.
CString StoredForm(const ThermoProbeMeasurementId& id)
{
    // A measurement without an internal name falls through to its number: source "area A1" with
    // measurement 7 becomes "area A1 :7", which ParseStoredForm reads back.
    if (!InternalName(id.measurement).IsEmpty())
        return MakeThermoProbeMeasurementSource(id);
    CString text;
    text.Format("%s :%d", id.source.GetString(), static_cast<int>(id.measurement));
    return text;
}

bool ParseStoredForm(const CString& text, ThermoProbeMeasurementId& id)
{
    // The word form is tried first; only text it rejects is taken apart as "source :number".
    if (ParseThermoProbeMeasurementSource(text, id))
        return true;
    const int at = text.ReverseFind(':');
    // Covers a missing colon too, where at is -1. At least one character and a space must stand
    // before the colon.
    if (at < 2 || text[at - 1] != ' ')
        return false;
    const CString number = text.Mid(at + 1);
    // One or two digits only, so atoi can neither overflow nor return a negative number, and the
    // range check below needs just the upper bound.
    if (number.IsEmpty() || number.GetLength() > 2 || number.SpanIncluding("0123456789") != number)
        return false;
    const int measurement = atoi(number.GetString());
    // Cuts off the space along with the colon: in "area A1 :7" the colon is at 8, and the first 7
    // characters are "area A1".
    CString source = text.Left(at - 1);
    source.Trim();
    if (measurement >= e_ThermoProbeMeasurementCount || source.IsEmpty())
        return false;
    id.source = source;
    id.measurement = static_cast<e_ThermoProbeMeasurement>(measurement);
    return true;
}

FILETIME UtcNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return now;
}
} // namespace

void SetFileTrendMeasurementChooser(FileTrendMeasurementChooser chooser)
{
    Chooser() = std::move(chooser);
}

// MFC searches this map before the one of the base class, so the export entries here decide first:
// export stays enabled whatever the base map would answer.
BEGIN_MESSAGE_MAP(ThermoProbeFileTrendWindow, ThermoProbeTrendMeWindow)
ON_WM_CONTEXTMENU()
ON_COMMAND(ThermoProbeFileTrendWindow::kCmdSelectMeasurements, OnSelectMeasurements)
ON_UPDATE_COMMAND_UI(ThermoProbeFileTrendWindow::kCmdSelectMeasurements, OnUpdateSelectMeasurements)
ON_COMMAND(ThermoProbeFileTrendWindow::kCmdWholePeriod, OnWholePeriod)
ON_UPDATE_COMMAND_UI(ThermoProbeFileTrendWindow::kCmdWholePeriod, OnUpdateAlways)
ON_COMMAND(ThermoProbeTrendMeWindow::kCmdExport, OnExport)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendMeWindow::kCmdExport, OnUpdateAlways)
END_MESSAGE_MAP()

ThermoProbeFileTrendWindow::ThermoProbeFileTrendWindow(const CString& path, ThermoProbeTrend* trend,
                                                       const std::vector<KaloMeasurementValue>& fileFormat,
                                                       const std::vector<ThermoProbeMeasurementId>& ids)
    : m_path(path), m_fileFormat(fileFormat), m_ids(ids), m_drag(this, e_ThermoProbeTrendPeriod1Hour)
{
    Init(trend);
}

ThermoProbeFileTrendWindow::ThermoProbeFileTrendWindow(const CString& path,
                                                       const std::vector<ThermoProbeMeasurementId>& ids)
    : m_path(path), m_ids(ids), m_drag(this, e_ThermoProbeTrendPeriod1Hour)
{
    // An unreadable file leaves this constructor as an exception, so the steps below can use the
    // reader without a check.
    std::unique_ptr<ThermoProbeTrendFileReader> reader = ThermoProbeTrendFileReader::Create(path);
    m_fileFormat = reader->GetFormat();
    CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, m_fileFormat);
    trend->AddRecords(reader->GetRecords(), 0, reader->GetRecords().RecordCount());
    Init(trend);
}

ThermoProbeFileTrendWindow::~ThermoProbeFileTrendWindow()
{
    // m_drag is destroyed before the base class part, so the handler has to be taken out here;
    // otherwise the base would be left with a pointer to a dead object.
    RemoveMouseHandler(&m_drag);
}

void ThermoProbeFileTrendWindow::Init(ThermoProbeTrend* trend)
{
    // The order matters: ShowWholePeriod dereferences m_period and draws m_shown, so both must be
    // set before it runs.
    m_period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod1Hour);
    m_shown = FormatOf(m_ids, m_fileFormat);
    ShowWholePeriod();
    AddMouseHandler(&m_drag);
}

std::vector<KaloMeasurementValue>
ThermoProbeFileTrendWindow::FormatOf(const std::vector<ThermoProbeMeasurementId>& ids,
                                     const std::vector<KaloMeasurementValue>& fileFormat)
{
    std::vector<KaloMeasurementValue> format;
    for (const ThermoProbeMeasurementId& id : ids)
    {
        // Source and measurement must both match; an id that names only one of them correctly is
        // left out.
        const bool inFile = std::any_of(fileFormat.begin(), fileFormat.end(),
                                        [&](const KaloMeasurementValue& v)
                                        { return v.measurement == id.measurement && v.source == id.source; });
        const bool twice = std::any_of(format.begin(), format.end(),
                                       [&](const KaloMeasurementValue& v)
                                       { return v.measurement == id.measurement && v.source == id.source; });
        if (inFile && !twice)
            format.push_back({id.source, id.measurement, 0});
    }
    return format;
}

void ThermoProbeFileTrendWindow::ShowWholePeriod()
{
    ThermoProbeTrend* trend = m_period->GetTrend();
    // First and last record are asked for only when there is one. An empty trend keeps the period
    // it had, but is still applied.
    const bool any = trend && trend->RecordCount() > 0;
    if (any)
    {
        m_period->SetFixedTrendPeriod(trend->FirstRecord(), trend->LastRecord(), true);
        // Record times count in days, hence the factor 86400 to get seconds: a file covering half
        // a day asks for the period that holds 43200 seconds.
        m_drag.SetFullTrendPeriod(GetUpperBoundTrendPeriod((trend->LastRecord() - trend->FirstRecord()) * 86400.0));
    }
    ApplyTrend(*m_period, m_shown);
    // The cursor starts in the middle of the file, but the time of the thermogram in the last
    // created document takes its place, even if it lies outside the file's period. 0 stands for no
    // time, and then no cursor is shown.
    double cursor = any ? (trend->FirstRecord() + trend->LastRecord()) / 2 : 0;
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        if (const CThermo* thermo = document->GetThermo())
            cursor = thermo->UTCDateTime();
    if (cursor != 0)
        ShowCursor(cursor, false);
}

CString ThermoProbeFileTrendWindow::StripTrendExtension(const CString& name)
{
    for (const char* extension : {"irtrend", "irtrend.csv"})
    {
        const int length = static_cast<int>(strlen(extension));
        // The extra 1 removes the character before the extension: "run.irtrend.csv" has 15
        // characters, less 11 and 1 leaves "run". Requiring a longer name keeps the count given to
        // Left from going below zero.
        if (name.GetLength() > length && name.Right(length).CompareNoCase(extension) == 0)
            return name.Left(name.GetLength() - length - 1);
    }
    return name;
}

CString ThermoProbeFileTrendWindow::GetTitle() const
{
    CString name;
    SplitPath2(m_path, nullptr, &name, 1);
    CString title;
    title.Format("%s: %s", StripTrendExtension(name).GetString(), GetMeasurementSummary().GetString());
    return title;
}

bool ThermoProbeFileTrendWindow::CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out)
{
    // Takes copies of the path and the ids, not of the records, so it stays usable after the
    // window is gone.
    out = new Persist(*this);
    return true;
}

void ThermoProbeFileTrendWindow::OnUpdateAlways(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
}

void ThermoProbeFileTrendWindow::OnUpdateSelectMeasurements(CCmdUI* cmdUI)
{
    cmdUI->Enable(Chooser() ? TRUE : FALSE);
}

void ThermoProbeFileTrendWindow::OnWholePeriod()
{
    ShowWholePeriod();
}

void ThermoProbeFileTrendWindow::OnSelectMeasurements()
{
    if (!Chooser())
        return;
    std::vector<ThermoProbeMeasurementId> chosen;
    // Cancelling returns before any member has changed. The current ids are the preselection.
    if (!Chooser()(this, IdsOf(m_fileFormat), m_ids, chosen))
        return;
    std::vector<KaloMeasurementValue> shown = FormatOf(chosen, m_fileFormat);
    // A choice without a measurement of this file is ignored, so the window keeps what it shows.
    // m_ids and m_shown are replaced together, only after this test.
    if (shown.empty())
        return;
    m_ids = chosen;
    m_shown = std::move(shown);
    // m_period is passed on as it is, so a new choice does not return to the whole period.
    ApplyTrend(*m_period, m_shown);
}

void ThermoProbeFileTrendWindow::ShowContextMenu()
{
    CRect rect;
    GetWindowRect(&rect);
    // Screen coordinates, 4 pixels inside the top right corner; right alignment makes the menu
    // open towards the inside of the window.
    ShowMenuAt(CPoint(rect.right - 4, rect.top + 4), TPM_RIGHTALIGN);
}

void ThermoProbeFileTrendWindow::OnContextMenu(CWnd*, CPoint point)
{
    // Windows sends -1, -1 when the menu is asked for by keyboard, where there is no mouse
    // position to use.
    if (point.x == -1 && point.y == -1)
        ShowContextMenu();
    else
        ShowMenuAt(point, 0);
}

void ThermoProbeFileTrendWindow::ShowMenuAt(CPoint point, UINT align)
{
    CMenu resource;
    if (!resource.LoadMenu(kContextMenu))
        return;
    // The popup belongs to resource and dies with it at the end of this method, so the pointer
    // must not be kept.
    CMenu* menu = resource.GetSubMenu(kContextPopup);
    if (!menu)
        return;
    // The menu is loaded afresh at each opening, so it has to be translated each time.
    CTranslatorCSV::Instance().TranslateMenu(menu);
    CDisplayMenuRegister::Instance().TrackPopupMenu(*menu, TPM_RIGHTBUTTON | align, point.x, point.y, this);
}

ThermoProbeFileTrendWindow::Persist::Persist(const ThermoProbeFileTrendWindow& window)
    : m_path(window.GetPath()), m_ids(window.GetMeasurementIds())
{
}

void ThermoProbeFileTrendWindow::Persist::Save(IOStream* stream) const
{
    // Writes one "file_path" record, then one "probe" record per id; Load restores the ids in this
    // order.
    stream->BeginCompositeOut();
    stream->BeginRecordOut("file_path");
    stream->WriteStr(m_path);
    for (const ThermoProbeMeasurementId& id : m_ids)
    {
        stream->BeginRecordOut("probe");
        stream->WriteStr(StoredForm(id));
    }
    stream->EndCompositeOut();
}

void ThermoProbeFileTrendWindow::Persist::Load(IIStream* stream)
{
    CString name;
    while (stream->BeginRecordIn(name))
    {
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        if (name == "file_path" || name == "probe")
        {
            // ReadValue reports the kind, so a value that is not a string can be dropped and
            // loading goes on with the next record.
            stream->ReadValue(kind, data, length);
            if (kind != IStream::e_String)
            {
                // A damaged record: its value is of another kind.
                if (kind == IStream::e_Composite)
                {
                    // The unwanted composite is read through to its end, so that the outer loop
                    // continues with the record after it.
                    CString inner;
                    while (stream->BeginRecordIn(inner))
                        stream->SkipRecord();
                }
                continue;
            }
            const char* chars = static_cast<const char*>(data);
            // The text ends at the first null character or at length, whichever comes first; a
            // negative length counts as 0.
            const CString text(chars, static_cast<int>(strnlen(chars, static_cast<size_t>(std::max(length, 0)))));
            ThermoProbeMeasurementId id;
            // A probe text that cannot be parsed is dropped without failing the load. Of several
            // paths the last one wins.
            if (name == "file_path")
                m_path = text;
            else if (ParseStoredForm(text, id))
                m_ids.push_back(id);
        }
        else
            stream->SkipRecord();
    }
}

ThermoProbeTrendMeWindow* ThermoProbeFileTrendWindow::Persist::CreateTrendWindow(CDocument*, DWORD exStyle, DWORD style,
                                                                                 const RECT& rect, CWnd* parent,
                                                                                 UINT id)
{
    CWaitCursor wait;
    try
    {
        auto* window = new ThermoProbeFileTrendWindow(m_path, m_ids);
        // False when none of the saved ids is in the file any more; then no window is created and
        // the caller gets null.
        if (!window->HasMeasurements() || !window->CreateEx(exStyle, style, rect, parent, id))
        {
            delete window;
            return nullptr;
        }
        return window;
    }
    catch (CException* e)
    {
        // Restoring reports a failure to the system log, without the message box that
        // OpenTrendFileWindow shows. The exception must be deleted by whoever catches it.
        SystemLog::Instance().AddError(GetErrorString(e), UtcNow());
        e->Delete();
        return nullptr;
    }
}

ThermoProbeFileTrendWindow* OpenTrendFileWindow(const CString& path, const RECT& rect, CWnd* parent, UINT id)
{
    try
    {
        std::unique_ptr<ThermoProbeTrendFileReader> reader = ThermoProbeTrendFileReader::Create(path);
        const std::vector<KaloMeasurementValue> fileFormat = reader->GetFormat();
        const std::vector<ThermoProbeMeasurementId> all = IdsOf(fileFormat);
        std::vector<ThermoProbeMeasurementId> chosen = all;
        // Without a chooser, chosen keeps its initial value, all measurements of the file.
        if (Chooser() && !Chooser()(parent, all, {}, chosen))
            return nullptr;
        // Set only after the chooser has returned, so the user does not make the choice under a
        // wait cursor.
        CWaitCursor wait;
        // Tested before the trend is filled, so a choice that would show nothing ends here.
        if (ThermoProbeFileTrendWindow::FormatOf(chosen, fileFormat).empty())
            return nullptr;
        CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, fileFormat);
        trend->AddRecords(reader->GetRecords(), 0, reader->GetRecords().RecordCount());
        reader.reset();
        auto* window = new ThermoProbeFileTrendWindow(path, trend, fileFormat, chosen);
        if (!window->CreateEx(WS_EX_STATICEDGE, WS_CHILD, rect, parent, id))
        {
            delete window;
            return nullptr;
        }
        return window;
    }
    catch (CException* e)
    {
        e->ReportError(MB_ICONERROR);
        e->Delete();
        return nullptr;
    }
}
} // namespace quarnet
