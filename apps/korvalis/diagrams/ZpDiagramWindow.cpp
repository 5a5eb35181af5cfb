/*
 * Hosts one diagram of a thermogram document in an MDI child window. Mouse, paint, size and menu
 * messages become calls on the diagram and its styler, while application messages and palette
 * events are put to the sources, whose answers are gathered as update kinds and lead to one
 * repaint. The document is reached through LiveDocument, because the window can outlive it.
 * Loading takes two steps: Load reads the saved fields and queues the window at the factory, and
 * AttachSavedObject later finds the object and creates the frame. Cursors of line diagrams are
 * matched to the line's markers by SyncMarkerCursors.
 */
#include "korvalis/diagrams/ZpDiagramWindow.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Document.h"
#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "afx/PrintDialog.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/CSV.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/DisplayMenu.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/OleDate.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "basalt_desk/ExportFileDialog.h"
#include "gdi/DC.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/diagrams/ZpDiagramLineCursor.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/reports/DiagramPictureRenderer.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/WindowPlaceInfo.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "win/Exception.h"
#include "win/Locale.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace quarnet
{
namespace
{
constexpr UINT kButtonId = 33304;
// The longest list SelectableObjects returns, and so the most entries in the object submenu.
constexpr int kMaxChoices = 9;

// Gives an empty list without a document or analysis objects, so callers can loop without a test.
std::vector<AnaObject*> DocumentObjects(ThermoDoc* document)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    return objects ? objects->GetObjects() : std::vector<AnaObject*>{};
}

CString PrintDateTime(double date)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    SplitOleDate(&date, &y, &mo, &d, &h, &mi, &sec, &ms);
    CString text;
    // A zero date or year gives empty text, which leaves that part of the printed footer blank.
    if (y != 0 && date != 0)
        text.Format("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    return text;
}

ThermoView* ViewOf(ThermoDoc* document)
{
    return document ? dynamic_cast<ThermoView*>(document->GetView()) : nullptr;
}

// Saved edges pass through here after scaling. NaN and infinity become 0, and the limit of
// 16777216 either way keeps the difference of two edges, a width or height, within an int.
int ClampInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::lround(value), -(1L << 24), 1L << 24));
}

// Palette events of the document's picture reach the window.
struct PaletteSink : PalScaleEventSink
{
    // A plain back pointer. The window's destructor drops the sink, so it does not stay behind
    // with a dead window.
    CZpDiagramWindow* window = nullptr;
    void OnPalScaleChanged(PalScale&, const PalScaleEventData& data) override
    {
        if (window)
            window->OnPaletteEvent(data.flags);
    }
    void OnPalScaleEnabledChanged(PalScale&) override {}
};
// Holds the sinks outside the window object, keyed by window: OnCreate adds an entry and the
// destructor erases it. The map comes into being on first use.
std::map<const CZpDiagramWindow*, std::unique_ptr<PaletteSink>>& PaletteSinks()
{
    static std::map<const CZpDiagramWindow*, std::unique_ptr<PaletteSink>> sinks;
    return sinks;
}
} // namespace

ThermoDoc* GetDiagramLoadingDocument()
{
    CZpDiagramFactory* factory = CZpDiagramFactory::Instance();
    return factory && factory->IsLoading() ? factory->GetLoadingDocument() : nullptr;
}

// A window with a handle goes through DestroyWindow so that OnDestroy runs. One that was never
// created gets no such message and is deleted directly.
void DiscardDiagramWindow(CZpDiagramWindow* window)
{
    if (!window)
        return;
    if (::IsWindow(window->GetSafeHwnd()))
        window->DestroyWindow();
    else
        delete window;
}

BEGIN_MESSAGE_MAP(CZpDiagramWindow, MdiChildFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_CONTEXTMENU()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CSize CZpDiagramWindow::ClassClientSize(int sizeClass)
{
    // The sizes are unscaled, and callers pass them through ToScreenDPI. A class out of range
    // counts as the nearest one, so 7 gives 694 by 230.
    switch (std::clamp(sizeClass, 0, 2))
    {
    case 0:
        return CSize(326, 140);
    case 1:
        return CSize(474, 180);
    default:
        return CSize(694, 230);
    }
}

CZpDiagramWindow::CZpDiagramWindow(ThermoDoc* document)
    : m_document(document), m_place(std::make_unique<WindowWithPlace>(this, WindowKind::Diagram))
{
}

CZpDiagramWindow::~CZpDiagramWindow()
{
    // OnDestroy unregisters as well, but a window deleted before its creation never gets there.
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        factory->UnregisterWindow(this);
    auto it = PaletteSinks().find(this);
    if (it != PaletteSinks().end())
    {
        // The relay was given a reference to the sink, so the sink is taken off before erase frees
        // it. Once the document is gone no view can be reached, and only the map entry goes.
        if (ThermoView* view = ViewOf(LiveDocument()))
            view->GetPaletteRelay().RemoveSink(*it->second);
        PaletteSinks().erase(it);
    }
}

// Compares the stored pointer without following it. Null is a regular result, and callers have to
// allow for it.
ThermoDoc* CZpDiagramWindow::LiveDocument() const
{
    // A window may outlive its document (closed before the main window); it then shows nothing.
    return m_document && ThermoDoc::GetLastCreated() == m_document ? m_document : nullptr;
}

CSize CZpDiagramWindow::ClassWindowSize(int sizeClass) const
{
    const CSize client = CScreenDPIInfo::Instance().ToScreenDPI(ClassClientSize(sizeClass));
    // The frame around the client area, as the window has it now.
    CSize frame(0, 0);
    // Before creation the frame counts as 0, so the result is then the bare client size. Code that
    // needs the true outer size has to create the window first.
    if (m_hWnd)
    {
        CRect window, inner;
        GetWindowRect(&window);
        GetClientRect(&inner);
        frame = CSize(window.Width() - inner.Width(), window.Height() - inner.Height());
    }
    return CSize(client.cx + frame.cx, client.cy + frame.cy);
}

// Tests from the largest class down and takes the first that fits in both directions: a window
// wide enough for class 2 but only high enough for class 1 counts as class 1. One smaller than all
// classes gives 0, and without a handle the loaded class is returned.
int CZpDiagramWindow::CurrentSizeClass() const
{
    if (!m_hWnd)
        return m_savedSize;
    CRect window;
    GetWindowRect(&window);
    for (int c = 2; c >= 0; --c)
    {
        const CSize size = ClassWindowSize(c);
        if (size.cx <= window.Width() && size.cy <= window.Height())
            return c;
    }
    return 0;
}

BOOL CZpDiagramWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!MdiChildFrame::PreCreateWindow(cs))
        return FALSE;
    cs.style |= WS_CLIPCHILDREN | WS_THICKFRAME;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // Only a starting size; OnCreate sets the real place before the window is shown.
    const CSize size = CScreenDPIInfo::Instance().ToScreenDPI(CSize(474, 180));
    cs.cx = size.cx;
    cs.cy = size.cy;
    return TRUE;
}

