/*
 * Shows the diagram of one measurement in a pane window and keeps it in step with that
 * measurement. SetMeasurement registers the window as a sink and fills the COvDiagram; the event
 * handlers then update that model and invalidate the window, and OnPaint draws from the model.
 * Events can arrive while there is no window handle, so the model is updated regardless and only
 * the repainting depends on the handle. Menu commands act on the diagram's focused object, between
 * a "before" and an "after" call that let CAnaShapeCommandUndo report the change to the
 * measurement.
 */
#include "olvex/AnaDiagramWnd.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/ControlStyler.h"
#include "basalt/MemDC.h"
#include "basalt/SharedControlStylers.h"
#include "olvex/AnaControlCaption.h"
#include "ovlogic/OvDiagram.h"
#include "ovlogic_desk/DiagramDrawing.h"

namespace quarnet
{
namespace
{
constexpr UINT kDiagramPane = 4;
} // namespace

void CAnaShapeCommandUndo::OnShapeCommand(CMeasurement* measurement, const COvShapePtr& shape, bool before)
{
    if (!measurement || !shape)
        return;
    if (before)
    {
        // The command changes the shape in place, so the old state has to be a copy; keeping the
        // pointer would make old and new the same object.
        m_before = shape->Clone();
        return;
    }
    // Old and new state are reported only as a pair for one shape: an "after" without a "before",
    // or for a shape with another id, reports nothing. The kind of change is not known here, so
    // all three change flags are passed.
    if (m_before && m_before->GetId() == shape->GetId())
        measurement->ShapeChanged(m_before, shape,
                                  COvShape::changeGeometry | COvShape::changeCaption | COvShape::changeValues);
    m_before.reset();
}

BEGIN_MESSAGE_MAP(CAnaDiagramWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_NCPAINT()
ON_WM_DESTROY()
ON_COMMAND(CAnaDiagramWnd::kCmdCopy, OnCopy)
ON_UPDATE_COMMAND_UI(CAnaDiagramWnd::kCmdCopy, OnUpdateCopy)
ON_COMMAND_RANGE(CAnaDiagramWnd::kFirstShapeCommand, CAnaDiagramWnd::kLastShapeCommand, OnShapeCommand)
ON_UPDATE_COMMAND_UI_RANGE(CAnaDiagramWnd::kFirstShapeCommand, CAnaDiagramWnd::kLastShapeCommand, OnUpdateShapeCommand)
END_MESSAGE_MAP()

CAnaDiagramWnd::CAnaDiagramWnd() : m_diagram(std::make_unique<COvDiagram>()) {}

// Covers an object whose window was never created or is already gone. After OnDestroy the
// measurement is null, so the second Leave removes no sink.
CAnaDiagramWnd::~CAnaDiagramWnd()
{
    Leave();
}

BOOL CAnaDiagramWnd::Create(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(exStyle, nullptr, "", style | WS_CLIPCHILDREN, rect, parent, id);
}

// The diagram is given a plain pointer to the measurement, so it must be set to null whenever this
// window lets go of its reference.
void CAnaDiagramWnd::Leave()
{
    if (m_measurement)
        m_measurement->RemoveSink(this);
    m_measurement.reset();
    m_diagram->SetMeasurement(nullptr);
    m_diagram->Clear();
}

void CAnaDiagramWnd::SetMeasurement(const CMeasurementPtr& measurement)
{
    // Setting the same measurement again does not register the sink twice, but the shapes are
    // still read anew and the window repainted.
    if (measurement != m_measurement)
    {
        if (m_measurement)
            m_measurement->RemoveSink(this);
        m_measurement = measurement;
        if (m_measurement)
            m_measurement->AddSink(this);
    }
    m_diagram->SetMeasurement(m_measurement.get());
    if (m_measurement)
        m_diagram->SetShapeCollection(&m_measurement->ShapeCollection());
    else
        m_diagram->Clear();
    RenewCaption();
    if (GetSafeHwnd())
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CAnaDiagramWnd::RenewCaption()
{
    const CString name = m_diagram->GetDiagramName();
    // A diagram without a name leaves the pane's present title standing.
    if (!name.IsEmpty() && m_caption)
        m_caption->SetCaption(kDiagramPane, name);
}

int CAnaDiagramWnd::OnMeasurementEvent(CMeasurement*, int)
{
    return TRUE;
}

int CAnaDiagramWnd::OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event)
{
    if (!source || source != m_measurement.get())
        return TRUE;
    switch (event.kind)
    {
    case MeasurementShapeEvent::kindChanged:
        // OnObjectChanged stands before the flag test so that the diagram hears of every detail,
        // even one that calls for no repaint.
        if (!event.shapes.empty() && m_diagram->OnObjectChanged(event.shapes[0], event.detail) &&
            (event.detail & (COvShape::changeCaption | COvShape::changeGeometry | COvShape::changeValues)))
        {
            RenewCaption();
            if (GetSafeHwnd())
                Invalidate(FALSE);
        }
        break;
    case MeasurementShapeEvent::kindAdded:
    case MeasurementShapeEvent::kindReplaced:
    {
        // A shape that may be a diagram object: the diagram takes the measurement's objects anew.
        for (const COvShapePtr& shape : event.shapes)
        {
            if (!shape || shape->IsExcluded() || !COvDiagram::IsDiagramObjects({shape}))
                continue;
            m_diagram->SetShapeCollection(&source->ShapeCollection());
            if (GetSafeHwnd())
                Invalidate(FALSE);
            RenewCaption();
            // The whole collection has just been handed over, so one match is enough: if the
            // second and third of three added shapes qualify, the diagram is filled once.
            break;
        }
        // A replaced shape that was switched off leaves the diagram.
        if (event.kind == MeasurementShapeEvent::kindReplaced)
            for (const COvShapePtr& shape : event.shapes)
                if (shape && m_diagram->OnObjectChanged(shape, 0) && GetSafeHwnd())
                    Invalidate(FALSE);
        break;
    }
    case MeasurementShapeEvent::kindRemoved:
    {
        bool removed = false;
        // The |= evaluates its right side every time, so each shape is removed; a short-circuiting
        // || would stop calling RemoveObject after the first success.
        for (const COvShapePtr& shape : event.shapes)
            if (shape)
                removed |= m_diagram->RemoveObject(*shape);
        if (removed && GetSafeHwnd())
            Invalidate(FALSE);
        break;
    }
    case MeasurementShapeEvent::kindReset:
        // A diagram that already has objects keeps them through a reset; only an empty one is
        // filled.
        if (m_diagram->IsEmpty())
        {
            m_diagram->SetShapeCollection(&source->ShapeCollection());
            RenewCaption();
        }
        if (GetSafeHwnd())
            UpdateWindow();
        break;
    default:
        break;
    }
    return TRUE;
}

int CAnaDiagramWnd::OnPaletteEvent(CMeasurement*, int kind)
{
    if (kind >= 1 && kind <= 3)
    {
        // Kind 1 sets the first argument, kind 2 the second and kind 3 both; other kinds never get
        // here.
        m_diagram->OnPaletteChanged(kind == 1 || kind == 3, kind == 2 || kind == 3);
        if (GetSafeHwnd())
        {
            Invalidate(FALSE);
            UpdateWindow();
        }
    }
    return TRUE;
}

// Keeps the size and moves the corner to the origin: (10, 20, 110, 70) becomes (0, 0, 100, 50).
CRect CAnaDiagramWnd::ClientToView(const CRect& rect)
{
    CRect moved(rect);
    moved.OffsetRect(-rect.left, -rect.top);
    return moved;
}

void CAnaDiagramWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect clip;
    dc.GetClipBox(&clip);
    if (client.Width() < kMinPaintWidth || client.Height() < kMinPaintHeight)
    {
        dc.FillSolidRect(&clip, ::GetSysColor(COLOR_BTNFACE));
        return;
    }
    // Declared after dc and so destroyed before it, while the paint context still exists. If Init
    // fails, the diagram is drawn straight to the window.
    CMemDC memory;
    if (memory.Init(&dc, clip))
        m_diagram->Paint(&memory, clip);
    else
        m_diagram->Paint(&dc, clip);
}

BOOL CAnaDiagramWnd::OnEraseBkgnd(CDC*)
{
    // Painting covers the whole client area.
    return TRUE;
}

void CAnaDiagramWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    m_diagram->SetClientRect(CRect(0, 0, cx, cy));
}

