/*
 * Runs the editor window from creation to its own deletion. Open creates it, and OnCreate builds
 * the border, view, tool bar and scale; the border and scale then claim their space when the
 * frame's layout sends WM_SIZEPARENT. Commands mostly pass to the analysis view or its UI helper,
 * with undo and redo offered to the main window first. Losing activation or Esc sets the cancel
 * flag and posts the close message, which tells the listener and starts a short timer; the timer
 * posts WM_CLOSE, and PostNcDestroy deletes the object.
 */
#include "olvex/InplaceEditorWnd.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "olvex/AnaToolManager.h"
#include "olvex/AnalysisMenus.h"
#include "olvex/AnalyzerResources.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "ovlogic_desk/OvToolManager.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp_addons/Translator.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr UINT kInplacePaneId = 0xE900; // AFX_IDW_PANE_FIRST
constexpr UINT kInplaceBorderId = 0xE801;
constexpr UINT kInplaceScaleId = 0xE802;
// The editor's own colour for its band.
constexpr COLORREF kInplaceBandColor = RGB(0x33, 0x66, 0x99);
constexpr UINT kInplaceSelectionTool = 32833, kInplaceConnectionTool = 32834;
constexpr UINT kInplaceSpotsGroup = 32862, kInplaceLinesGroup = 32860, kInplaceAreasGroup = 32861,
               kInplaceNotesGroup = 33054;
// The image-detail bits the view gets in the editor.
constexpr DWORD kInplaceDetailsMask = 0xFFFF, kInplaceDetails = 1664;

// Returns a reference so that callers can assign the pointer as well as read it. Open sets it;
// OnDestroy and the destructor clear it, each only if it still names their own window.
CInplaceEditorWnd*& OpenInplaceEditorSlot()
{
    static CInplaceEditorWnd* open = nullptr;
    return open;
}

CXTPControl* AddInplaceButton(CXTPControls* controls, UINT id)
{
    return controls->Add(xtpControlButton, static_cast<int>(id));
}
} // namespace

CInplaceEditorWnd* GetOpenInplaceEditor()
{
    return OpenInplaceEditorSlot();
}

// ---------------------------------------------------------------------------------------------
// The border and the scale take their bands in the frame's layout.

BEGIN_MESSAGE_MAP(CInplaceBorderWnd, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

BOOL CInplaceBorderWnd::Create(CWnd* parent)
{
    // Created empty and without WS_VISIBLE: the window only takes part in the layout, and the
    // frame's OnPaint draws the coloured band.
    return CreateEx(0, "AfxWnd", "", WS_CHILD, CRect(0, 0, 0, 0), parent, kInplaceBorderId);
}

LRESULT CInplaceBorderWnd::OnSizeParent(WPARAM, LPARAM lParam)
{
    // A negative inflation takes 4 pixels off each side, so a free area of 300 by 200 becomes 292
    // by 192 for the windows laid out after it.
    if (auto* params = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam))
        ::InflateRect(&params->rect, -kBorderWidth, -kBorderWidth);
    return 0;
}

BEGIN_MESSAGE_MAP(CInplaceTempScaleDialog, COvDialogTemperatureScale)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

LRESULT CInplaceTempScaleDialog::OnSizeParent(WPARAM, LPARAM lParam)
{
    auto* params = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    if (!params || !m_hWnd)
        return 0;
    RECT& free = params->rect;
    // The band never exceeds the free width. With 400 pixels free from x = 4 and a band of 98, the
    // scale goes to x = 306 and the free area then ends there; with only 50 free, the scale takes
    // all 50.
    const int band = std::min<int>(m_band, std::max<LONG>(0, free.right - free.left));
    MoveWindow(free.right - band, free.top, band, std::max<LONG>(0, free.bottom - free.top));
    free.right -= band;
    return 0;
}