// Creates the window at most once; on a window that exists it only applies the flags. It fails
// without an MDI main frame, a diagram or a styler, and the zero coordinates are ignored because
// of the two flags added.
bool CZpDiagramWindow::CreateAndShow(UINT flags)
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!main || !m_diagram || !m_styler)
        return false;
    if (!m_hWnd && !Create(nullptr, nullptr, WS_CHILD | WS_OVERLAPPEDWINDOW, rectDefault, main))
        return false;
    SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
    UpdateWindow();
    return true;
}

// Returning -1 makes the creation fail, so a window without diagram or styler does not open.
// Registration, placing and the palette sink follow in that order, and the message at the end goes
// out when the window is complete.
int CZpDiagramWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (MdiChildFrame::OnCreate(lpCreateStruct) == -1 || !m_diagram || !m_styler)
        return -1;
    AnaObject* object = m_diagram->GetObject();
    bool show = false;
    // Existing chart data decides whether the table shows. Otherwise the data is created and the
    // table shows when the diagram has cursors; storing that answer makes the next opening give
    // the same one.
    if (CZpChart::ChartData* data = GetChartData(object, false))
        show = data->show_details;
    else if (object)
    {
        CZpChart::ChartData* created = GetChartData(object, true);
        created->show_details = !m_diagram->GetCursors().empty();
        show = created->show_details;
    }
    m_styler->SetShowTable(show, nullptr);
    m_button = std::make_unique<CButton>();
    // The height of 10 is provisional, as OnSize lays the button out.
    m_button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, kButtonWidth, 10), this, kButtonId);
    RefreshButton();
    m_diagram->UpdateLazyDataNow();
    UpdateTitle();
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        factory->RegisterWindow(this);
    WindowPlaceInfo remembered;
    if (WindowPlacementMemory::Instance().FindPlace(WindowKind::Diagram, this, remembered))
    {
        const CRect& r = remembered.position;
        SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    }
    else
    {
        // Without a remembered arrangement a new diagram goes to the lower right corner of the
        // window area, each further one a caption higher and to the left, so that it leaves the
        // thermogram window's tool bar (at the top left) and the diagrams before it reachable.
        const CSize size = ClassWindowSize(1);
        CRect area;
        if (CWnd* client = GetParent())
            client->GetClientRect(&area);
        // The window was registered above, so it is taken off the count itself. With two earlier
        // windows and a caption of 23 pixels the step is 46; after eight windows the row starts at
        // the corner again.
        const int earlier = CZpDiagramFactory::Instance()
                                ? std::max(0, static_cast<int>(CZpDiagramFactory::Instance()->GetWindows().size()) - 1)
                                : 0;
        const int step = std::max(GetSystemMetrics(SM_CYCAPTION), 8) * (earlier % 8);
        // The max keeps the upper left corner inside the area when the area is smaller than the
        // diagram.
        const int x = std::max<int>(area.left, area.right - size.cx - step);
        const int y = std::max<int>(area.top, area.bottom - size.cy - step);
        SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOZORDER);
    }
    RefreshButton();
    // Runs after both branches, because a remembered place may lie outside a main window that is
    // smaller now.
    if (CWnd* main = AfxGetMainWnd())
    {
        CRect bounds;
        main->GetClientRect(&bounds);
        EnsureWindowInRect(m_hWnd, bounds);
    }
    if (ThermoView* view = ViewOf(LiveDocument()))
    {
        auto sink = std::make_unique<PaletteSink>();
        sink->window = this;
        // The relay gets the sink before the pointer moves into the map. Moving a unique_ptr
        // leaves the object at its address, so the relay's reference stays valid.
        view->GetPaletteRelay().AddSink(*sink);
        PaletteSinks()[this] = std::move(sink);
    }
    // The parameter tells the change: 0 for a new window, 1 from OnDestroy, 2 for a new title.
    SendAppMessage(AppMsg::ChildWindowChanged, 0, nullptr);
    return 0;
}

void CZpDiagramWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (!info)
        return;
    const CSize size = ClassWindowSize(0);
    info->ptMinTrackSize.x = size.cx;
    info->ptMinTrackSize.y = size.cy;
}

// Closing marks the document as changed. The DestroyWindow calls in OnAppMessage do not pass
// through here and so leave the modified flag alone.
void CZpDiagramWindow::OnClose()
{
    MarkModified();
    MdiChildFrame::OnClose();
}

void CZpDiagramWindow::OnDestroy()
{
    // The factory drops the window before the message goes out, so a receiver that looks there no
    // longer finds it.
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        factory->UnregisterWindow(this);
    SendAppMessage(AppMsg::ChildWindowChanged, 1, nullptr);
    MdiChildFrame::OnDestroy();
}

void CZpDiagramWindow::PostNcDestroy()
{
    MdiChildFrame::PostNcDestroy();
}

void CZpDiagramWindow::OnSize(UINT type, int cx, int cy)
{
    MdiChildFrame::OnSize(type, cx, cy);
    if (!m_styler)
        return;
    CRect client;
    GetClientRect(&client);
    if (m_button && m_button->GetSafeHwnd())
    {
        int height = client.Height();
        // The button is at most three quarters of the client width high and is centred when that
        // limit applies: a client of 400 by 350 gives a limit of 300, so the button starts at 25
        // and is 300 high.
        const int limit = client.Width() * 3 / 4;
        int top = 0;
        if (height > limit)
        {
            top = (height - limit) / 2;
            height = limit;
        }
        m_button->MoveWindow(0, top, kButtonWidth, height);
    }
    m_styler->SetClientRect(CRect(kButtonWidth, 0, client.right, client.bottom), 0);
}

