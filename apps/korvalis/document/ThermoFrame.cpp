/*
 * Runs the child window around one thermogram: its Analysis bar, status bar, measuring tools,
 * stored place and closing. OnCreate builds the bars, and meanwhile WindowProc picks the control
 * types and OnControlCreated equips the controls. Afterwards commands change the tool set, while
 * application messages drive the maximum label, the pixel panes and the placement. GetPlace reads
 * a FramePlace from window and view, ApplyPlace puts one back, and PlaceInitially decides where
 * the first one comes from. The document is looked up anew for these tasks and may be missing.
 */
#include "korvalis/document/ThermoFrame.h"

#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/AnalysisBarPictures.h"
#include "korvalis/document/ThermoDocWatch.h"

#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "basalt/DIBWrapper.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/ImageZoom.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "korvalis/shell/ZoomComboAdapter.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/Control.h"
#include "xtp/ImageManager.h"
#include "xtp/StatusBar.h"
#include "xtp_addons/Translator.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{

// The palette colour of a pixel in the thermogram's 8-bit display bitmap; -1 without one.
COLORREF PixelColor(const CThermo* thermo, const CPoint& p)
{
    const CDIBWrapper* dib = thermo ? thermo->GetSolidDib() : nullptr;
    if (!dib || dib->IsEmpty() || dib->GetBitCount() != 8 || !dib->GetBits())
        return static_cast<COLORREF>(-1);
    const BITMAPINFOHEADER& header = dib->GetInfo()->bmiHeader;
    const int width = dib->GetWidth();
    const int height = dib->GetHeight();
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
        return static_cast<COLORREF>(-1);
    // Rows of a DIB are padded to a multiple of 4 bytes: 321 pixels take 324 bytes.
    const size_t stride = ((static_cast<size_t>(width) * 8 + 31) / 32) * 4;
    // A positive biHeight means that the rows are stored bottom-up: in a bitmap 240 high, the top
    // line y = 0 is row 239.
    const size_t row = header.biHeight > 0 ? static_cast<size_t>(height - 1 - p.y) : static_cast<size_t>(p.y);
    const BYTE index = dib->GetBits()[row * stride + static_cast<size_t>(p.x)];
    // The colour table can hold fewer than 256 entries, so the index is checked before bmiColors
    // is read with it.
    if (index >= CDIBWrapper::ColorTableEntries(header))
        return static_cast<COLORREF>(-1);
    const RGBQUAD& q = dib->GetInfo()->bmiColors[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// This and FromPlaceInfo copy the same fields in opposite directions. A field added to one must be
// added to the other, or it is lost on the way through the placement memory.
WindowPlaceInfo ToPlaceInfo(const FramePlace& place)
{
    WindowPlaceInfo info;
    info.position = place.rect;
    info.nParam1 = place.nParam1;
    info.nParam2 = place.nParam2;
    info.FlagsParam = place.flags;
    info.dParam1 = place.dParam1;
    info.dParam2 = place.dParam2;
    info.dParam3 = place.dParam3;
    return info;
}

FramePlace FromPlaceInfo(const WindowPlaceInfo& info)
{
    FramePlace place;
    place.rect = info.position;
    place.nParam1 = info.nParam1;
    place.nParam2 = info.nParam2;
    place.flags = info.FlagsParam;
    place.dParam1 = info.dParam1;
    place.dParam2 = info.dParam2;
    place.dParam3 = info.dParam3;
    return place;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long RoundHalfAway(double v)
{
    return static_cast<long>(std::lround(v));
}

// Menu 1157: one popup per tool group, in the order of the group buttons on the bar. Each holds
// the group's tools and the group's own commands (deleting its objects, spot seeking, profiles),
// which the document handles.
std::vector<afx::MenuItemTemplate> ToolGroupMenu()
{
    using Item = afx::MenuItemTemplate;
    const Item sep{nullptr, 0, MF_SEPARATOR};
    auto popup = [](const char* text, std::vector<Item> items) { return Item{text, 0, MF_POPUP, std::move(items)}; };
    // OnControlCreated fetches a popup by its position in this list, using the menu index stored
    // in the tool group. Moving a popup therefore needs a matching change of those indexes.
    return {
        popup("Select", {{"OV0069_Selection Tool", 42},
                         {"OV0070_Connection Tool", 33515},
                         {"QV000646_Zoom Tool", 33516},
                         {"M0030_Clip Rect", 33517},
                         sep,
                         {"**(QV000280_Delete Selection)\tDel", 371},
                         {"QV000676_Delete All Objects", 373}}),
        popup("Spots", {{"OV0057_Spot", 33518},
                        sep,
                        {"QV001135_Hottest Spot", 33531},
                        {"**(OV0060_Hot/Cold Spots) ...", 33519},
                        sep,
                        {"OV0059_Delete Spots", 374}}),
        popup("Lines", {{"OV0061_Free Line", 30},
                        {"OV0062_Horizontal Line", 31},
                        {"OV0063_Vertical Line", 32},
                        {"OV0064_Polyline", 33},
                        {"S0044_Cross Line", 34},
                        sep,
                        {"QV000112P_On-Image Profiles", 33532},
                        sep,
                        {"OV0066_Delete Lines", 375}}),
        popup("Areas", {{"OV0431_Rectangle", 38},
                        {"OV0432_Ellipse", 39},
                        {"S0036_Circle", 40},
                        {"OV0433_Polygon", 41},
                        sep,
                        {"OV0435_Delete Areas", 376}}),
        popup("Rulers", {{"S0045_Ruler", 43},
                         {"S0045A_Horizontal Ruler", 44},
                         {"S0045B_Vertical Ruler", 45},
                         {"QV001999_Measure Line", 46},
                         {"QV002000_Measure Angle", 47},
                         sep,
                         {"QV002001_Delete Rulers", 377},
                         {"QV002002_Delete Measures", 378}}),
        popup("Drawings", {{"OV0427_Note", 228},
                           {"OV0428_Arrow", 222},
                           {"OV0431_Rectangle", 225},
                           {"OV0432_Ellipse", 226},
                           sep,
                           {"QV002003_Delete Draw Objects", 379}}),
    };
}
} // namespace

// MFC can create the frame from its runtime class, which needs the constructor without arguments.
// In the map below whole id ranges share one handler, and a tool's command id is passed on as its
// kind.
IMPLEMENT_DYNCREATE(ThermoFrame, MdiChildFrame)

BEGIN_MESSAGE_MAP(ThermoFrame, MdiChildFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_SIZE()
ON_WM_MDIACTIVATE()
ON_COMMAND_RANGE(30, 47, OnToolCommand)
ON_UPDATE_COMMAND_UI_RANGE(30, 47, OnUpdateToolCommand)
ON_COMMAND_RANGE(222, 228, OnToolCommand)
ON_UPDATE_COMMAND_UI_RANGE(222, 228, OnUpdateToolCommand)
ON_COMMAND_RANGE(33515, 33518, OnToolCommand)
ON_UPDATE_COMMAND_UI_RANGE(33515, 33518, OnUpdateToolCommand)
ON_COMMAND_RANGE(33509, 33514, OnToolGroupCommand)
ON_UPDATE_COMMAND_UI_RANGE(33509, 33514, OnUpdateToolCommand)
ON_COMMAND_RANGE(33468, 33468, OnToolGroupCommand)
ON_UPDATE_COMMAND_UI_RANGE(33468, 33468, OnUpdateToolCommand)
ON_WM_DESTROY()
ON_COMMAND(ThermoFrame::kZoomBoxId, OnZoomBoxSelect)
ON_COMMAND(33532, OnProfilesCommand)
ON_UPDATE_COMMAND_UI(33532, OnUpdateProfilesCommand)
END_MESSAGE_MAP()

ThermoFrame::ThermoFrame() : AppMessageSubscriber(1), m_statusBar(std::make_unique<CXTPStatusBar>()) {}

ThermoFrame::~ThermoFrame()
{
    // The tool set and status bar go first, then the command bars.
    ProjectManager::RemoveObserver(*this);
    // The zoom adapter was given a control that belongs to the command bars, so it has to go
    // before them.
    m_zoomAdapter.reset();
    m_statusBar.reset();
    m_commandBars.reset();
}

int ThermoFrame::ToolGroupMenuPosition(UINT groupId)
{
    // Every frame's set has the same groups; a set of its own answers for all.
    static const AnaToolSet tools;
    const AnaToolGroup* group = tools.FindGroup(groupId);
    // The -1 tells OnControlCreated that the id is not a group button and gets no menu.
    return group ? group->GetMenuIndex() : -1;
}

void ThermoFrame::RegisterToolGroupMenu()
{
    // The menu is registered once for the whole process and shared by the frames. Should the
    // registration throw, call_once lets the next caller try again.
    static std::once_flag once;
    std::call_once(once, [] { afx::RegisterMenu(nullptr, kToolGroupMenuId, ToolGroupMenu()); });
}

namespace
{
// What each control of the "Analysis" bar does, shown when the mouse rests on it (translation key
// and default text).
struct BarTip
{
    UINT id;
    const char* text;
};
constexpr BarTip kBarTips[] = {
    {33508, "IR009_Zoom"},        {32788, "M0016_Undo"},
    {33026, "M0017_Redo"},        {33509, "QV002010_Select, Zoom and Clip"},
    {33510, "QV002011_Spots"},    {33511, "QV002012_Lines"},
    {33512, "QV002013_Areas"},    {33513, "QV002014_Rulers and Measures"},
    {33514, "QV002015_Drawings"}, {371, "QV000280_Delete Selection"},
    {33095, "M0093_Play Sound"},  {33096, "QV002016_Image Maximum"},
};
} // namespace

void ThermoFrame::OnControlCreated(UINT id, CXTPControl* control)
{
    if (!control)
        return;
    // The bar translates its controls once they are all made, tooltips included.
    for (const BarTip& tip : kBarTips)
        if (tip.id == id)
            control->SetTooltip(tip.text);
    if (id == kZoomBoxId)
    {
        auto* combo = dynamic_cast<CXTPControlComboBox*>(control);
        // The adapter is bound to the document created last and not to the frame's active one.
        // Without a combo box or a document no adapter is made, and OnZoomBoxSelect then does
        // nothing.
        if (combo && ThermoDoc::GetLastCreated())
            m_zoomAdapter = std::make_unique<CZoomComboAdapter>(combo, ThermoDoc::GetLastCreated());
        return;
    }
    if (id == 33096)
    {
        // Kept so that UpdateMaximumLabel can write the caption later; until this control has been
        // made, that method returns at once.
        m_maxLabel = control;
        m_maxLabel->SetStyle(xtpButtonCaption);
        m_maxLabel->SetFlags(59);
        return;
    }
    const int position = ToolGroupMenuPosition(id);
    auto* popup = dynamic_cast<CXTPControlPopup*>(control);
    // The rest is for group buttons that were made as popups; other controls are finished here.
    if (position < 0 || !popup)
        return;
    RegisterToolGroupMenu();
    CMenu menu;
    if (!menu.LoadMenu(kToolGroupMenuId))
        return;
    if (CMenu* groupMenu = menu.GetSubMenu(position))
    {
        popup->SetCommandBar(groupMenu);
        // The popup has a command bar of its own, whose items are translated here when the menu is
        // attached.
        if (CXTPCommandBar* bar = popup->GetCommandBar())
            CTranslator::instance().TranslateControls(bar->GetControls());
    }
}

void ThermoFrame::OnDestroy()
{
    // Done as soon as the window goes, so that a project change no longer reaches a frame without
    // one.
    ProjectManager::RemoveObserver(*this);
    m_zoomAdapter.reset();
    MdiChildFrame::OnDestroy();
}

void ThermoFrame::OnZoomBoxSelect()
{
    if (m_zoomAdapter)
        m_zoomAdapter->OnSelect();
}

bool ThermoFrame::CreateAnalysisBar()
{
    std::vector<UINT> ids;
    // A layout already known under this id is kept, so the list below is a fallback, and a second
    // frame finds it registered. A 0 in the list is a separator.
    if (!quarnet::xtp::FindToolBar(kAnalysisBarId, ids))
        quarnet::xtp::RegisterToolBar(
            nullptr, kAnalysisBarId,
            {33508, 0, 32788, 33026, 0, 33509, 33510, 33511, 33512, 33513, 33514, 0, 371, 0, 33095, 33096});
    m_commandBars.reset(CXTPCommandBars::CreateCommandBars());
    if (!m_commandBars)
        return false;
    // The site has to be known before the bar is loaded, because the messages about new controls
    // that WindowProc answers are sent to the site's window.
    m_commandBars->SetSite(this);
    m_commandBars->EnableDocking();
    CXTPToolBar* bar = m_commandBars->Add(TranslateText("M0057", "Analysis"), xtpBarTop);
    if (!bar)
        return false;
    bar->EnableDocking(96);
    bar->ShowGripper(FALSE);
    bar->SetIconSize(CSize(16, 16));
    RegisterAnalysisBarPictures(kAnalysisBarId);
    if (CXTPImageManager* images = m_commandBars->GetImageManager())
    {
        const std::vector<UINT>& pictures = AnalysisBarPictureIds();
        images->SetIcons(kAnalysisBarId, pictures.data(), static_cast<int>(pictures.size()), CSize(16, 16));
    }
    if (!bar->LoadToolBar(kAnalysisBarId))
        return false;
    CTranslator::instance().TranslateControls(bar->GetControls());
    return true;
}

LRESULT ThermoFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // TRUE reports that a control type was chosen here; FALSE leaves the choice to the toolkit.
    if (message == WM_XTP_CREATECONTROL && lParam)
    {
        auto* cc = reinterpret_cast<XTP_CREATECONTROL*>(lParam);
        if (cc->nID == 33096)
            cc->controlType = xtpControlLabel;
        else if (cc->nID == 33508 || cc->nID == 33533)
            cc->controlType = xtpControlComboBox;
        // Only the bar's own buttons open popups; the items of those popups stay plain buttons.
        else if (cc->bToolBar && (m_tools.FindTool(cc->nID) || m_tools.FindGroup(cc->nID)))
            cc->controlType = xtpControlSplitButtonPopup;
        else
            return FALSE;
        return TRUE;
    }
    if (message == WM_XTP_AFTERCREATECONTROL && lParam)
    {
        auto* cc = reinterpret_cast<XTP_CREATECONTROL*>(lParam);
        // An id can occur both on the bar and in a popup, as 371 does, so the bar flag decides
        // which control is equipped.
        if (cc->bToolBar)
            OnControlCreated(cc->nID, cc->pControl);
        return 0;
    }
    const LRESULT result = MdiChildFrame::WindowProc(message, wParam, lParam);
    // The base class handles the message first, and with it OnDestroy, which drops the zoom
    // adapter while its combo box still exists. The message is tested before the member because an
    // MFC frame deletes itself during WM_NCDESTROY, after which members must not be touched.
    if (message == WM_DESTROY && m_commandBars)
        m_commandBars->RemoveAll();
    return result;
}

BOOL ThermoFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!MdiChildFrame::PreCreateWindow(cs))
        return FALSE;
    // Removes the sunken border that would otherwise surround the client area.
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

int ThermoFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (MdiChildFrame::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The panes take the width of these sample texts (unless the program's strings give others).
    static const struct
    {
        UINT id;
        const char* sample;
    } kSamples[] = {{33447, "HHH"},
                    {33445, "(999, 999) - 999.00 CC"},
                    {33446, "E=0.99 A=99.00"},
                    {33422, "0000/00/00"},
                    {33423, "00:00:00.000"}};
    for (const auto& sample : kSamples)
    {
        // Runs before SetIndicators, which loads the string of a pane's id to measure its width. A
        // string that is already there is left alone.
        CString text;
        if (!AfxLoadString(sample.id, text))
            afx::RegisterStrings(nullptr, {{sample.id, sample.sample}});
    }
    // A status bar that cannot be made is left out; the frame works without it.
    if (m_statusBar->CreateEx(this, 0, kStatusBarStyle, kStatusBarId))
    {
        m_statusBar->SetIndicators(kIndicators, 5);
        // Pane 1 shows the value under the cursor, the longest text, and takes the width the other
        // panes leave.
        m_statusBar->SetPaneStyle(1, m_statusBar->GetPaneStyle(1) | SBPS_STRETCH);
        // The panes stay empty until there is a pixel or a time stamp to show.
        for (int i = 0; i < 5; ++i)
            m_statusBar->SetPaneText(i, "");
    }
    else
    {
        // A null pointer is the sign for no status bar, and the methods that use it later test for
        // that.
        m_statusBar.reset();
    }
    // Unlike the status bar, the Analysis bar is required: returning -1 makes Windows destroy the
    // new window.
    if (!CreateAnalysisBar())
        return -1;
    // Covers a frame that is made while automation is already active; later changes arrive as
    // messages 22, 54 and 55.
    EnableCloseButton(!IsAutomationModeActive());
    ProjectManager::AddObserver(*this);
    RecalcLayout();
    return 0;
}

void ThermoFrame::OnProjectChanged(ProjectManager& /*manager*/)
{
    if (ThermoDoc* doc = GetActiveThermoDoc())
        doc->UpdateTitle(nullptr);
}

BOOL ThermoFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The end of a move or resize that the placement memory records changes the stored place.
    if (message == WM_EXITSIZEMOVE &&
        WindowPlacementMemory::Instance().OnFrameMessage(WindowKind::ThermogramFrame, message))
        if (ThermoDoc* doc = ThermoDoc::GetLastCreated())
            doc->SetModifiedFlag(TRUE);
    return MdiChildFrame::OnWndMsg(message, wParam, lParam, pResult);
}

ThermoDoc* ThermoFrame::GetActiveThermoDoc() const
{
    // The cast away from const is needed to call GetActiveDocument. The result is null without a
    // document or with one of another class, so callers must test it.
    return dynamic_cast<ThermoDoc*>(const_cast<ThermoFrame*>(this)->GetActiveDocument());
}

ThermoView* ThermoFrame::GetThermoView() const
{
    return dynamic_cast<ThermoView*>(GetActiveView());
}

void ThermoFrame::RequestClose()
{
    // SendMessage runs OnClose before it returns, so the flag has to be set first.
    m_closeWithoutSaving = 0;
    SendMessage(WM_CLOSE);
}

void ThermoFrame::RequestCloseWithoutSaving()
{
    m_closeWithoutSaving = 1;
    SendMessage(WM_CLOSE);
}

void ThermoFrame::OnClose()
{
    // Automation blocks closing altogether, including a close requested without saving.
    if (IsAutomationModeActive())
        return;
    ThermoDoc* doc = GetActiveThermoDoc();
    // A document that may be dropped unsaved skips the question; otherwise a false answer from
    // SaveModified keeps the window open.
    if (doc && !m_closeWithoutSaving && !ThermoDocFileCommands(doc, this).SaveModified())
        return;
    // The base class asks about modified documents on its own, so the flag is cleared to avoid a
    // second question.
    if (doc)
        doc->SetModifiedFlag(FALSE);
    MdiChildFrame::OnClose();
}

void ThermoFrame::OnSysCommand(UINT command, LPARAM lParam)
{
    MdiChildFrame::OnSysCommand(command, lParam);
    // Windows uses the low four bits of the command internally. A double click on the caption
    // sends 0xF032, which matches SC_MAXIMIZE, 0xF030, only after masking.
    const UINT masked = command & 0xFFF0;
    // The maximised state is part of the stored place.
    if (masked == SC_MAXIMIZE || masked == SC_RESTORE)
        if (ThermoDoc* doc = GetActiveThermoDoc())
            doc->SetModifiedFlag(TRUE);
}

// While the window is still being created there is no bar yet and the base class does the layout.
// The status bar object exists from the constructor on, so its window handle is tested and not
// just the pointer.
void ThermoFrame::RecalcLayout(BOOL notify)
{
    // The status bar belongs to the frame's site: it takes the bottom, the view the rest.
    if (m_commandBars || (m_statusBar && m_statusBar->GetSafeHwnd()))
        quarnet::xtp::LayoutSite(this);
    else
        MdiChildFrame::RecalcLayout(notify);
}

void ThermoFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated)
{
    MdiChildFrame::OnMDIActivate(activate, activated, deactivated);
    // The view's tools forget a Ctrl key held while another window had the focus.
    if (CView* view = GetActiveView())
        view->SendMessage(WM_KEYUP, VK_CONTROL, 0);
}