// ---------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInplaceEditorWnd, CXTPFrameWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CInplaceEditorWnd::kCloseMessage, OnCloseMessage)
ON_COMMAND(CInplaceEditorWnd::kCmdEscape, OnEscape)
ON_COMMAND(CInplaceEditorWnd::kCmdZoomIn, OnZoomIn)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdZoomIn, OnUpdateZoomIn)
ON_COMMAND(CInplaceEditorWnd::kCmdZoomOut, OnZoomOut)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdZoomOut, OnUpdateZoomOut)
ON_COMMAND(CInplaceEditorWnd::kCmdStandardZoom, OnStandardZoom)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdStandardZoom, OnUpdateStandardZoom)
ON_COMMAND(CInplaceEditorWnd::kCmdAutoZoom, OnAutoZoom)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdAutoZoom, OnUpdateAutoZoom)
ON_COMMAND_RANGE(32833, 32834, OnTool)
ON_UPDATE_COMMAND_UI_RANGE(32833, 32834, OnUpdateTool)
ON_COMMAND_RANGE(32890, 32890, OnSubTool)
ON_COMMAND_RANGE(32850, 32853, OnSubTool)
ON_COMMAND_RANGE(33078, 33080, OnSubTool)
ON_COMMAND_RANGE(33053, 33053, OnSubTool)
ON_COMMAND_RANGE(33055, 33055, OnSubTool)
ON_UPDATE_COMMAND_UI_RANGE(32890, 32890, OnUpdateTool)
ON_UPDATE_COMMAND_UI_RANGE(32850, 32853, OnUpdateTool)
ON_UPDATE_COMMAND_UI_RANGE(33078, 33080, OnUpdateTool)
ON_UPDATE_COMMAND_UI_RANGE(33053, 33053, OnUpdateTool)
ON_UPDATE_COMMAND_UI_RANGE(33055, 33055, OnUpdateTool)
ON_COMMAND_RANGE(32860, 32862, OnToolGroup)
ON_COMMAND_RANGE(33054, 33054, OnToolGroup)
ON_UPDATE_COMMAND_UI_RANGE(32860, 32862, OnUpdateToolGroup)
ON_UPDATE_COMMAND_UI_RANGE(33054, 33054, OnUpdateToolGroup)
ON_COMMAND(CInplaceEditorWnd::kCmdSelectAll, OnSelectAll)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdSelectAll, OnUpdateSelectAll)
ON_COMMAND(CInplaceEditorWnd::kCmdDeleteSelected, OnDeleteSelected)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdDeleteSelected, OnUpdateDeleteSelected)
ON_COMMAND(CInplaceEditorWnd::kCmdParameters, OnParameters)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdParameters, OnUpdateParameters)
ON_COMMAND(CInplaceEditorWnd::kCmdVisualLayer, OnVisualLayer)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdVisualLayer, OnUpdateVisualLayer)
ON_COMMAND(CInplaceEditorWnd::kCmdHottestSpot, OnHottestSpot)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdHottestSpot, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(CInplaceEditorWnd::kCmdHotSpots, OnHotSpots)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdHotSpots, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(CInplaceEditorWnd::kCmdDewPoint, OnDewPoint)
ON_UPDATE_COMMAND_UI(CInplaceEditorWnd::kCmdDewPoint, OnUpdateWhenFocusedMeasurement)
END_MESSAGE_MAP()

CInplaceEditorWnd::CInplaceEditorWnd()
    : m_view(std::make_unique<COvAnalysisView>()), m_tools(std::make_unique<CAnaToolManager>(nullptr, 1))
{
    // The tool manager is made without a view and must get it here, before the UI helper is built
    // on references to both.
    m_tools->AttachView(m_view.get());
    m_ui = std::make_unique<COvAnalysisViewUI>(*m_view, *m_tools);
}

