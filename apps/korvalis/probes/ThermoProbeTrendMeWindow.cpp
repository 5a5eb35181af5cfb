/*
 * Turns a trend view into a program window whose title abbreviates the shown sources, whose cursor
 * follows and leads other windows, and whose period can be exported. A cursor change here arms a
 * timer; when it fires, the position goes out as a moving message and then a placed one. Receiving
 * windows hold off the document's frames between the two and move their own cursor on the second,
 * sharing m_cursorElsewhere as the gate. A close command only posts a request, which reaches the
 * event sinks later through the queue.
 */
#include "korvalis/probes/ThermoProbeTrendMeWindow.h"

#include "afx/CmdTarget.h"
#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ExportFileDialog.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/HistoryFramePresentDiagramData.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Exception.h"

#include <cctype>

namespace quarnet
{
namespace
{
// Null when the application object is of another class; MoveCursorTo then takes acquisition as not
// live.
CApplicationMode* AppMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? &app->GetApplicationMode() : nullptr;
}

// The object name of a source's internal name: the text after its kind word.
bool ObjectNameOf(const CString& source, CString& object)
{
    CString name = source;
    name.TrimLeft();
    const int blank = name.FindOneOf(" \t");
    // After the trim a blank cannot stand at 0, so this rejects names of a single word, which have
    // no object part.
    if (blank <= 0)
        return false;
    // The kind itself is not used; the conversion only proves that the first word is a kind.
    e_ThermoProbeType kind;
    if (!FromInternalName(name.Left(blank), kind))
        return false;
    object = name.Mid(blank + 1);
    object.Trim();
    return !object.IsEmpty();
}

// The object must not be empty, which ObjectNameOf ensures. A suffix with a digit is kept whole
// apart from its hyphens, otherwise only its first character is used: "Spot left" gives "Sl".
// Digits count only after a blank, so "Spot10" has no suffix, falls back to its first letter and
// gives "SS".
CString LabelOf(const CString& object)
{
    const int blank = object.FindOneOf(" \t");
    CString suffix;
    if (blank >= 0)
    {
        suffix = object.Mid(blank + 1);
        suffix.Trim();
    }
    if (suffix.IsEmpty())
        suffix = object.Left(1);
    bool digit = false;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for accented letters.
    for (int i = 0; i < suffix.GetLength(); ++i)
        digit |= std::isdigit(static_cast<unsigned char>(suffix[i])) != 0;
    if (digit)
    {
        suffix.Remove('-');
        return object.Left(1) + suffix;
    }
    return object.Left(1) + suffix.Left(1);
}
} // namespace

BEGIN_MESSAGE_MAP(ThermoProbeTrendMeWindow, ThermoProbeTrendWindow)
ON_COMMAND(ThermoProbeTrendMeWindow::kCmdClose, OnCloseCommand)
ON_UPDATE_COMMAND_UI(ThermoProbeTrendMeWindow::kCmdClose, OnUpdateCloseCommand)
END_MESSAGE_MAP()

ThermoProbeTrendMeWindow::ThermoProbeTrendMeWindow()
    : ThermoProbeTrendWindow(AppConfig::GetInt("Drawing", "TrendDrawNodeCount", 500), false), AppMessageSubscriber(1),
      m_alive(std::make_shared<ThermoProbeTrendMeWindow*>(this))
{
    // The diagram owns the cursor from here on.
    GetDiagram().AddCursor(new GraphDiagramFlyingCursor());
}

ThermoProbeTrendMeWindow::~ThermoProbeTrendMeWindow()
{
    // Expires the weak pointers of queued close requests before the members and base classes are
    // torn down.
    m_alive.reset();
}

// False means that there is nothing to store; ThermoProbeTrendPersistent leaves out such a window
// when it saves.
bool ThermoProbeTrendMeWindow::CreatePersist(CRefcountPtr<ThermoProbeTrendMeWindowPersist>&)
{
    return false;
}

CString ThermoProbeTrendMeWindow::SummaryOf(const std::vector<KaloMeasurementValue>& format)
{
    CString summary;
    for (const KaloMeasurementValue& entry : format)
    {
        CString object;
        if (ObjectNameOf(entry.source, object))
            summary += LabelOf(object);
    }
    return summary;
}

CString ThermoProbeTrendMeWindow::GetMeasurementSummary() const
{
    return SummaryOf(GetFormat());
}

CString ThermoProbeTrendMeWindow::GetTitle() const
{
    return CTranslatorCSV::Instance().Translate("QV001202", "Trend") + " " + GetMeasurementSummary();
}

void ThermoProbeTrendMeWindow::ApplyTrend(ThermoProbeTrendPeriod& period,
                                          const std::vector<KaloMeasurementValue>& format)
{
    const ProbedByThermoDocNameConverter converter;
    SetTrend(period, format, converter);
    AddGraph(CRefcountPtr<IThermoProbeTrendGraphDiagramData>(new HistoryFramePresentDiagramData()));
    // Comes last because observers answer by asking for the title, which is built from the format
    // of the trend.
    FireTitleChanged();
}