void ThermoFrame::UpdateMaximumLabel()
{
    if (!m_maxLabel)
        return;
    ThermoDoc* doc = GetActiveThermoDoc();
    CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    if (!thermo || !doc->GetWatch())
        return;
    // The document's watch keeps the extremes computed once per change.
    double maximum = 0;
    const double minimum = doc->GetWatch()->GetExtremes(&maximum);
    // A minimum above the maximum means that the extremes could not be computed. The old caption
    // then stays.
    if (minimum > maximum)
        return;
    CString caption;
    caption.Format("%s: %s", static_cast<LPCTSTR>(TranslateText("S0196", "Maximum")),
                   static_cast<LPCTSTR>(T2SU(thermo, maximum, -1, 1)));
    m_maxLabel->SetCaption(caption);
}

void ThermoFrame::OnSize(UINT type, int cx, int cy)
{
    MdiChildFrame::OnSize(type, cx, cy);
}

CString ThermoFrame::FormatCorrectionText(const CThermo* thermo, double emissivity, double ambient)
{
    CString text;
    if (!thermo)
        return text;
    // The presence bits decide which parts appear. With both, an emissivity of 0.95 gives E=0.95
    // followed by A= and the ambient temperature; with the ambient alone the text starts with a
    // blank.
    if (thermo->m_presence & CThermo::pfEmissivity)
        text.Format("E=%.2f", emissivity);
    if (thermo->m_presence & CThermo::pfAmbient)
    {
        CString a;
        a.Format(" A=%s", static_cast<LPCTSTR>(T2S(thermo, ambient)));
        text += a;
    }
    return text;
}

