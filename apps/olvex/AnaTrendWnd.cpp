/*
 * Keeps a trend chart of one measurement list current, reading its values in short timer steps. A
 * list passes through SetCurrentList to SetData, which gives the data to m_trend, renews the event
 * sinks and starts the timer if values still wait. Shape events read nothing themselves: they set
 * m_stale and ask for a paint, and OnPaint refreshes the data before drawing. Showing and hiding
 * the window applies the pending list and starts or stops the reading.
 */
#include "olvex/AnaTrendWnd.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "basalt/ControlStyler.h"
#include "basalt/SharedControlStylers.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvTrendShapes.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvTrend.h"
#include "win/Time.h"

#include <unordered_set>

namespace quarnet
{
namespace
{
// The timer of the steps that read the trend's values.
constexpr UINT_PTR kTrendFillTimer = 0x5452;
} // namespace

BEGIN_MESSAGE_MAP(CAnaTrendWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_NCPAINT()
ON_WM_CONTEXTMENU()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_COMMAND(CAnaTrendWnd::kCmdCopy, OnCopy)
ON_COMMAND(CAnaTrendWnd::kCmdTrendObjects, OnTrendObjects)
ON_COMMAND(CAnaTrendWnd::kCmdPrognosis, OnPrognosis)
ON_UPDATE_COMMAND_UI(CAnaTrendWnd::kCmdPrognosis, OnUpdatePrognosis)
ON_UPDATE_COMMAND_UI(CAnaTrendWnd::kCmdCopy, OnUpdateAlways)
ON_UPDATE_COMMAND_UI(CAnaTrendWnd::kCmdTrendObjects, OnUpdateAlways)
END_MESSAGE_MAP()

CAnaTrendWnd::CAnaTrendWnd()
    : m_trend(std::make_unique<COvTrend>(1)), m_impl(std::make_unique<CGraphDiagramWndImpl>(m_trend.get()))
{
    AddTakeOutHandler(m_impl.get());
    m_impl->EnableToolTips(true);
}

CAnaTrendWnd::~CAnaTrendWnd()
{
    // Listen registered this object with these images, so it has to be taken off them before it is
    // gone.
    for (const CMeasurementPtr& m : m_listened)
        m->RemoveSink(this);
    RemoveTakeOutHandler(m_impl.get());
    // m_impl holds a raw pointer to m_trend. It is declared after m_trend and so destroyed first;
    // keep that member order.
    m_impl->Attach(nullptr);
}

BOOL CAnaTrendWnd::Create(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::CreateEx(exStyle, nullptr, "", style | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    m_impl->Attach(this);
    m_visible = (GetStyle() & WS_VISIBLE) != 0;
    return TRUE;
}

void CAnaTrendWnd::ShowMeasurementList(MeasurementList* list)
{
    if (!list)
        return;
    if (!m_visible)
    {
        // The current list stays current meanwhile. OnShowWindow passes the pending list straight
        // to SetCurrentList, so its data is built anew even if it equals the current one.
        m_pending = list;
        return;
    }
    if (list == m_current)
        return;
    SetCurrentList(list);
}

void CAnaTrendWnd::SetCurrentList(MeasurementList* list)
{
    m_current = list;
    m_stale = false;
    SetData(list, list ? std::make_unique<COvTrendShapes>(list, 1) : nullptr);
}

void CAnaTrendWnd::SetData(MeasurementList* list, std::unique_ptr<COvTrendShapes> data)
{
    m_trend->SetTrendData(list, std::move(data));
    // Must follow SetTrendData, because Listen takes the image set from the data m_trend now
    // holds.
    Listen();
    if (IsFilling())
        ScheduleFill();
    else
        StopFill();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CAnaTrendWnd::WatchMeasurement(const CMeasurementPtr& measurement)
{
    if (measurement == m_watched)
        return;
    m_watched = measurement;
    Listen();
}

// Registers only the difference between the old and new image sets. With A and B listened to and B
// and C wanted, C gains the sink, A loses it and B is left alone. The set also keeps an image that
// is both watched and in the trend from being added twice.
void CAnaTrendWnd::Listen()
{
    std::vector<CMeasurementPtr> now;
    if (const COvTrendShapes* data = m_trend->GetTrendData())
        now = data->GetImages();
    if (m_watched)
        now.push_back(m_watched);
    // Sets: a trend over thousands of images listens to all of them.
    std::unordered_set<const CMeasurement*> before, after;
    for (const CMeasurementPtr& m : m_listened)
        before.insert(m.get());
    for (const CMeasurementPtr& m : now)
        if (m && after.insert(m.get()).second && !before.count(m.get()))
            m->AddSink(this);
    for (const CMeasurementPtr& m : m_listened)
        if (!after.count(m.get()))
            m->RemoveSink(this);
    m_listened = std::move(now);
}

int CAnaTrendWnd::OnShapeEvent(CMeasurement*, const MeasurementShapeEvent& event)
{
    // A shape dragged about changes only its values: the trend follows once it is painted.
    constexpr int kTrendBits = COvShape::changeCaption | COvShape::changeValues | COvShape::changeGeometry;
    // Only kindChanged is filtered by its detail bits; an event of another kind makes the data
    // stale whatever its detail.
    if (event.kind == MeasurementShapeEvent::kindChanged && !(event.detail & kTrendBits))
        return TRUE;
    if (m_current)
    {
        // Several events before the next paint cost one refresh, since they only set the same
        // flag.
        m_stale = true;
        if (GetSafeHwnd())
            Invalidate(FALSE);
    }
    return TRUE;
}

void CAnaTrendWnd::RefreshIfStale()
{
    if (!m_stale)
        return;
    // Cleared before the work, so an event arriving during it marks the data stale again.
    m_stale = false;
    COvTrendShapes* data = m_trend->GetTrendData();
    if (!m_current || !data)
        return;
    // Two separate statements on purpose: joined by ||, a changed image set would skip the reading
    // of changed values.
    const bool images = data->Follow(m_current, 1);
    const bool values = data->Refresh();
    if (!images && !values)
        return;
    m_trend->DataChanged();
    if (images)
        Listen();
    if (IsFilling())
        ScheduleFill();
}

bool CAnaTrendWnd::IsFilling() const
{
    const COvTrendShapes* data = m_trend->GetTrendData();
    // ForgetList clears m_current, which ends the filling even if the data still counts waiting
    // values.
    return m_current && data && data->GetWaitingCount() > 0;
}

void CAnaTrendWnd::FillNow()
{
    if (COvTrendShapes* data = m_trend->GetTrendData(); data && IsFilling())
    {
        data->ReadAll();
        ShowRead();
    }
    StopFill();
}

void CAnaTrendWnd::ScheduleFill()
{
    // Only a pane on screen reads: a hidden one goes on when it shows again.
    if (m_fillTimer || !m_visible || !GetSafeHwnd())
        return;
    // A failed SetTimer leaves the flag false, so the next call tries again.
    m_fillTimer = SetTimer(kTrendFillTimer, COvAnalysisView::kStepTimerMs, nullptr) != 0;
}

void CAnaTrendWnd::StopFill()
{
    if (m_fillTimer && GetSafeHwnd())
        KillTimer(kTrendFillTimer);
    m_fillTimer = false;
}

void CAnaTrendWnd::OnTimer(UINT_PTR id)
{
    if (id != kTrendFillTimer)
    {
        CWnd::OnTimer(id);
        return;
    }
    COvTrendShapes* data = m_trend->GetTrendData();
    const ULONGLONG start = GetTickCount64();
    // The clock is tested after a read, so each tick reads at least one image if one waits. With a
    // slice of 50 ms and reads of 30 ms, a tick would read two and end at 60 ms.
    while (data && data->ReadNext() && GetTickCount64() - start < COvAnalysisView::kStepSliceMs)
    {
    }
    ShowRead();
    if (!IsFilling())
        StopFill();
}

void CAnaTrendWnd::ShowRead()
{
    m_trend->DataChanged();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    // What was read for the trend is given back with the last image.
    if (!IsFilling())
        GiveBackFreedImageMemory();
}

void CAnaTrendWnd::OnDestroy()
{
    // Runs before the base handler, while the window handle KillTimer needs is still valid.
    StopFill();
    CWnd::OnDestroy();
}

void CAnaTrendWnd::ForgetList(const MeasurementList* list)
{
    if (!list)
        return;
    if (m_pending == list)
        m_pending = nullptr;
    if (m_current == list)
    {
        m_current = nullptr;
        m_trend->ForgetList();
        StopFill();
    }
}

void CAnaTrendWnd::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    // Set before the branches below, because ScheduleFill refuses to start while m_visible is
    // false.
    m_visible = show != FALSE;
    if (m_visible && m_pending)
    {
        MeasurementList* list = m_pending;
        m_pending = nullptr;
        SetCurrentList(list);
    }
    else if (m_visible && IsFilling())
        ScheduleFill();
    else if (!m_visible)
        StopFill();
}

void CAnaTrendWnd::OnPaint()
{
    // Comes before CPaintDC, whose BeginPaint validates the window: an invalidation raised by the
    // refresh is then met by this same paint.
    RefreshIfStale();
    CPaintDC dc(this);
    m_impl->Paint(&dc);
}

BOOL CAnaTrendWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CAnaTrendWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    m_impl->SetClientRect(CRect(0, 0, cx, cy));
}

void CAnaTrendWnd::OnNcPaint()
{
    Default();
    if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
        styler->DrawControlBorder(this);
}

void CAnaTrendWnd::OnContextMenu(CWnd*, POINT point)
{
    CMenu menu;
    if (!menu.LoadMenu(kAnalysisContextMenus))
        return;
    CMenu* popup = menu.GetSubMenu(kMenuPopup);
    if (!popup)
        return;
    // The popup belongs to the local menu, which therefore has to live until this call returns.
    RunPanePopup(this, *popup, point);
}

void CAnaTrendWnd::OnCopy()
{
    GraphDiagramDrawing drawing(m_trend.get(), -1, -1);
    CDrawingExporter(&drawing, 0xFFFFFF).CopyBoth(GetSafeHwnd());
    // The copy laid the chart out at its own size: the window's layout comes back with a paint.
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CAnaTrendWnd::OnTrendObjects()
{
    if (m_trend->TrendObjectsUI(this) && GetSafeHwnd())
        Invalidate(FALSE);
}

void CAnaTrendWnd::OnPrognosis()
{
    m_trend->SetExtrapolation(!m_trend->GetExtrapolation());
}

void CAnaTrendWnd::OnUpdatePrognosis(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
    cmdUI->SetCheck(m_trend->GetExtrapolation() ? 1 : 0);
}

void CAnaTrendWnd::OnUpdateAlways(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
}
} // namespace quarnet