CInplaceEditorWnd::~CInplaceEditorWnd()
{
    if (OpenInplaceEditorSlot() == this)
        OpenInplaceEditorSlot() = nullptr;
    // Detached while both objects still exist: members go in reverse order of declaration, so the
    // view is destroyed after the tool manager.
    m_tools->AttachView(nullptr);
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
}

// For a picture from (100, 100) to (200, 180) the steps give (93, 76) to (211, 184), 118 by 108
// pixels. With a minimum of 360 by 195 this becomes (93, 76) to (453, 271): the top left corner
// stays put, so the window keeps its place over the picture.
CRect CInplaceEditorWnd::ComputeWindowRect(const CRect& picture, CSize minimumPixels)
{
    CRect rect = picture;
    rect.top -= 20;
    rect.InflateRect(CInplaceBorderWnd::kBorderWidth, CInplaceBorderWnd::kBorderWidth);
    rect.left -= 3;
    rect.right += 7;
    if (rect.Width() < minimumPixels.cx)
        rect.right = rect.left + minimumPixels.cx;
    if (rect.Height() < minimumPixels.cy)
        rect.bottom = rect.top + minimumPixels.cy;
    return rect;
}

CSize CInplaceEditorWnd::DialogUnitsToPixels(CSize units)
{
    // Measured once, on the first call, and kept for the life of the process; 6 by 13 stands in
    // for whatever cannot be measured.
    static const CSize base = []
    {
        CSize measured(6, 13);
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return measured;
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        static const char kSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE extent{};
        TEXTMETRIC metrics{};
        // Average width of the 52 letters, rounded to the nearest pixel: an extent of 312 gives 12
        // per pair and so 6, an extent of 338 gives 13 and so 7.
        if (GetTextExtentPoint32(dc, kSample, 52, &extent) && extent.cx > 0)
            measured.cx = std::max(1, static_cast<int>((extent.cx / 26 + 1) / 2));
        if (GetTextMetrics(dc, &metrics) && metrics.tmHeight > 0)
            measured.cy = metrics.tmHeight;
        // The old font goes back in before the context is deleted, so that the stock font is not
        // left selected in it.
        SelectObject(dc, old);
        DeleteDC(dc);
        return measured;
    }();
    // A horizontal unit is a quarter of the average width, a vertical one an eighth of the height.
    // With a base of 6 by 13, the minimum of 240 by 120 units is 360 by 195 pixels.
    return CSize(MulDiv(units.cx, base.cx, 4), MulDiv(units.cy, base.cy, 8));
}

// The object must come from new, since it deletes itself, and the caller must not touch it after
// FALSE. The measurement is kept as a bare pointer for the undo history, so it has to outlive the
// window.
BOOL CInplaceEditorWnd::Open(CWnd* parent, const CRect& picture, MeasurementList* list, CMeasurement* measurement,
                             const CRect& visiblePart)
{
    RegisterAnalyzerResources();
    const CRect rect = ComputeWindowRect(picture, DialogUnitsToPixels(CSize(kMinWidthDlu, kMinHeightDlu)));
    m_measurement = measurement;
    // A creation that fails may destroy the window record on the way: this object goes only here.
    m_opening = TRUE;
    const BOOL created = CreateEx(0, "AfxFrameOrView", "", WS_POPUP | WS_CLIPCHILDREN, rect, parent, 0);
    m_opening = FALSE;
    if (!created || !m_hWnd)
    {
        m_listener = nullptr;
        if (m_hWnd)
            DestroyWindow();
        delete this;
        return FALSE;
    }
    // The scale band shows and edits the palette of the image the editor shows (bound first, so
    // it hears which that is).
    m_scale.SetPalScaleFrontEnd(list ? list->GetPalScaleFrontEnd() : nullptr);
    if (m_view->GetSafeHwnd())
    {
        m_order = list ? std::make_shared<MeasurementOrder>(list, 1) : nullptr;
        m_view->SetMeasurements(m_order, 0);
        m_view->SetFocusedImage(measurement);
        if (measurement && !visiblePart.IsRectEmpty())
            m_view->EnsureVisible(visiblePart.TopLeft());
        m_view->Invalidate();
    }
    // Entered only once creation has succeeded, so other code never finds a half-built editor
    // here.
    OpenInplaceEditorSlot() = this;
    // The view was created with an empty rectangle; this layout gives it and the scale their
    // places before the window is shown.
    RecalcLayout();
    ShowWindow(SW_SHOW);
    SetFocus();
    return TRUE;
}