ThermoFrameStatus ThermoFrame::ComputePixelStatus(ThermoDoc* document, const CPoint& p, bool inside)
{
    ThermoFrameStatus status;
    double emissivity = 1.0, ambient = 20.0;
    ThermoPicture* picture = document ? document->GetPicture() : nullptr;
    // Only a pixel's swatch needs the rendered picture; the correction text alone does not render it
    // (it is rendered when shown, after the frame's palette and range are settled).
    CThermo* thermo = picture ? (inside ? picture->GetThermoWithDib() : picture->GetThermo()) : nullptr;
    // Without a document or thermogram the default status is returned, and ShowPixelInfo puts its
    // texts into the panes in place of the old ones.
    if (!document || !thermo)
        return status;
    double value = 0;
    CString pixelText;
    // A pixel brings its own emissivity and ambient temperature along with its value. Outside the
    // image, or when the lookup fails, the document's general values are used, so the correction
    // text can be formed in both cases.
    if (inside && document->GetPixelInfoAt(p, &value, &emissivity, &ambient, &pixelText))
    {
        status.valueText.Format("%s - (%d; %d)", static_cast<LPCTSTR>(T2SU(thermo, value, -1, 1)), p.x, p.y);
        if (!pixelText.IsEmpty())
            status.valueText += " - " + pixelText;
        status.swatch = PixelColor(thermo, p);
    }
    else
    {
        document->GetEmissivityValues(&emissivity, &ambient);
    }
    status.correctionText = FormatCorrectionText(thermo, emissivity, ambient);
    return status;
}