void CAnaDiagramWnd::OnLButtonDown(UINT flags, CPoint point)
{
    SetActiveWindow();
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
}

// Copy keeps position 0. If the focused object inserts three commands they take positions 1 to 3
// and the separator position 4. The popup belongs to menu, so it has to be run before menu goes
// out of scope.
void CAnaDiagramWnd::OnContextMenu(CWnd*, POINT point)
{
    CMenu menu;
    if (!menu.LoadMenu(kAnalysisContextMenus))
        return;
    CMenu* popup = menu.GetSubMenu(kMenuPopup);
    if (!popup)
        return;
    // The focused object's own commands after "Copy", with a separator below them.
    if (const COvShapePtr focused = m_diagram->GetFocusedObject())
        if (const int inserted = focused->InsertCommands(popup, 1, kFirstShapeCommand); inserted > 0)
            popup->InsertMenu(1 + static_cast<UINT>(inserted), MF_BYPOSITION | MF_SEPARATOR);
    RunPanePopup(this, *popup, point);
}

void CAnaDiagramWnd::OnCopy()
{
    if (!m_measurement)
        return;
    const COvShapePtr focused = m_diagram->GetFocusedObject();
    // With nothing focused, a default-constructed id is passed instead.
    CDiagramDrawing drawing(m_measurement.get(), focused ? focused->GetId() : COvShapeId(), 0);
    CopyDrawing(&drawing);
}