BOOL CInplaceEditorWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CXTPFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Changed after the base call, so that the base class cannot undo it. Clipping the children
    // keeps the band's painting off them.
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

// Returning -1 makes the creation fail, and Open then returns FALSE. The border is the one part
// the editor can do without.
int CInplaceEditorWnd::OnCreate(LPCREATESTRUCT create)
{
    if (CXTPFrameWnd::OnCreate(create) == -1)
        return -1;
    m_accelerators = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kAccelerators));
    // The border deletes itself with its window, so the destructor leaves m_border alone.
    m_border = new CInplaceBorderWnd;
    if (!m_border->Create(this))
    {
        delete m_border;
        m_border = nullptr;
    }
    // The first pane's id makes the frame's layout give the view all the space that the bars,
    // border and scale leave.
    if (!m_view->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kInplacePaneId))
        return -1;
    m_view->SetMultiView(FALSE);
    m_view->SetAutoZoom(TRUE, 1);
    m_view->SetImageDetails(kInplaceDetailsMask, kInplaceDetails);
    if (!InitCommandBars())
        return -1;
    CXTPCommandBars* bars = GetCommandBars();
    bars->EnableDocking();
    const CSize iconSize = CScreenDPIInfo::Instance().ToolbarIconSize(CSize(16, 16), true);
    bars->GetCommandBarsOptions()->szIcons = iconSize;
    CXTPToolBar* tools = bars->Add(TranslateText("QV000139", "Tools"), xtpBarTop);
    if (!tools || !FillToolsBar(tools))
        return -1;
    tools->SetBarID(kToolsBar);
    tools->SetIconSize(iconSize);
    tools->SetFlags(64);
    // The width must be set before the first layout, as it starts at 0. With a base width of 6, 65
    // units are 97.5 pixels, which MulDiv rounds to 98.
    m_scale.SetBandWidth(DialogUnitsToPixels(CSize(kScaleBandDlu, 0)).cx);
    if (!m_scale.Create(this, kInplaceScaleId))
        return -1;
    return 0;
}

BOOL CInplaceEditorWnd::FillToolsBar(CXTPToolBar* bar)
{
    CXTPControls* c = bar->GetControls();
    AddInplaceButton(c, kCmdZoomIn);
    AddInplaceButton(c, kCmdZoomOut);
    AddInplaceButton(c, kInplaceSelectionTool);
    AddInplaceButton(c, kInplaceConnectionTool);
    if (!m_tools->AddGroupButtons(c, {kInplaceSpotsGroup, kInplaceLinesGroup, kInplaceAreasGroup, kInplaceNotesGroup}))
        return FALSE;
    AddInplaceButton(c, kCmdDeleteSelected);
    // Comes after all buttons are added, so that the group buttons are translated too.
    CTranslator::instance().TranslateControls(c);
    return TRUE;
}

void CInplaceEditorWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect inner = client;
    // Top and bottom strips span the full width and the side strips only fill the height between
    // them, so nothing is painted twice. A client area of 300 by 200 gets two strips of 300 by 4
    // and two of 4 by 192.
    inner.DeflateRect(CInplaceBorderWnd::kBorderWidth, CInplaceBorderWnd::kBorderWidth);
    // The band: the client area less its inner part.
    dc.FillSolidRect(client.left, client.top, client.Width(), inner.top - client.top, kInplaceBandColor);
    dc.FillSolidRect(client.left, inner.bottom, client.Width(), client.bottom - inner.bottom, kInplaceBandColor);
    dc.FillSolidRect(client.left, inner.top, inner.left - client.left, inner.Height(), kInplaceBandColor);
    dc.FillSolidRect(inner.right, inner.top, client.right - inner.right, inner.Height(), kInplaceBandColor);
}