void ThermoFrame::SetPaneTextIfChanged(int pane, const CString& text)
{
    // The comparison spares a repaint when nothing has changed. The count is checked because a
    // status bar may be missing or have fewer panes.
    if (m_statusBar && m_statusBar->GetCount() > pane && m_statusBar->GetPaneText(pane) != text)
        m_statusBar->SetPaneText(pane, text);
}

void ThermoFrame::ShowPixelInfo(ThermoDoc* document, const CPoint& imagePoint, bool inside)
{
    const ThermoFrameStatus status = ComputePixelStatus(document, imagePoint, inside);
    // The bar is repainted for the swatch when its colour differs from the one last shown, not for
    // every new pixel.
    if (status.swatch != m_swatch)
    {
        m_swatch = status.swatch;
        if (m_statusBar && m_statusBar->m_hWnd)
            m_statusBar->Invalidate();
    }
    SetPaneTextIfChanged(1, status.valueText);
    SetPaneTextIfChanged(2, status.correctionText);
}

void ThermoFrame::UpdatePixelInfoFromCursor(ThermoDoc* document)
{
    ThermoView* view = GetThermoView();
    // Cursor coordinates make sense for the view's own document alone, so a call for another one
    // is ignored.
    if (!view || !document || view->GetDocument() != document)
        return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    view->ScreenToClient(&cursor);
    CRect client;
    view->GetClientRect(&client);
    CPoint imagePoint(0, 0);
    bool inside = false;
    // With the cursor outside the view, inside stays false: the value and the swatch are cleared
    // and the general correction text remains.
    if (client.PtInRect(cursor))
    {
        // Adding the scroll position gives the point on the whole zoomed image: a cursor at (10,
        // 20) with the view scrolled by (100, 50) becomes (110, 70). The document then converts
        // that to an image pixel.
        const CPoint logical = cursor + view->GetScrollPosition();
        document->ViewToImagePoint(imagePoint, logical);
        inside = document->GetImageRect().PtInRect(imagePoint) != FALSE;
    }
    ShowPixelInfo(document, imagePoint, inside);
}