void CAnaDiagramWnd::OnUpdateCopy(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_measurement != nullptr);
}

void CAnaDiagramWnd::OnShapeCommand(UINT id)
{
    const COvShapePtr focused = m_diagram->GetFocusedObject();
    // Without a listener the command does not run at all, so no change goes by without its before
    // and after calls.
    if (!m_notify || !focused || !m_measurement)
        return;
    // Holds the measurement for the whole command: should m_measurement be replaced or reset
    // meanwhile, the "after" call still gets the same object as the "before" call.
    CMeasurementPtr measurement = m_measurement;
    m_notify->OnShapeCommand(measurement.get(), focused, true);
    COvShapeViewInfoImpl info;
    // Objects count their commands from 0, so kFirstShapeCommand + 2 arrives as 2.
    // OnUpdateShapeCommand subtracts the same base, and OnContextMenu hands it to InsertCommands.
    focused->ExecuteCommand(static_cast<int>(id - kFirstShapeCommand), info, this);
    m_notify->OnShapeCommand(measurement.get(), focused, false);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CAnaDiagramWnd::OnUpdateShapeCommand(CCmdUI* cmdUI)
{
    const COvShapePtr focused = m_diagram->GetFocusedObject();
    if (!focused)
    {
        cmdUI->Enable(FALSE);
        return;
    }
    focused->UpdateCommand(static_cast<int>(cmdUI->m_nID - kFirstShapeCommand), cmdUI);
}

void CAnaDiagramWnd::OnNcPaint()
{
    // The standard frame comes first; drawn after the styler, it would cover the styled border.
    Default();
    if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
        styler->DrawControlBorder(this);
}

void CAnaDiagramWnd::OnDestroy()
{
    // The measurement can outlive the window, so the sink is removed here and not left until the
    // object is deleted.
    Leave();
    CWnd::OnDestroy();
}
} // namespace quarnet