void CInplaceEditorWnd::OnSetFocus(CWnd* old)
{
    CXTPFrameWnd::OnSetFocus(old);
    // Passes the focus on so that keys reach the view. The handle is checked because focus can
    // arrive while the view has no window.
    if (m_view->GetSafeHwnd())
        m_view->SetFocus();
}

void CInplaceEditorWnd::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CXTPFrameWnd::OnActivate(state, other, minimized);
    if (state != WA_INACTIVE)
        return;
    // Another window of the editor (its bars' popups, its scale's dialogs) keeps the edit going.
    const bool inside = other && (other == this || IsChild(other) || other->GetParentFrame() == this);
    if (inside)
        return;
    // Losing activation to an outside window applies the edit. The close is posted, not done here,
    // so that the activation change can finish first.
    m_cancel = FALSE;
    PostMessage(kCloseMessage);
}

void CInplaceEditorWnd::OnEscape()
{
    m_cancel = TRUE;
    PostMessage(kCloseMessage);
}

void CInplaceEditorWnd::TellListener()
{
    // The pointer is cleared before the call, so a second close message, or one caused by the
    // listener itself, finds null and reports nothing.
    IInplaceEditorListener* listener = m_listener;
    m_listener = nullptr;
    if (listener)
        listener->OnInplaceEditorClosed(this, m_cancel);
}

LRESULT CInplaceEditorWnd::OnCloseMessage(WPARAM, LPARAM)
{
    TellListener();
    // The window stays for another 100 ms after the listener has been told. A repeated close
    // message only restarts this timer, as the id is the same.
    SetTimer(kCloseTimer, kCloseDelay);
    return 0;
}

void CInplaceEditorWnd::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer)
    {
        CXTPFrameWnd::OnTimer(id);
        return;
    }
    // Window timers repeat until killed, and one WM_CLOSE is enough.
    KillTimer(kCloseTimer);
    PostMessage(WM_CLOSE);
}

void CInplaceEditorWnd::OnDestroy()
{
    if (OpenInplaceEditorSlot() == this)
        OpenInplaceEditorSlot() = nullptr;
    CXTPFrameWnd::OnDestroy();
}

void CInplaceEditorWnd::PostNcDestroy()
{
    // While Open is still inside CreateEx it has to read members afterwards, so the deletion is
    // left to it.
    if (m_opening)
        return;
    // A window closed any other way counts as cancelled.
    if (m_listener)
    {
        // Set again because losing activation while the window is being destroyed may have cleared
        // it.
        m_cancel = TRUE;
        TellListener();
    }
    delete this;
}

void CInplaceEditorWnd::GetUndoManagers(std::vector<IUndoManager*>& managers)
{
    // Adds to the caller's list without clearing it, and adds nothing when no measurement was
    // given.
    if (m_measurement)
        managers.push_back(&m_measurement->GetUndoManager());
}