void ThermoFrame::ShowImageTimestamp(const CThermo* thermo)
{
    CString date, time;
    ImageTimestampDisplayString(thermo, &date, &time);
    SetPaneTextIfChanged(3, date);
    SetPaneTextIfChanged(4, time);
}

int ThermoFrame::StandardZoomPercent(const SIZE& imageSize)
{
    return static_cast<int>(RoundHalfAway(GetImageStandardZoom(imageSize, 1.0) * 100.0));
}

int ThermoFrame::ZoomPercentFromRatio(const SIZE& imageSize, double ratio)
{
    // The ratio is relative to the standard zoom: with a standard of 200 percent, 0.5 gives 100.
    const double percent = static_cast<double>(StandardZoomPercent(imageSize)) * ratio;
    if (!(percent > 0)) // also NaN from a crafted place
        return 0;
    // The limit is applied before the conversion, since a double too large for an int has no
    // defined result.
    if (percent >= kMaxZoomPercent)
        return kMaxZoomPercent;
    return static_cast<int>(RoundHalfAway(percent));
}

CRect ThermoFrame::InitialPlaceRect(const SIZE& imageSize, const RECT& frameExtra)
{
    const double s = GetImageStandardZoom(imageSize, 1.0);
    // The zoomed image is widened by the frame's thickness on its four sides and then by a tenth
    // of the sum at either end. An image shown at 640 x 480 with extras of 8, 50, 8 and 22 gives
    // 656 x 552, then 786 x 662.
    CRect r(0, 0, static_cast<int>(RoundHalfAway(imageSize.cx * s)), static_cast<int>(RoundHalfAway(imageSize.cy * s)));
    r.left -= frameExtra.left;
    r.top -= frameExtra.top;
    r.right += frameExtra.right;
    r.bottom += frameExtra.bottom;
    const int dx = r.Width() / 10;
    const int dy = r.Height() / 10;
    r.InflateRect(dx, dy);
    // The result starts at (0, 0), so it carries a size and no chosen position on the screen.
    r.OffsetRect(-r.left, -r.top);
    return r;
}