void CZpDiagramWindow::OnPaint()
{
    // Must be constructed even if nothing is drawn: it validates the update region, and without
    // that Windows would keep sending WM_PAINT.
    CPaintDC paint(this);
    if (!m_styler || !LiveDocument())
        return;
    CRect client;
    GetClientRect(&client);
    CRect clip;
    paint.GetClipBox(&clip);
    CRect r = m_styler->GetClientRect();
    // Takes in the strip under the button, which the bitmap below fills with the workspace colour.
    r.left = 0;
    // What lies outside the diagram is the workspace's colour.
    CRect inner;
    inner.IntersectRect(clip, r);
    const COLORREF work = ::GetSysColor(COLOR_APPWORKSPACE);
    if (clip.right > r.right)
        paint.FillSolidRect(r.right, clip.top, clip.right - r.right, clip.Height(), work);
    if (clip.bottom > r.bottom)
        paint.FillSolidRect(clip.left, r.bottom, clip.Width(), clip.bottom - r.bottom, work);
    if (!inner.IsRectEmpty())
    {
        // The diagram is drawn into a bitmap and copied in one step to avoid flicker. The bitmap
        // covers the whole client area, so the same coordinates serve on both sides.
        CDC memory;
        memory.CreateCompatibleDC(&paint);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(&client, work);
        m_styler->OnPaint(&memory, m_styler->GetClientRect());
        paint.BitBlt(inner.left, inner.top, inner.Width(), inner.Height(), &memory, inner.left, inner.top, SRCCOPY);
        // The bitmap is destroyed before the memory DC, in reverse order of declaration, so it
        // must be selected out first.
        memory.SelectObject(old);
    }
    AfterPaint();
}

BOOL CZpDiagramWindow::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_diagram && hitTest == HTCLIENT && LiveDocument())
    {
        CPoint point;
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        HCURSOR icon = nullptr;
        IDiagramCursor* cursor = m_diagram->GetCursorAtPoint(point, &icon);
        if (cursor && cursor->IsMovable())
        {
            ::SetCursor(icon);
            // TRUE ends the handling; the base class would otherwise set its own pointer over the
            // icon.
            return TRUE;
        }
    }
    return MdiChildFrame::OnSetCursor(wnd, hitTest, message);
}

void CZpDiagramWindow::OnLButtonDown(UINT, POINT point)
{
    if (!m_diagram || !LiveDocument())
        return;
    IDiagramCursor* cursor = m_diagram->GetCursorAtPoint(point, nullptr);
    if (!cursor || !cursor->IsMovable())
        return;
    // The drag holds its own reference, so the cursor survives if the diagram drops it meanwhile.
    // OnLButtonUp or OnCaptureChanged gives the reference back.
    m_dragged = cursor;
    m_dragged->AddRef();
    cursor->BeginMove(point);
    SetCapture();
}

void CZpDiagramWindow::OnMouseMove(UINT, POINT point)
{
    if (!m_dragged || !m_styler)
        return;
    // The object and the cursor are each reported before and after the move, so that both the old
    // and the new place are redrawn. Changing this order would leave traces of the old position.
    InvalidateObject(true, false);
    m_styler->OnCursorChange(nullptr, m_dragged);
    m_dragged->Move(point);
    m_styler->OnCursorChange(nullptr, m_dragged);
    InvalidateObject(true, true);
    m_styler->UpdateWindow(this, true);
}

void CZpDiagramWindow::OnLButtonUp(UINT, POINT)
{
    if (m_dragged && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Tested again because ReleaseCapture sends WM_CAPTURECHANGED at once, and OnCaptureChanged
    // has then already released the cursor and cleared the pointer. This block serves the case in
    // which the capture was not held.
    if (m_dragged)
    {
        m_dragged->Release();
        m_dragged = nullptr;
    }
}

// Also ends the drag when another window takes the capture and no button message follows.
void CZpDiagramWindow::OnCaptureChanged(CWnd*)
{
    if (m_dragged)
    {
        m_dragged->Release();
        m_dragged = nullptr;
    }
}

BOOL CZpDiagramWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_place && m_place->OnFrameMessage(message))
        MarkModified();
    if (message == WM_LBUTTONDBLCLK)
    {
        // The words are unsigned; the casts to short keep negative coordinates, so -5 does not
        // turn into 65531.
        OnDoubleClick(CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        return TRUE;
    }
    return MdiChildFrame::OnWndMsg(message, wParam, lParam, pResult);
}

// Serves both the state and the execution of the commands QueryCommand knows, and leaves the rest
// to the frame. A set handlerInfo means that the framework only asks whether a handler exists, so
// nothing may run then.
BOOL CZpDiagramWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (code == static_cast<int>(CN_UPDATE_COMMAND_UI) && extra)
    {
        bool enabled = false, checked = false;
        if (QueryCommand(id, enabled, checked))
        {
            auto* ui = static_cast<CCmdUI*>(extra);
            ui->Enable(enabled);
            ui->SetCheck(checked ? 1 : 0);
            return TRUE;
        }
    }
    else if (code == static_cast<int>(CN_COMMAND) && !handlerInfo)
    {
        bool enabled = false, checked = false;
        if (QueryCommand(id, enabled, checked))
        {
            // A known but disabled command is still reported as handled, so no other target runs
            // it.
            if (enabled)
                RunCommand(id);
            return TRUE;
        }
    }
    return MdiChildFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

// The result says whether this window knows the id; enabled and checked count only if it is true.
// Ids outside the common set and the object range go to QueryKindCommand.
bool CZpDiagramWindow::QueryCommand(UINT id, bool& enabled, bool& checked)
{
    enabled = true;
    checked = false;
    const int bound = m_diagram ? m_diagram->GetSourceList().GetBoundType() : 1;
    switch (id)
    {
    case kCmdAutoScale:
        checked = bound == e_BoundAutoScale;
        return true;
    case kCmdImageScale:
        checked = bound == e_BoundImageScale;
        return true;
    case kCmdShowDetails:
        checked = GetShowTable();
        return true;
    case kCmdCopy:
    case kCmdPrint:
    case kCmdNewWindow:
    case kCmdExport:
        return true;
    default:
        break;
    }
    if (id >= kCmdSelectFirst && id <= kCmdSelectLast)
    {
        const std::vector<AnaObject*> objects = SelectableObjects();
        const size_t i = id - kCmdSelectFirst;
        enabled = i < objects.size();
        // The comparison with i guards the access, since enabled is false for an id beyond the
        // list.
        checked = enabled && m_diagram && objects[i] == m_diagram->GetObject();
        return true;
    }
    return QueryKindCommand(id, enabled, checked);
}