BOOL CInplaceEditorWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nID == kCmdUndo || nID == kCmdRedo)
    {
        CWinApp* app = AfxGetApp();
        CWnd* main = app ? app->m_pMainWnd : nullptr;
        // The main window gets undo and redo first because it collects the histories, this
        // editor's included. The test against this keeps the call from recursing; if the main
        // window does not take the command, the normal route below follows.
        if (main && main != this && main->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    CWnd* view = m_view.get();
    if (view->GetSafeHwnd() && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CXTPFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CInplaceEditorWnd::PreTranslateMessage(MSG* pMsg)
{
    // Commands from the table go to this frame, whichever of its children has the focus.
    if (m_accelerators && pMsg && TranslateAccelerator(m_hWnd, m_accelerators, pMsg))
        return TRUE;
    return CXTPFrameWnd::PreTranslateMessage(pMsg);
}

// ---- commands

void CInplaceEditorWnd::OnZoomIn()
{
    m_view->IncreaseZoom(1, FALSE);
}

void CInplaceEditorWnd::OnZoomOut()
{
    m_view->IncreaseZoom(-1, FALSE);
}

void CInplaceEditorWnd::OnUpdateZoomIn(CCmdUI* cmdUI)
{
    // The same call as the command's, but with TRUE, and only its answer is used, so the button
    // greys when no further step is possible.
    cmdUI->Enable(m_view->IncreaseZoom(1, TRUE));
}

void CInplaceEditorWnd::OnUpdateZoomOut(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_view->IncreaseZoom(-1, TRUE));
}

void CInplaceEditorWnd::OnStandardZoom() {}

void CInplaceEditorWnd::OnUpdateStandardZoom(CCmdUI* cmdUI)
{
    cmdUI->Enable(FALSE);
}

void CInplaceEditorWnd::OnAutoZoom()
{
    m_view->SetAutoZoom(TRUE, 1);
}

void CInplaceEditorWnd::OnUpdateAutoZoom(CCmdUI* cmdUI)
{
    // Offered only while automatic zoom is off, as after a manual zoom step there is something to
    // return to.
    cmdUI->Enable(!m_view->IsAutoZoom());
}

void CInplaceEditorWnd::OnTool(UINT id)
{
    m_ui->SelectTool(GetCommandBars(), id);
}

void CInplaceEditorWnd::OnSubTool(UINT id)
{
    m_ui->SelectSubTool(GetCommandBars(), id);
}

void CInplaceEditorWnd::OnToolGroup(UINT id)
{
    m_ui->SelectToolGroup(GetCommandBars(), id);
}

// Serves the two basic tools, 32833 and 32834, as well as the sub-tools: their commands have
// separate handlers, but the message map sends both kinds of update here.
void CInplaceEditorWnd::OnUpdateTool(CCmdUI* cmdUI)
{
    m_ui->UpdateTool(cmdUI);
}

void CInplaceEditorWnd::OnUpdateToolGroup(CCmdUI* cmdUI)
{
    m_ui->UpdateToolGroup(cmdUI);
}

void CInplaceEditorWnd::OnSelectAll()
{
    m_ui->SelectAllShapes();
}

void CInplaceEditorWnd::OnUpdateSelectAll(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenShapes(cmdUI);
}

void CInplaceEditorWnd::OnDeleteSelected()
{
    m_ui->DeleteSelectedShapes();
}

void CInplaceEditorWnd::OnUpdateDeleteSelected(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenSelected(cmdUI);
}

void CInplaceEditorWnd::OnParameters()
{
    m_ui->ShowImageParametersUI();
}

void CInplaceEditorWnd::OnUpdateParameters(CCmdUI* cmdUI)
{
    m_ui->OnUpdateImageParametersUI(cmdUI);
}

void CInplaceEditorWnd::OnVisualLayer()
{
    m_ui->VisualLayerUI();
}

void CInplaceEditorWnd::OnUpdateVisualLayer(CCmdUI* cmdUI)
{
    m_ui->UpdateVisualLayerUI(cmdUI);
}

void CInplaceEditorWnd::OnHottestSpot()
{
    m_ui->FindHottestSpot();
}

void CInplaceEditorWnd::OnHotSpots()
{
    m_ui->FindHotSpots();
}

void CInplaceEditorWnd::OnDewPoint()
{
    m_ui->DewPointUI();
}

// Shared by the hottest spot, hot spots and dew point commands, so the three are enabled and
// disabled by one test.
void CInplaceEditorWnd::OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenFocusedMeasurement(cmdUI);
}
} // namespace quarnet