bool ThermoFrame::GetPlace(FramePlace& place)
{
    ThermoDoc* doc = GetActiveThermoDoc();
    if (!doc)
        return false;
    WINDOWPLACEMENT wp{};
    // Windows requires the length to be filled in before the call.
    wp.length = sizeof(wp);
    GetWindowPlacement(&wp);
    // This is the rectangle of the restored window even while it is maximised or minimised; the
    // maximised state travels separately in flags.
    place.rect = wp.rcNormalPosition;
    place.flags = wp.showCmd == SW_SHOWMAXIMIZED ? 1 : 0;
    place.dParam1 = 0;
    place.dParam2 = 0;
    place.nParam1 = place.nParam2 = 0;
    if (ThermoView* view = GetThermoView())
    {
        const CPoint scroll = view->GetScrollPosition();
        place.nParam1 = scroll.x;
        place.nParam2 = scroll.y;
        place.dParam2 = view->IsFitToWindow() ? 1.0 : 0.0;
    }
    const CRect image = doc->GetImageRect();
    const int standard = StandardZoomPercent(CSize(image.Width(), image.Height()));
    // The zoom is stored relative to the standard zoom, so that it carries over to an image of
    // another size. At 150 percent with a standard of 200 the ratio is 0.75; ZoomPercentFromRatio
    // turns it back.
    place.dParam3 = standard > 0 ? doc->GetDisplay().GetZoomPercent() / static_cast<double>(standard) : 0.0;
    return true;
}