// False means not handled, either because the document is gone or because RunKindCommand does not
// know the id.
bool CZpDiagramWindow::RunCommand(UINT id)
{
    if (!LiveDocument())
        return false;
    switch (id)
    {
    case kCmdAutoScale:
    case kCmdImageScale:
    {
        const int bound = id == kCmdAutoScale ? e_BoundAutoScale : e_BoundImageScale;
        // Passing true creates missing chart data, so the choice is kept with the object as well
        // as in the source list.
        if (CZpChart::ChartData* data = GetChartData(m_diagram ? m_diagram->GetObject() : nullptr, true))
            data->bound_type = bound;
        if (m_diagram)
        {
            m_diagram->GetSourceList().SetBoundType(bound);
            m_diagram->OnDataSourceChange(e_UpdateData, true);
        }
        Repaint();
        MarkModified();
        return true;
    }
    case kCmdCopy:
    {
        CDialogClipFormat dialog(this);
        if (dialog.DoModal() == IDOK)
            CopyPicture(dialog.GetClipFormat());
        return true;
    }
    case kCmdPrint:
        Print();
        return true;
    case kCmdNewWindow:
        if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        {
            // An MDI client maximizes a new child when the active one is maximized, which would
            // hide the other windows, so the active one is restored first.
            BOOL maximized = FALSE;
            if (CMDIChildWnd* active = main->MDIGetActive(&maximized); active && maximized)
                main->MDIRestore(active);
        }
        NewWindow();
        return true;
    case kCmdShowDetails:
        SetShowTable(!GetShowTable());
        if (CZpChart::ChartData* data = GetChartData(m_diagram ? m_diagram->GetObject() : nullptr, true))
            data->show_details = GetShowTable();
        RefreshButton();
        Repaint();
        // Draws the new button text at once instead of waiting for the next paint message.
        if (m_button && m_button->GetSafeHwnd())
            m_button->UpdateWindow();
        MarkModified();
        return true;
    case kCmdExport:
    {
        const ExportFileFilter filter = CreateExportFileFilter(ExportKind::Table | ExportKind::Avi);
        int index = filter.index;
        CString path;
        CString title;
        AnaObject* object = nullptr;
        int part = 0;
        GetDescription(title, object, part);
        // The filter index counts from 1, as in the Windows file dialogs, so index 1 stands for
        // kinds[0]. The range test keeps an index without a kind from reaching the list.
        if (ExportFileDialog(this, filter.filter, index, title, path) && index >= 1 &&
            index <= static_cast<int>(filter.kinds.size()))
        {
            filter.Remember(index);
            ExportToFile(path, filter.kinds[static_cast<size_t>(index - 1)]);
        }
        return true;
    }
    default:
        break;
    }
    if (id >= kCmdSelectFirst && id <= kCmdSelectLast)
    {
        ChooseObject(id);
        return true;
    }
    return RunKindCommand(id);
}

void CZpDiagramWindow::SetShowTable(bool show)
{
    if (!m_styler)
        return;
    m_styler->SetShowTable(show, nullptr);
}

bool CZpDiagramWindow::GetShowTable() const
{
    return m_styler && m_styler->GetShowTable();
}

void CZpDiagramWindow::RefreshButton()
{
    if (m_button && m_button->GetSafeHwnd())
        m_button->SetWindowText(GetShowTable() ? ">" : "<");
}

void CZpDiagramWindow::Repaint()
{
    if (m_hWnd && m_styler)
        m_styler->UpdateWindow(this, true);
}

void CZpDiagramWindow::MarkModified()
{
    if (LiveDocument())
        LiveDocument()->SetModifiedFlag(TRUE);
}

void CZpDiagramWindow::ShowObject(AnaObject*)
{
    if (!m_diagram)
        return;
    m_diagram->OnDataSourceChange(e_UpdateData, true);
    // AttachSavedObject calls this before the window exists; title and repaint need a handle.
    if (m_hWnd)
    {
        UpdateTitle();
        Repaint();
    }
    InvalidateObject(false, false);
}

void CZpDiagramWindow::GetDescription(CString& title, AnaObject*& object, int& part)
{
    title = m_diagram ? m_diagram->GetTitle() : CString();
    object = m_diagram ? m_diagram->GetObject() : nullptr;
    part = 0;
}

void CZpDiagramWindow::UpdateTitle()
{
    if (!m_hWnd || !m_diagram)
        return;
    SetWindowText(m_diagram->GetCaption());
    SendAppMessage(AppMsg::ChildWindowChanged, 2, nullptr);
}

// A change of the object is bracketed by two calls, first with flag false and then with true. With
// modified false the view is redrawn but the document does not count as changed.
void CZpDiagramWindow::InvalidateObject(bool modified, bool flag)
{
    AnaObject* object = m_diagram ? m_diagram->GetObject() : nullptr;
    if (!object)
        return;
    if (ThermoView* view = ViewOf(LiveDocument()))
        ThermoView::RedrawObject(view, object, flag);
    if (modified)
        MarkModified();
}

std::vector<AnaObject*> CZpDiagramWindow::SelectableObjects() const
{
    std::vector<AnaObject*> objects;
    if (!m_diagram)
        return objects;
    for (AnaObject* object : DocumentObjects(LiveDocument()))
        if (m_diagram->AcceptsObject(object))
            objects.push_back(object);
    // Sorted by base type, then by index; the stable sort keeps the document's order for equal
    // pairs. The menu, QueryCommand and ChooseObject each build this list anew, so a menu position
    // means the same object only as long as the order is fixed.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const AnaObject* a, const AnaObject* b)
                     {
                         const int ta = GetAnaObjectBaseType(a->GetType()), tb = GetAnaObjectBaseType(b->GetType());
                         return ta != tb ? ta < tb : a->GetIndex() < b->GetIndex();
                     });
    if (objects.size() > kMaxChoices)
        objects.resize(kMaxChoices);
    return objects;
}

void CZpDiagramWindow::ChooseObject(UINT id)
{
    const std::vector<AnaObject*> objects = SelectableObjects();
    const size_t i = id - kCmdSelectFirst;
    // The list is rebuilt and may be shorter than when the menu was opened.
    if (i >= objects.size())
        return;
    AnaObject* object = objects[i];
    ShowObject(object);
    if (AnalysisObjects* all = LiveDocument() ? LiveDocument()->GetAnalysisObjects() : nullptr)
    {
        ThermoView* view = ViewOf(LiveDocument());
        // The active object is asked for here, before SetActiveObject replaces it, so that the old
        // one is redrawn as well.
        if (AnaObject* previous = all->GetActiveObject(); previous && view)
            ThermoView::RedrawObject(view, previous, false);
        all->SetActiveObject(object, true, true);
        if (view)
            ThermoView::RedrawObject(view, object, false);
    }
    MarkModified();
}

void CZpDiagramWindow::NewWindow()
{
    if (!m_diagram)
        return;
    // The active object comes first, then the document's objects in their order. It may be null,
    // which the loop skips, and it may appear twice, which changes nothing as the first match
    // wins.
    std::vector<AnaObject*> candidates;
    if (AnalysisObjects* all = LiveDocument() ? LiveDocument()->GetAnalysisObjects() : nullptr)
        candidates.push_back(all->GetActiveObject());
    for (AnaObject* object : DocumentObjects(LiveDocument()))
        candidates.push_back(object);
    AnaObject* chosen = nullptr;
    CZpDiagramFactory* factory = CZpDiagramFactory::Instance();
    for (AnaObject* candidate : candidates)
        if (candidate && m_diagram->AcceptsObject(candidate) && !(factory && factory->FindWindowForObject(candidate)))
        {
            chosen = candidate;
            break;
        }
    // When each suitable object already has a window, the object on show gets a further one.
    if (!chosen)
        chosen = m_diagram->GetObject();
    if (CZpDiagramWindow* window = CreateWindowFor(LiveDocument(), chosen, 0))
    {
        window->SetShowTable(GetShowTable());
        window->RefreshButton();
        window->ShowWindow(SW_SHOW);
        MarkModified();
    }
}