void ThermoProbeTrendMeWindow::MoveCursorTo(double time)
{
    if (CApplicationMode* mode = AppMode(); mode && mode->GetMode() == CApplicationMode::Realtime && mode->IsLive())
        return;
    if (Trend() && !Trend()->IsSliding())
        ShowCursor(time, true);
}

void ThermoProbeTrendMeWindow::OnCursorChanged()
{
    // Setting a timer with an id already in use restarts it, so a dragged cursor is announced only
    // once it has rested for 200 ms. Without a Windows window there is nothing to own the timer.
    if (m_hWnd)
        SetTimer(kCursorTimer, kCursorDelayMs);
}

void ThermoProbeTrendMeWindow::OnTimer(UINT_PTR id)
{
    if (id != kCursorTimer)
    {
        ThermoProbeTrendWindow::OnTimer(id);
        return;
    }
    // Windows timers repeat until killed; this makes it fire once for each pause of the cursor.
    KillTimer(kCursorTimer);
    double time = 0;
    if (!GetDiagram().GetCursorPosition(&time))
        return;
    // The order matters: moving raises the gate in the other windows, placed moves their cursor
    // and lowers it again. The payload points to a local variable and is valid only during this
    // handler.
    SendAppMessage(AppMsg::TrendCursorMoving, 0, &time, this, 1);
    SendAppMessage(AppMsg::TrendCursorPlaced, 0, &time, this, 1);
}

void ThermoProbeTrendMeWindow::OnAppMessage(const AppMessage& message)
{
    // The window also recognises its own broadcasts by their source, so that it neither blocks
    // itself nor moves its cursor again.
    const bool own = message.source == this;
    switch (message.code)
    {
    case AppMsg::TrendCursorMoving:
        if (!own)
            m_cursorElsewhere = 1;
        break;
    case AppMsg::TrendCursorPlaced:
        if (!own && message.data)
        {
            MoveCursorTo(*static_cast<const double*>(message.data));
            // Lowered after the move, so a frame presented while the cursor is being moved is
            // still ignored.
            m_cursorElsewhere = 0;
        }
        break;
    case AppMsg::FramePresented:
        // Frames drive the cursor only while no other window is moving it, and only if the sender
        // is a document that has a frame.
        if (!m_cursorElsewhere)
            if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
                if (const CThermo* thermo = document->GetThermo())
                    MoveCursorTo(thermo->UTCDateTime());
        break;
    default:
        break;
    }
}

void ThermoProbeTrendMeWindow::OnUpdateCloseCommand(CCmdUI* cmdUI)
{
    cmdUI->Enable(IsClosable());
}

void ThermoProbeTrendMeWindow::OnCloseCommand()
{
    if (!IsClosable())
        return;
    // Never destroyed inside its own command: the observers close it from the queue. The request
    // holds the window only weakly, so one that runs after the window went does nothing.
    const std::weak_ptr<ThermoProbeTrendMeWindow*> alive = m_alive;
    CRunLaterQueue::Post(
        [alive]
        {
            if (const std::shared_ptr<ThermoProbeTrendMeWindow*> window = alive.lock())
                (*window)->m_sinks.Fire(&ThermoProbeTrendMeWindowEventSink::OnCloseRequested, *window);
        });
}

void ThermoProbeTrendMeWindow::OnExport()
{
    if (Trend())
        ExportTrendPeriod(*Trend(), this);
}

void ThermoProbeTrendMeWindow::FireTitleChanged()
{
    m_sinks.Fire(&ThermoProbeTrendMeWindowEventSink::OnTitleChanged, this);
}

void ThermoProbeTrendMeWindow::FireClosableChanged()
{
    m_sinks.Fire(&ThermoProbeTrendMeWindowEventSink::OnClosableChanged, this);
}

// MFC exceptions end here as a message to the user, so callers learn nothing of a failed or
// cancelled export.
void ExportTrendPeriod(const ThermoProbeTrendPeriod& period, CWnd* parent)
{
    try
    {
        const ExportFileFilter filter = CreateExportFileFilter(ExportKind::Text | ExportKind::Csv);
        int index = filter.index;
        CString path;
        if (!ExportFileDialog(parent, filter.filter, index, "", path))
            return;
        // Remembered before the export runs, so the choice of format survives a failed write but
        // not a cancelled dialog.
        filter.Remember(index);
        // The dialog's index counts from 1 and the list from 0: index 2 takes kinds[1]. An index
        // outside the list falls back to text.
        const int kind =
            index >= 1 && index <= static_cast<int>(filter.kinds.size()) ? filter.kinds[index - 1] : ExportKind::Text;
        const ProbedByThermoDocNameConverter converter;
        ExportAsText(period, nullptr,
                     kind == ExportKind::Csv ? e_ThermoProbeTrendExportCsv : e_ThermoProbeTrendExportText, path,
                     converter);
    }
    catch (CException* e)
    {
        e->ReportError(MB_ICONERROR);
        // MFC exceptions are thrown as pointers, and whoever catches one for good has to delete
        // it.
        e->Delete();
    }
}
} // namespace quarnet