void ThermoFrame::ApplyPlace(const FramePlace& place)
{
    ThermoDoc* doc = GetActiveThermoDoc();
    if (!doc)
        return;
    // Set before anything moves, so that a message 16 arriving during the calls below does not
    // start PlaceInitially again.
    m_placed = 1;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    // Starting from the current placement keeps the settings that a FramePlace does not hold.
    GetWindowPlacement(&wp);
    wp.rcNormalPosition = place.rect;
    SetSnappedWindowPlacement(&wp);
    if (ThermoView* view = GetThermoView())
    {
        // The lowest bit of the whole number carries the setting; GetPlace stores 1.0 for a fitted
        // view and 0.0 otherwise.
        const bool fit = (static_cast<long long>(place.dParam2) & 1) != 0;
        view->SetFitToWindow(fit);
        if (!fit)
        {
            const CRect image = doc->GetImageRect();
            // A fitted view takes its zoom from the window, so the stored zoom and scroll position
            // apply to the other case. The zoom comes first because the range in which the view
            // can scroll depends on it.
            doc->GetDisplay().SetZoomPercent(ZoomPercentFromRatio(CSize(image.Width(), image.Height()), place.dParam3));
            view->ScrollToPosition(CPoint(place.nParam1, place.nParam2));
        }
    }
    // Maximising comes last, when the normal rectangle is already in place for a later restore.
    if (CMDIFrameWnd* main = GetMDIFrame())
    {
        if (place.flags)
            main->MDIMaximize(this);
        else
            main->MDIRestore(this);
    }
}

void ThermoFrame::PlaceInitially()
{
    ThermoDoc* doc = GetActiveThermoDoc();
    if (m_placed || !doc)
        return;
    // While the set's first frame is still being read the document shows its small placeholder:
    // the place is made once the frame is on show (message 16), for the image's own size.
    if (!doc->GetFramePreloadImage(true))
        return;
    WindowPlaceInfo remembered;
    // A remembered place wins; the size computed from the image is used when there is none.
    if (WindowPlacementMemory::Instance().FindPlace(WindowKind::ThermogramFrame, this, remembered))
    {
        ApplyPlace(FromPlaceInfo(remembered));
        return;
    }
    const CRect image = doc->GetImageRect();
    // The frame's own border and caption, and the room its bars take around the view.
    RecalcLayout();
    CRect window, inner;
    GetWindowRect(&window);
    if (ThermoView* view = GetThermoView())
        view->GetWindowRect(&inner);
    else
    {
        GetClientRect(&inner);
        ClientToScreen(&inner);
    }
    // Both rectangles are in screen coordinates, and their differences are the thickness of what
    // surrounds the view. A window starting at 100 with its view at 108 has 8 pixels on the left.
    const CRect extra(inner.left - window.left, inner.top - window.top, window.right - inner.right,
                      window.bottom - inner.bottom);
    FramePlace place;
    place.rect = InitialPlaceRect(CSize(image.Width(), image.Height()), extra);
    // A ratio of 1.0 selects the standard zoom, the one InitialPlaceRect used for the size.
    place.dParam3 = 1.0;
    ApplyPlace(place);
}

void ThermoFrame::ForgetPlace()
{
    // Lets the next message 16 from the document place the frame again.
    m_placed = 0;
    if (m_swatch != static_cast<COLORREF>(-1))
    {
        m_swatch = static_cast<COLORREF>(-1);
        if (m_statusBar && m_statusBar->m_hWnd)
            m_statusBar->Invalidate();
    }
    // Pane 0 is left alone; the loop empties the value, correction, date and time.
    for (int pane = 1; pane < 5; ++pane)
        SetPaneTextIfChanged(pane, CString());
}

void ThermoFrame::SelectTool(UINT kind)
{
    m_tools.SelectTool(kind);
    ShowCurrentToolOnGroupButton();
}

void ThermoFrame::ShowCurrentToolOnGroupButton()
{
    const AnaToolGroup* group = m_tools.GetCurrentGroup();
    const AnaTool* tool = m_tools.GetCurrentTool();
    CXTPToolBar* bar = m_commandBars ? m_commandBars->GetToolBar(kAnalysisBarId) : nullptr;
    // Icon ids are the tools' kinds, so the group's button takes on the picture of the tool in
    // use.
    if (group && tool && bar)
        if (CXTPControl* button = bar->GetControls()->FindControl(static_cast<int>(group->GetCommandId())))
            button->SetIconId(static_cast<int>(tool->GetKind()));
}

void ThermoFrame::OnToolCommand(UINT id)
{
    SelectTool(id);
}

void ThermoFrame::OnToolGroupCommand(UINT id)
{
    // The current group's button returns to the selection tool; another group's button brings
    // back the tool last chosen in that group.
    const AnaToolGroup* group = m_tools.FindGroup(id);
    if (group && group == m_tools.GetCurrentGroup())
        m_tools.SelectTool(AnaToolSet::kSelectionTool);
    else
        m_tools.ActivateGroup(id);
    // Both branches can change the current tool, so the button is brought up to date after either.
    ShowCurrentToolOnGroupButton();
}