bool CZpDiagramWindow::CopyPicture(int format)
{
    if (!m_diagram || !m_styler)
        return false;
    const CRect client = m_styler->GetClientRect();
    DiagramPictureRenderer renderer(m_diagram->GetObject(), m_diagram, client.Size());
    const bool copied = renderer.CopyToClipboard(this, format);
    // The renderer worked with the diagram this window shows, so the styler is recovered
    // afterwards, as after an export or a print.
    m_styler->Recover();
    return copied;
}

bool CZpDiagramWindow::ExportToFile(const CString& path, int format)
{
    if (!m_diagram || !m_styler)
        return false;
    bool result = false;
    // The formats are single bits: 1, 2 and 64 go to the picture renderer, 4 writes a table with
    // tabs, 8 one with the locale's list separator, and 32 a video. Any other value gives false.
    switch (format)
    {
    case 1:
    case 2:
    case 64:
    {
        DiagramPictureRenderer renderer(m_diagram->GetObject(), m_diagram, m_styler->GetClientRect().Size());
        result = renderer.SaveToFile(this, format, path);
        break;
    }
    case 4:
        result = ExportData(path, true);
        break;
    case 8:
        result = ExportData(path, false);
        break;
    case 32:
    {
        // The video asks for its frame rate; each frame is the diagram as it stands then, its width
        // taken to a step of 4.
        AviExporterDrawerDiagram drawer(m_diagram->GetObject(), m_diagram);
        CSize size = m_styler->GetClientRect().Size();
        size.cx = AviFrameWidth(size.cx, 4);
        result = ExportDrawerVideo(LiveDocument(), &drawer, path, size, false);
        break;
    }
    default:
        result = false;
        break;
    }
    m_styler->Recover();
    return result;
}

CString CZpDiagramWindow::TableSeparator(bool tabSeparated)
{
    if (tabSeparated)
        return CString("\t");
    char list[8] = {};
    // GetLocaleInfo counts the closing zero, so only a result above 1 means a real separator. An
    // empty one or a failure falls back to the comma.
    return ::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof(list)) > 1 ? CString(list) : CString(",");
}

bool CZpDiagramWindow::ExportData(const CString& path, bool tabSeparated)
{
    if (!m_diagram)
        return false;
    const CString separator = TableSeparator(tabSeparated);
    try
    {
        // Numbers take the decimal separator of the user's locale.
        CDecimalByLocale decimals;
        CCSV csv(separator);
        csv.Open(path, CCSV::modeWrite);
        WriteDataTable(csv);
        csv.Close();
    }
    catch (CException* error)
    {
        // The error is shown here, so the caller gets only false. MFC exceptions are caught by
        // pointer and have to be freed with Delete.
        error->ReportError(MB_ICONERROR);
        error->Delete();
        return false;
    }
    return true;
}

// Writes the sources side by side, each as a block of x, one or two value columns and an empty
// spacer, so 3 or 4 cells wide. The title, legend and heading lines come first, then one row per
// step until the longest source has ended. The diagram must exist, which ExportData checks.
void CZpDiagramWindow::WriteDataTable(CCSVBase& csv)
{
    CThermo* thermo = LiveDocument() ? LiveDocument()->GetThermo() : nullptr;
    CString title;
    AnaObject* object = nullptr;
    int part = 0;
    GetDescription(title, object, part);
    csv.WriteLine({title});
    csv.WriteLine({});
    struct Column
    {
        CZpDiagramSource* source;
        bool two, xTemperature;
        DiagramPointHandle handle;
    };
    std::vector<Column> columns;
    std::vector<CString> line;
    for (IDiagramDataSource* s : m_diagram->GetSourceList().GetSourcesList())
    {
        auto* source = dynamic_cast<CZpDiagramSource*>(s);
        if (!source)
            continue;
        CString legend;
        bool two = false, xTemperature = false;
        source->GetLegend(legend, two, xTemperature);
        columns.push_back(Column{source, two, xTemperature, 0});
        line.push_back(legend);
        // The legend fills the first cell of the block and these empty cells the rest, so the next
        // legend stands over its own columns.
        line.insert(line.end(), two ? 3 : 2, CString());
    }
    csv.WriteLine(line);
    line.clear();
    const auto heading = [](CZpDiagramSource* source, int axis)
    {
        CString unit, caption;
        source->GetAxisInfo(axis, nullptr, &unit, &caption);
        return caption + " " + unit;
    };
    for (Column& c : columns)
    {
        line.push_back(heading(c.source, 0));
        const CString y = heading(c.source, 1);
        if (c.two)
        {
            line.push_back("L: " + y);
            line.push_back("U: " + y);
        }
        else
            line.push_back(y);
        line.push_back(CString());
        // Each source starts its walk here and keeps its own handle, so sources of different
        // length can be read in step.
        c.handle = c.source->BeginPoints();
    }
    csv.WriteLine(line);
    const auto number = [](double v)
    {
        CString text;
        text.Format("%g", v);
        return text;
    };
    for (;;)
    {
        line.clear();
        bool any = false;
        for (Column& c : columns)
        {
            if (!c.handle)
            {
                // A source that has ended still fills its block; without these cells the columns
                // to its right would slip to the left.
                line.insert(line.end(), c.two ? 4 : 3, CString());
                continue;
            }
            double x = 0, low = 0, high = 0;
            // The handle may become 0 along with the last point, so the values are written without
            // testing it again.
            c.source->NextPoint(c.handle, x, low, high);
            any = true;
            // Only the temperature axis is converted by T2S; the other one is written as a plain
            // number. xTemperature tells which of the two it is.
            line.push_back(c.xTemperature ? T2S(thermo, x) : number(x));
            line.push_back(c.xTemperature ? number(low) : T2S(thermo, low));
            if (c.two)
                line.push_back(c.xTemperature ? number(high) : T2S(thermo, high));
            line.push_back(CString());
        }
        // Holds only if all handles were 0 when the row began, so the table does not end with an
        // empty row.
        if (!any)
            break;
        csv.WriteLine(line);
    }
}

CRect CZpDiagramWindow::PrintableRect(int pageWidth, int pageHeight, int dpiX, int& gap)
{
    // Half an inch in printer dots. At 600 dpi the left margin is 450, the other three are 300 and
    // the gap is 30.
    const int m = dpiX / 2;
    gap = m / 10;
    return CRect(m * 3 / 2, m, pageWidth - m, pageHeight - m);
}

void CZpDiagramWindow::Print()
{
    if (!m_diagram)
        return;
    CPrintDialog dialog(FALSE, PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE, this);
    // The application's printer, so a page prints at the resolution and paper the user set up.
    if (CWinApp* app = AfxGetApp())
        app->GetPrinterDeviceDefaults(&dialog.m_pd);
    if (dialog.DoModal() != IDOK)
        return;
    HDC hdc = dialog.GetPrinterDC();
    if (!hdc)
        return;
    CDC dc;
    dc.Attach(hdc);
    if (dc.StartDoc(m_diagram->GetCaption()) > 0)
    {
        if (dc.StartPage() > 0)
        {
            DrawPrintPage(&dc, CSize(dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)),
                          dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
            // The document is ended only after the page was accepted; a page that could not start
            // aborts the job.
            if (dc.EndPage() > 0)
                dc.EndDoc();
        }
        else
            dc.AbortDoc();
    }
    // The wrapper gives up the handle first, since its destructor would otherwise delete the same
    // DC again. PD_RETURNDC leaves the deletion to this method.
    dc.Detach();
    ::DeleteDC(hdc);
    if (m_styler)
        m_styler->Recover();
}