void ThermoFrame::OnUpdateToolCommand(CCmdUI* cmdUI)
{
    // The current tool is tried first, then the other tools, and an id that is no tool is taken as
    // a group button. A tool's own UpdateToolButton decides how its button looks.
    AnaTool* current = m_tools.GetCurrentTool();
    if (current && current->GetKind() == cmdUI->m_nID)
    {
        current->UpdateToolButton(cmdUI, true);
        return;
    }
    if (AnaTool* tool = m_tools.FindTool(cmdUI->m_nID))
    {
        tool->UpdateToolButton(cmdUI, false);
        return;
    }
    const AnaToolGroup* group = m_tools.FindGroup(cmdUI->m_nID);
    cmdUI->Enable(TRUE);
    // A group button is checked while its group is current and really holds the current tool.
    cmdUI->SetCheck(group && group == m_tools.GetCurrentGroup() && current && group->Contains(current->GetKind()) ? 1
                                                                                                                  : 0);
}

void ThermoFrame::OnProfilesCommand()
{
    auto* profiles = dynamic_cast<AnaToolGroupProfile*>(m_tools.FindGroup(AnaToolGroupProfile::kCommandId));
    if (!profiles)
        return;
    const bool on = !profiles->GetOnImageProfiles();
    profiles->SetOnImageProfiles(on);
    // The new setting reaches tools and objects before the tool may change below.
    ApplyOnImageProfiles(on);
    // Turning them on gives the line tools' button a press: a current line group gives way to the
    // selection tool.
    if (on)
        OnToolGroupCommand(AnaToolGroupProfile::kCommandId);
    if (ThermoView* view = GetThermoView())
        view->Invalidate();
}

void ThermoFrame::ApplyOnImageProfiles(bool on)
{
    // The tools are told first, even without a document, so that lines drawn later follow the
    // setting; the loop further down covers the profiles already there.
    for (const auto& tool : m_tools.GetTools())
        if (auto* line = dynamic_cast<AnaToolPolyline*>(tool.get()))
            line->SetOnImageProfiles(on);
    ThermoDoc* doc = GetActiveThermoDoc();
    if (!doc || !doc->GetAnalysisObjects())
        return;
    // Works on a copy of the list, so the loop stays valid should a setter cause the collection to
    // change.
    const std::vector<AnaObject*> objects = doc->GetAnalysisObjects()->GetObjects();
    for (AnaObject* object : objects)
        if (auto* profile = dynamic_cast<AnaProfObj*>(object))
            profile->SetShowOnImageProfile(on);
}

void ThermoFrame::OnUpdateProfilesCommand(CCmdUI* cmdUI)
{
    const auto* profiles = dynamic_cast<AnaToolGroupProfile*>(m_tools.FindGroup(AnaToolGroupProfile::kCommandId));
    cmdUI->Enable(profiles != nullptr);
    // Shows the state kept in the tool group, the same one that OnProfilesCommand flips.
    cmdUI->SetCheck(profiles && profiles->GetOnImageProfiles() ? 1 : 0);
}

void ThermoFrame::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case 22:
    case 54:
    case 55:
        if (m_hWnd)
            EnableCloseButton(!IsAutomationModeActive());
        break;
    case 25:
        // A minimised frame is left out here and in the answer to message 43.
        if (m_hWnd && !IsIconic())
            WindowPlacementMemory::Instance().RememberPlaces(WindowKind::ThermogramFrame);
        break;
    case 43:
        // The sender is the one collecting places. This frame answers when thermogram frames are
        // asked for and it has a document to take the place from.
        if (auto* finder = dynamic_cast<WindowWithPlaceFinder*>(message.source))
        {
            FramePlace place;
            if (m_hWnd && !IsIconic() && message.param == WindowKind::ThermogramFrame && GetPlace(place))
                finder->AddAnswer(this, ToPlaceInfo(place));
        }
        break;
    case 39:
        // Several documents may send this message, so the label follows only the one shown in this
        // frame.
        if (ThermoDoc* doc = GetActiveThermoDoc(); doc && message.source == static_cast<AppMessageSender*>(doc))
            UpdateMaximumLabel();
        break;
    case 27:
        // No object and parameter 2: the value and swatch are cleared, and the correction text is
        // formed anew from the document's general values.
        if (!message.data && message.param == 2 && m_hWnd)
            ShowPixelInfo(GetActiveThermoDoc(), CPoint(0, 0), false);
        break;
    case 16:
        // The document has a frame on show, so the image size is known. Once m_placed is set,
        // later messages of this kind leave the window where the user put it, until ForgetPlace
        // clears the flag.
        if (ThermoDoc* doc = GetActiveThermoDoc();
            !m_placed && m_hWnd && doc && message.source == static_cast<AppMessageSender*>(doc) && GetThermoView())
            PlaceInitially();
        break;
    default:
        break;
    }
}
} // namespace quarnet