// Lays the page out from the outside in: the header takes its line off the top of the work area,
// the footer off the bottom, and the diagram goes into what is left. Returns the diagram's box in
// device units, or an empty rectangle when there is nothing to draw or no room.
CRect CZpDiagramWindow::DrawPrintPage(CDC* dc, CSize page, int dpiX, int dpiY)
{
    int gap = 0;
    CRect work = PrintableRect(page.cx, page.cy, dpiX, gap);
    if (!dc || !m_diagram || work.Width() <= 0 || work.Height() <= 0)
        return CRect();
    const int saved = dc->SaveDC();
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(dpiY / 72.0, 0);
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    // Measured with the font selected above, so it has to follow that selection; header and footer
    // are one such line high.
    const int line = dc->GetTextExtent(CString("Xg")).cy;

    // Header: the path of the picture on show, a line under it.
    const ThermoPicture* shown = LiveDocument() ? LiveDocument()->GetPicture() : nullptr;
    const CString header = shown ? shown->GetPath() : CString();
    CRect top(work.left, work.top, work.right, work.top + line);
    dc->DrawText(header, -1, &top, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->MoveTo(work.left, top.bottom + gap);
    dc->LineTo(work.right, top.bottom + gap);
    // One gap lies between text and rule and a second between rule and diagram; the footer does
    // the same upwards.
    work.top = top.bottom + 2 * gap;

    // Footer: the maker left, the thermogram's date and time right, a line above them.
    CRect bottom(work.left, work.bottom - line, work.right, work.bottom);
    CString company;
    if (CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo())
        company = info->GetCompanyName();
    dc->DrawText(company, -1, &bottom, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    const CThermo* thermo = LiveDocument() ? LiveDocument()->GetThermo() : nullptr;
    dc->DrawText(thermo ? PrintDateTime(thermo->m_dateTime) : CString(), -1, &bottom,
                 DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
    dc->MoveTo(work.left, bottom.top - gap);
    dc->LineTo(work.right, bottom.top - gap);
    work.bottom = bottom.top - 2 * gap;

    // The diagram in a box of 694 : 230, two thirds (or, on a tall page, 0.4) of the height.
    const int height = work.Height() < work.Width() ? work.Height() * 667 / 1000 : work.Height() * 4 / 10;
    // For a work area 4000 wide and 3000 high the height offered is 3000 * 667 / 1000 = 2001; for
    // one 3000 wide and 4000 high it is 1600.
    const CRect box = KeepRectAspectRatio(CRect(work.left, work.top, work.right, work.top + height), 694, 230);
    // Drawn at screen size and scaled to the box, so lines and text keep their proportions.
    const CSize logical = CScreenDPIInfo::Instance().ToScreenDPI(ClassClientSize(2));
    dc->SetMapMode(MM_ISOTROPIC);
    // In MM_ISOTROPIC the window extent has to be set before the viewport extent, because GDI
    // adjusts the latter to keep both axes at one scale.
    dc->SetWindowExt(logical.cx, logical.cy);
    dc->SetViewportExt(box.Width(), box.Height());
    dc->SetViewportOrg(box.left, box.top);
    DiagramPictureRenderer renderer(m_diagram->GetObject(), m_diagram, logical);
    renderer.Draw(dc, CRect(0, 0, logical.cx, logical.cy));
    // The pen is local and must not be selected when it is destroyed. RestoreDC then brings back
    // the mapping mode, origin and text colours.
    dc->SelectObject(oldPen);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->RestoreDC(saved);
    return box;
}

void CZpDiagramWindow::OnContextMenu(CWnd*, POINT point)
{
    CPoint at(point);
    // A position of -1, -1 means the menu was opened from the keyboard; it then appears at the
    // centre of the window.
    if (at.x == -1 && at.y == -1)
    {
        CRect window;
        GetWindowRect(&window);
        at = window.CenterPoint();
    }
    CPoint client = at;
    ScreenToClient(&client);
    m_contextPoint = client;
    CMenu resource;
    if (!resource.LoadMenu(125))
        return;
    CMenu* menu = resource.GetSubMenu(10);
    if (!menu)
        return;
    if (HasCapability(CapSelectObject))
    {
        CMenu choices;
        choices.CreatePopupMenu();
        const std::vector<AnaObject*> objects = SelectableObjects();
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const bool current = m_diagram && objects[i] == m_diagram->GetObject();
            choices.AppendMenu(MF_STRING | (current ? MF_CHECKED : 0), kCmdSelectFirst + static_cast<UINT>(i),
                               GetObjectCaption(objects[i], true));
        }
        menu->AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
        // Detach hands the submenu over to the menu, which destroys it along with itself. Without
        // it the local object would destroy the submenu at the end of this block, before the menu
        // is shown.
        menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(choices.Detach()), "M0163_Select Object");
    }
    BuildContextMenu(*menu);
    // Runs after BuildContextMenu, so that items added there get their state too.
    ApplyMenuStates(*menu);
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    const UINT command =
        static_cast<UINT>(TrackTranslatedPopupMenu(*menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at, this, owner));
    // TPM_RETURNCMD makes the call return the chosen id, with 0 for a cancelled menu. Sending it
    // as WM_COMMAND takes it along the same route as other commands, through OnCmdMsg.
    if (command)
        SendMessage(WM_COMMAND, command, 0);
}

void CZpDiagramWindow::ApplyMenuStates(CMenu& menu)
{
    for (int i = 0; i < static_cast<int>(menu.GetMenuItemCount()); ++i)
    {
        if (CMenu* sub = menu.GetSubMenu(i))
        {
            ApplyMenuStates(*sub);
            continue;
        }
        const UINT id = menu.GetMenuItemID(i);
        bool enabled = false, checked = false;
        // Separators have the id 0, and ids that QueryCommand does not know keep the state they
        // have.
        if (id == 0 || id == static_cast<UINT>(-1) || !QueryCommand(id, enabled, checked))
            continue;
        menu.EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        menu.CheckMenuItem(id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CZpDiagramWindow::HandleUpdateKinds(const std::vector<int>& kinds)
{
    if (!m_styler)
        return;
    // The set drops duplicates, so each kind reaches the styler once however many sources asked
    // for it, and the loop below runs in ascending order whatever order they answered in.
    const std::set<int> set(kinds.begin(), kinds.end());
    const bool live =
        LiveDocument() && LiveDocument()->GetRealtimeSupply() && LiveDocument()->GetRealtimeSupply()->IsLive();
    for (int kind = 0; kind <= 3; ++kind)
        if (set.count(kind))
            m_styler->OnDataSourceChange(kind, !live);
    if (set.count(1) || set.count(2))
        InvalidateObject(false, false);
    // Any entry leads to a repaint, even one the loop above does not pass on. A caller that wants
    // none has to pass an empty list.
    if (!set.empty())
        Repaint();
}

void CZpDiagramWindow::OnPaletteEvent(int flags)
{
    if (!m_diagram || !m_hWnd)
        return;
    std::vector<int> kinds;
    // Bits 1 and 2 of the flags go to each source as separate answers, so a value of 3 sets both.
    for (IDiagramDataSource* s : m_diagram->GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpDiagramSource*>(s))
            kinds.push_back(source->GetPaletteUpdateKind((flags & 1) != 0, (flags & 2) != 0));
    HandleUpdateKinds(kinds);
}

// Works in stages: a lost document closes the window, some messages are dealt with here, then the
// sources are asked, and last a diagram without sources looks for another object. After
// DestroyWindow the method has to return at once, as the window object may be gone.
void CZpDiagramWindow::OnAppMessage(const AppMessage& message)
{
    if (!m_hWnd || !m_diagram)
        return;
    if (!LiveDocument())
    {
        // Posted, so the window closes after this message has been dealt with and not in the
        // middle of it. m_orphaned keeps later messages from posting it again.
        if (!m_orphaned)
            PostMessage(WM_CLOSE);
        m_orphaned = true;
        return;
    }
    CString title;
    AnaObject* own = nullptr;
    int part = 0;
    GetDescription(title, own, part);
    switch (message.code)
    {
    case AppMsg::CollectionWriting:
        if (HasCapability(CapSaved))
            if (auto* collection = dynamic_cast<CCollection*>(message.source))
                if (IOStream* stream = collection->GetSaveStream())
                    Save(stream);
        return;
    case AppMsg::ModeChanged:
        if (IsAutomationModeActive())
        {
            DestroyWindow();
            return;
        }
        break;
    case AppMsg::ImageSetRestarted:
        DestroyWindow();
        return;
    case AppMsg::ObjectsRenumbered:
        UpdateTitle();
        break;
    case AppMsg::LineMarkersChanged:
        // The data is the line whose markers changed; a cursor drag in this window rebuilds nothing.
        if (message.data && (message.data == own || message.data == m_diagram->GetObject()) &&
            !(message.param == 3 && ::GetCapture() == m_hWnd))
            SyncCursors();
        break;
    case AppMsg::ObjectsConnected:
    case AppMsg::ObjectsDisconnected:
        if (m_diagram->UsesLinkedObjects(0) && message.data == own && own)
        {
            // Builds the sources anew with the present links. The return below skips asking them
            // about the same message, as they already reflect it.
            m_diagram->SetObject(m_diagram->GetObject(), DocumentObjects(LiveDocument()));
            m_diagram->OnDataSourceChange(e_UpdateData, true);
            UpdateTitle();
            Repaint();
            return;
        }
        break;
    default:
        break;
    }
    std::vector<int> kinds;
    // Gathered first and removed later, because taking a source out inside the loop would change
    // the list being walked.
    std::vector<CZpDiagramSource*> removed;
    for (IDiagramDataSource* s : m_diagram->GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpDiagramSource*>(s))
        {
            const int kind = source->OnAppMessage(message);
            kinds.push_back(kind);
            if (kind == e_UpdateRemove)
                removed.push_back(source);
        }
    // If all sources answer that nothing changed, the list is emptied, since HandleUpdateKinds
    // would repaint for any entry.
    if (kinds.empty() || std::all_of(kinds.begin(), kinds.end(), [](int k) { return k == e_UpdateNothing; }))
        kinds.clear();
    HandleUpdateKinds(kinds);
    for (CZpDiagramSource* source : removed)
    {
        // Taken off the list before the delete, so the list does not hold a dangling pointer.
        m_diagram->GetSourceList().RemoveDataSource(source);
        delete source;
    }
    if (message.code == AppMsg::ObjectRemoving && m_diagram->GetSourceList().GetSourcesList().empty())
    {
        AnaObject* next = nullptr;
        if (HasCapability(CapFollowsObjects))
            for (AnaObject* object : DocumentObjects(LiveDocument()))
                if (object != message.data && !object->TestState(7) && m_diagram->AcceptsObject(object))
                {
                    next = object;
                    break;
                }
        if (!next)
        {
            DestroyWindow();
            return;
        }
        ShowObject(next);
    }
    if (!removed.empty())
        UpdateTitle();
}

void CZpDiagramWindow::SaveImpl(IOStream* stream) const
{
    // Without a handle all four edges stay 0, which AttachSavedObject reads as no saved rectangle
    // and answers with the size class.
    RECT rect{0, 0, 0, 0};
    if (m_hWnd && m_place)
        m_place->GetNormalRect(rect);
    stream->BeginRecordOut("left");
    stream->WriteInt(rect.left);
    stream->BeginRecordOut("right");
    stream->WriteInt(rect.right);
    stream->BeginRecordOut("top");
    stream->WriteInt(rect.top);
    stream->BeginRecordOut("bottom");
    stream->WriteInt(rect.bottom);
    stream->BeginRecordOut("size");
    stream->WriteInt(CurrentSizeClass());
    if (AnaObject* object = m_diagram ? m_diagram->GetObject() : nullptr)
    {
        CString title;
        AnaObject* whole = nullptr;
        int part = 0;
        const_cast<CZpDiagramWindow*>(this)->GetDescription(title, whole, part);
        // A description that names no object falls back to the one the diagram shows. Type key and
        // index together are what AttachSavedObject searches by.
        if (!whole)
            whole = object;
        stream->BeginRecordOut("object_shape");
        stream->WriteStr(GetObjectTypeKey(whole->GetType()));
        stream->BeginRecordOut("object_index");
        stream->WriteInt(whole->GetIndex());
    }
}

int CZpDiagramWindow::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "left" || name == "right" || name == "top" || name == "bottom")
    {
        // A stream that records no usable resolution was written at 96 dots per inch.
        int dpi = GetStreamDPI(stream);
        if (dpi <= 0)
            dpi = 96;
        // Brings an edge from the resolution of the saving screen to the present one: 100 written
        // at 96 dpi becomes 150 at 144 dpi.
        const double scale = double(CScreenDPIInfo::Instance().GetDPIX()) / dpi;
        const int value = ClampInt(stream->ReadInt() * scale);
        if (name == "left")
            m_savedRect.left = value;
        else if (name == "right")
            m_savedRect.right = value;
        else if (name == "top")
            m_savedRect.top = value;
        else
            m_savedRect.bottom = value;
    }
    else if (name.CompareNoCase("size") == 0)
        m_savedSize = std::clamp(stream->ReadInt(), 0, 2);
    else if (name == "object_shape")
    {
        const AnaObjectClassInfo* info = FindAnaObjectClass(stream->ReadStr());
        // An unknown class name gives type 0 and does not stop the loading.
        m_savedType = info ? info->GetType() : 0;
    }
    else if (name == "object_index")
        m_savedIndex = stream->ReadInt();
    else
        return 0;
    return 1;
}

// The fields are set to defaults first, since a record may be missing. The window is only queued
// here and has no handle yet.
void CZpDiagramWindow::Load(IIStream* stream)
{
    m_savedRect = CRect(0, 0, 0, 0);
    m_savedSize = 1;
    IPersistent::Load(stream);
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        factory->AddPendingWindow(this);
}

bool CZpDiagramWindow::AttachSavedObject(UINT flags)
{
    if (!m_diagram)
        return false;
    AnaObject* found = nullptr;
    for (AnaObject* object : DocumentObjects(LiveDocument()))
        if (m_diagram->AcceptsObject(object) && object->GetType() == m_savedType && object->GetIndex() == m_savedIndex)
        {
            found = object;
            break;
        }
    if (!found)
        return false;
    ShowObject(found);
    // The show flag is held back, so the window appears only when SetSnappedWindowPos below has
    // put it in its place.
    if (!CreateAndShow(flags & ~static_cast<UINT>(SWP_SHOWWINDOW)))
        return false;
    CRect r = m_savedRect;
    // No usable rectangle was saved, so left and top stay and the size class supplies the extent.
    // This comes after the creation because ClassWindowSize needs the handle to measure the frame.
    if (r.right == 0 && r.bottom == 0)
    {
        const CSize size = ClassWindowSize(m_savedSize);
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
    }
    SetSnappedWindowPos(r.left, r.top, r.Width(), r.Height(), flags);
    return true;
}

// Brings the cursors in line with the markers in three steps: cursors whose marker is gone are
// removed, those that differ in position are moved, and markers without a cursor get one from the
// factory. An object that is no line clears all cursors.
void SyncMarkerCursors(CZpDiagramWindow* window, AnaObject* object, ZpDiagramLineCursorFactory& factory)
{
    CZpDiagram* diagram = window ? window->GetDiagram() : nullptr;
    CDiagramStyler* styler = window ? window->GetStyler() : nullptr;
    if (!diagram || !styler)
        return;
    auto* line = dynamic_cast<AnaLineObj*>(object);
    if (!line)
    {
        diagram->ClearCursors();
        window->GetStyler()->UpdateWindow(window, true);
        return;
    }
    std::vector<AnaLineMarker*> markers;
    for (int i = 0; i < line->GetMarkerCount(); ++i)
        markers.push_back(line->GetMarker(i));
    // A copy, because RemoveCursor changes the diagram's own list during the loop.
    const std::vector<IDiagramCursor*> cursors = diagram->GetCursors();
    for (IDiagramCursor* c : cursors)
        if (auto* cursor = dynamic_cast<ZpDiagramLineCursor*>(c))
            if (std::find(markers.begin(), markers.end(), cursor->GetMarker()) == markers.end())
            {
                // The styler is told while the cursor is still in the diagram, so that its place
                // gets redrawn.
                styler->OnAllCursorsChange(nullptr);
                diagram->RemoveCursor(cursor);
            }
    for (AnaLineMarker* marker : markers)
    {
        ZpDiagramLineCursor* existing = nullptr;
        for (IDiagramCursor* c : diagram->GetCursors())
            if (auto* cursor = dynamic_cast<ZpDiagramLineCursor*>(c); cursor && cursor->GetMarker() == marker)
                existing = cursor;
        if (existing)
        {
            if (existing->CDiagramCursor::GetPosition() != marker->GetPosition())
            {
                // Reported once at the old and once at the new position, as in a drag. An
                // unchanged cursor is not reported at all.
                styler->OnCursorChange(nullptr, existing);
                existing->SetPosition(marker->GetPosition());
                styler->OnCursorChange(nullptr, existing);
            }
        }
        else if (ZpDiagramLineCursor* cursor = factory.CreateCursor(diagram, marker))
        {
            diagram->AddCursor(cursor);
            // Gives back the reference from the creation. The diagram holds its own, which keeps
            // the pointer valid for the next call.
            cursor->Release();
            styler->OnCursorChange(nullptr, cursor);
        }
    }
    styler->UpdateWindow(window, true);
}
void CZpDiagramWindow::AddLineMarker(AnaLineObj* line, int index)
{
    if (!line)
        return;
    // The view is invalidated around the change, so both the state before and the one after are
    // redrawn.
    InvalidateObject(true, false);
    AnaLineObj::AddMarkerToLinked(line, index);
    InvalidateObject(true, true);
}

void CZpDiagramWindow::RemoveLineMarkerAt(CDiagram& diagram, AnaLineObj* line, const CPoint& point)
{
    auto* cursor = dynamic_cast<ZpDiagramLineCursor*>(diagram.GetCursorAtPoint(point, nullptr));
    if (!line || !cursor || !cursor->GetMarker())
        return;
    InvalidateObject(true, false);
    // Holds a reference of its own, because the removal may lead to the cursor being dropped, and
    // with it the reference the cursor held.
    CRefcountPtr<AnaLineMarker> marker(cursor->GetMarker());
    line->RemoveMarkerFromLinked(marker);
    InvalidateObject(true, true);
}

} // namespace quarnet
