/*
 * Runs the analysis window: it hosts the analysis view, the "Image View" and "Tools" bars and the
 * context menus, and turns commands into calls on the view. Most shape, tool and visual-layer
 * commands go through m_ui, which the constructor builds on the view and the tool manager; the
 * frame itself handles zoom, printing, copying, notations and visual counterparts. SetFolder makes
 * a measurement order from the folder's list and gives it to the view, and RefreshOrder later
 * brings that order up to date while keeping the focus on a sensible image. Commands are offered
 * first to the view, then to this frame and last to the main window. The view reports back through
 * its event sink, which the frame joins in its constructor and leaves in its destructor.
 */
#include "olvex/OvAnalysisFrame.h"

#include "afx/MessageBox.h"
#include "basalt/KeyState.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/DialogPropertyInspector.h"
#include "basalt/Drawing.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "olvex/AnaToolManager.h"
#include "olvex/AnalysisMenus.h"
#include "olvex/AnalyzerResources.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic_desk/MeasurementDrawing.h"
#include "ovlogic_desk/MeasurementPropInspectorUndoProvider.h"
#include "ovlogic_desk/OvAnalysisPrintView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "ovlogic_desk/OvFrameAnnoEditor.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp_addons/Translator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
constexpr UINT kMainPaneId = 0xE900; // AFX_IDW_PANE_FIRST
// Commands.
constexpr UINT kSelectionTool = 32833, kConnectionTool = 32834;
// The message map covers lines, areas and spots with one range from kLinesGroup to kSpotsGroup,
// 32860 to 32862. The three numbers must therefore stay adjacent, with lines lowest and spots
// highest.
constexpr UINT kSpotsGroup = 32862, kLinesGroup = 32860, kAreasGroup = 32861, kNotesGroup = 33054;
// 57609 is also the main menu's "Print All" with Ctrl+P, and 57634 below is its "Copy". When those
// commands are routed to this frame, they open the print preview and copy the focused image with
// its details.
constexpr UINT kPrint = 57607, kPrintImage = 33046, kPrintPreview = 57609, kPrintImagePreview = 33047;
constexpr UINT kCopyWithDetails = 57634, kCopyInfrared = 33027, kCopyNotations = 33043, kCopyVisual = 33044;
constexpr UINT kAdjustView = 33023, kMultiImage = 32828;
constexpr UINT kZoomIn = 32784, kZoomOut = 32785, kStandardZoom = 32786, kAutoZoom = 32787;
constexpr UINT kMeasurementDetails = 33024, kNextImage = 32789, kPreviousImage = 32790;
constexpr UINT kPictureInPictureCommand = 33123, kFusion = 33084, kEnhanceDetails = 33085;
constexpr UINT kSelectAll = 32899, kDeleteAll = 32907, kDeleteSelection = 32883;
// Some of these pairs are used as ranges in the message map: 32884 to 32885 for deleting spots and
// lines, 33081 to 33082 for areas and 33059 to 33060 for notes. Renumbering one of them can make a
// range take in foreign commands or miss its own.
constexpr UINT kSelectSpots = 32891, kDeleteSpots = 32884, kSelectLines = 32889, kDeleteLines = 32885;
constexpr UINT kSelectAreas = 33081, kDeleteAreas = 33082, kSelectNotes = 33059, kDeleteNotes = 33060;
constexpr UINT kParameters = 32981, kHottestSpot = 33098, kHotSpots = 32832, kDewPoint = 33094;
constexpr UINT kEditNotations = 33013, kChangeVisual = 33015, kDeleteVisual = 33032, kStatusEdit = 33075;
// The frame has no handler for these five. It only places their buttons, and OnCmdMsg passes the
// commands on to the main window.
constexpr UINT kUndo = 57643, kRedo = 57644, kRotateLeft = 53371, kRotateRight = 53372, kSaveAll = 32969;

// The shape kind of a select or delete command.
int KindOf(UINT id)
{
    switch (id)
    {
    case kSelectSpots:
    case kDeleteSpots:
        return COvShape::kindSpot;
    case kSelectLines:
    case kDeleteLines:
        return COvShape::kindLine;
    case kSelectAreas:
    case kDeleteAreas:
        return COvShape::kindArea;
    case kSelectNotes:
    case kDeleteNotes:
        return COvShape::kindNote;
    // The message map sends only the eight ids above to the handlers that call this, so a new
    // select or delete command needs its case here, or it would act on shapes of any kind.
    default:
        return COvShape::kindAny;
    }
}

// Null without an application object or before a main window is set; ShowMenu then falls back to
// the frame.
CWnd* MainWindow()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

// A button of a bar; `group` starts a group.
CXTPControl* AddButton(CXTPControls* controls, UINT id, bool group = false)
{
    // Add may yield no control, and the callers here ignore the result, so a missing button
    // doesn't stop the bar from being filled.
    CXTPControl* control = controls->Add(xtpControlButton, static_cast<int>(id));
    if (control && group)
        control->SetBeginGroup(TRUE);
    return control;
}
} // namespace

// The analysis view as the View Adjustments dialog sees it.
class COvAnalysisFrame::Adjustable : public IAnaViewAdjustable
{
public:
    // Keeps a reference only, so it must not outlive the view. AdjustView creates it on the stack
    // for the time of one dialog, and each setter acts on the view at once.
    explicit Adjustable(COvAnalysisView& view) : m_view(view) {}
    BOOL IsMultiView() const override { return m_view.IsMultiView(); }
    void SetMultiView(BOOL multi) override { m_view.SetMultiView(multi); }
    DWORD GetImageDetails() const override { return m_view.GetImageDetails(); }
    void SetImageDetails(DWORD mask, DWORD value) override { m_view.SetImageDetails(mask, value); }
    BOOL GetAutoZoom(int& columns) const override
    {
        // The column count is written whether or not auto zoom is on, so the caller can show it in
        // both cases.
        columns = m_view.GetAutoZoomColumns();
        return m_view.IsAutoZoom();
    }
    void SetAutoZoom(BOOL on, int columns) override { m_view.SetAutoZoom(on, columns); }
    double GetZoom() const override { return m_view.GetZoom(); }
    void SetZoom(double zoom) override { m_view.SetZoom(zoom); }

private:
    COvAnalysisView& m_view;
};

// Commands that share a handler are entered as ranges even for a single id, because the range form
// passes the id to the handler. Each tool or kind range has a matching update range; when one is
// changed, the other must follow, or a button could be enabled by a rule other than its own.
BEGIN_MESSAGE_MAP(COvAnalysisFrame, CXTPCommandBarsSiteBase<CWnd>)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_CONTEXTMENU()
ON_MESSAGE(COvAnalysisFrame::kZoomChangedMessage, OnZoomChangedMessage)
ON_COMMAND_RANGE(kSelectionTool, kConnectionTool, OnTool)
ON_UPDATE_COMMAND_UI_RANGE(kSelectionTool, kConnectionTool, OnUpdateTool)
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
ON_COMMAND_RANGE(kLinesGroup, kSpotsGroup, OnToolGroup)
ON_COMMAND_RANGE(kNotesGroup, kNotesGroup, OnToolGroup)
ON_UPDATE_COMMAND_UI_RANGE(kLinesGroup, kSpotsGroup, OnUpdateToolGroup)
ON_UPDATE_COMMAND_UI_RANGE(kNotesGroup, kNotesGroup, OnUpdateToolGroup)
ON_COMMAND(kPrint, OnPrint)
ON_COMMAND(kPrintImage, OnPrintImage)
ON_COMMAND(kPrintPreview, OnPrintPreview)
ON_UPDATE_COMMAND_UI(kPrintPreview, OnUpdateWhenFocusedImage)
ON_COMMAND(kPrintImagePreview, OnPrintImagePreview)
ON_UPDATE_COMMAND_UI(kPrintImagePreview, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kCopyWithDetails, OnCopyWithDetails)
ON_UPDATE_COMMAND_UI(kCopyWithDetails, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kCopyInfrared, OnCopyInfrared)
ON_UPDATE_COMMAND_UI(kCopyInfrared, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kCopyNotations, OnCopyNotations)
ON_UPDATE_COMMAND_UI(kCopyNotations, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kCopyVisual, OnCopyVisual)
ON_UPDATE_COMMAND_UI(kCopyVisual, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kAdjustView, OnAdjustView)
ON_UPDATE_COMMAND_UI(kAdjustView, OnUpdateWhenFocusedImage)
ON_COMMAND_RANGE(COvAnalysisViewUI::ID_SORT_BY_NAME, COvAnalysisViewUI::ID_SORT_BY_DATE, OnSort)
ON_UPDATE_COMMAND_UI_RANGE(COvAnalysisViewUI::ID_SORT_BY_NAME, COvAnalysisViewUI::ID_SORT_BY_DATE, OnUpdateSort)
ON_COMMAND(kMultiImage, OnMultiImage)
ON_UPDATE_COMMAND_UI(kMultiImage, OnUpdateMultiImage)
ON_COMMAND(kZoomIn, OnZoomIn)
ON_UPDATE_COMMAND_UI(kZoomIn, OnUpdateZoomIn)
ON_COMMAND(kZoomOut, OnZoomOut)
ON_UPDATE_COMMAND_UI(kZoomOut, OnUpdateZoomOut)
ON_COMMAND(kStandardZoom, OnStandardZoom)
ON_UPDATE_COMMAND_UI(kStandardZoom, OnUpdateStandardZoom)
ON_COMMAND(kAutoZoom, OnAutoZoom)
ON_UPDATE_COMMAND_UI(kAutoZoom, OnUpdateAutoZoom)
ON_COMMAND(COvAnalysisFrame::kZoomCombo, OnZoomCombo)
ON_UPDATE_COMMAND_UI(COvAnalysisFrame::kZoomCombo, OnUpdateEnabled)
ON_COMMAND(kMeasurementDetails, OnMeasurementDetails)
ON_UPDATE_COMMAND_UI(kMeasurementDetails, OnUpdateMeasurementDetails)
ON_COMMAND(kNextImage, OnNextImage)
ON_UPDATE_COMMAND_UI(kNextImage, OnUpdateNextImage)
ON_COMMAND(kPreviousImage, OnPreviousImage)
ON_UPDATE_COMMAND_UI(kPreviousImage, OnUpdatePreviousImage)
ON_COMMAND(kPictureInPictureCommand, OnPictureInPicture)
ON_UPDATE_COMMAND_UI(kPictureInPictureCommand, OnUpdatePictureInPicture)
ON_COMMAND(kFusion, OnFusion)
ON_UPDATE_COMMAND_UI(kFusion, OnUpdateFusion)
ON_COMMAND(kEnhanceDetails, OnEnhanceDetails)
ON_UPDATE_COMMAND_UI(kEnhanceDetails, OnUpdateEnhanceDetails)
ON_COMMAND(kSelectAll, OnSelectAll)
ON_UPDATE_COMMAND_UI(kSelectAll, OnUpdateWhenShapes)
ON_COMMAND(kDeleteAll, OnDeleteAll)
ON_UPDATE_COMMAND_UI(kDeleteAll, OnUpdateWhenShapes)
ON_COMMAND(kDeleteSelection, OnDeleteSelection)
ON_UPDATE_COMMAND_UI(kDeleteSelection, OnUpdateWhenSelected)
ON_COMMAND_RANGE(kSelectSpots, kSelectSpots, OnSelectKind)
ON_COMMAND_RANGE(kSelectLines, kSelectLines, OnSelectKind)
ON_COMMAND_RANGE(kSelectAreas, kSelectAreas, OnSelectKind)
ON_COMMAND_RANGE(kSelectNotes, kSelectNotes, OnSelectKind)
ON_COMMAND_RANGE(kDeleteSpots, kDeleteLines, OnDeleteKind)
ON_COMMAND_RANGE(kDeleteAreas, kDeleteAreas, OnDeleteKind)
ON_COMMAND_RANGE(kDeleteNotes, kDeleteNotes, OnDeleteKind)
ON_UPDATE_COMMAND_UI_RANGE(kDeleteSpots, kDeleteLines, OnUpdateKind)
ON_UPDATE_COMMAND_UI_RANGE(kSelectLines, kSelectLines, OnUpdateKind)
ON_UPDATE_COMMAND_UI_RANGE(kSelectSpots, kSelectSpots, OnUpdateKind)
ON_UPDATE_COMMAND_UI_RANGE(kSelectAreas, kDeleteAreas, OnUpdateKind)
ON_UPDATE_COMMAND_UI_RANGE(kSelectNotes, kDeleteNotes, OnUpdateKind)
ON_COMMAND(kParameters, OnParameters)
ON_UPDATE_COMMAND_UI(kParameters, OnUpdateParameters)
ON_COMMAND(kHottestSpot, OnHottestSpot)
ON_UPDATE_COMMAND_UI(kHottestSpot, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kHotSpots, OnHotSpots)
ON_UPDATE_COMMAND_UI(kHotSpots, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kDewPoint, OnDewPoint)
ON_UPDATE_COMMAND_UI(kDewPoint, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kEditNotations, OnEditNotations)
ON_UPDATE_COMMAND_UI(kEditNotations, OnUpdateWhenFocusedMeasurement)
ON_COMMAND(kChangeVisual, OnChangeVisual)
ON_UPDATE_COMMAND_UI(kChangeVisual, OnUpdateChangeVisual)
ON_COMMAND(kDeleteVisual, OnDeleteVisual)
ON_UPDATE_COMMAND_UI(kDeleteVisual, OnUpdateDeleteVisual)
END_MESSAGE_MAP()

COvAnalysisFrame::COvAnalysisFrame()
    : m_view(std::make_unique<COvAnalysisView>()), m_tools(std::make_unique<CAnaToolManager>(nullptr, kImagePopup))
{
    // The tool manager gets its view before m_ui is built on both. The view and the tools have to
    // exist first, since m_ui receives them by reference.
    m_tools->AttachView(m_view.get());
    m_ui = std::make_unique<COvAnalysisViewUI>(*m_view, *m_tools);
    m_view->AddEventSink(this);
}

COvAnalysisFrame::~COvAnalysisFrame()
{
    // The window goes first, while the members are alive and this class's handlers still answer:
    // OnDestroy has to run here to save the bars. In the base destructor the object would no
    // longer be a COvAnalysisFrame, and its message map would not be reached.
    if (m_hWnd)
        DestroyWindow();
    m_view->RemoveEventSink(this);
    // OnDestroy has done this already if there was a window; a frame that never had one is
    // detached here.
    m_tools->AttachView(nullptr);
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
}

BOOL COvAnalysisFrame::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Must come before CreateEx, which runs OnCreate before it returns; the accelerator table
    // loaded there is looked up among the registered resources.
    RegisterAnalyzerResources();
    return CreateEx(0, "AfxWnd", "", style, rect, parent, id);
}

// Details that are only partly on count as off, so the first click completes them and the next one
// clears them. Bits outside kDetailsMask come back unchanged.
DWORD COvAnalysisFrame::ToggleMeasurementDetails(DWORD details)
{
    const DWORD value = (details & kDetailsAll) == kDetailsAll ? kDetailsOff : kDetailsOn;
    return (details & ~kDetailsMask) | (value & kDetailsMask);
}

// Any step that answers -1 makes the creation of the window fail. The bars are filled after the
// view's window exists and before the saved layout is loaded, because the layout is applied to
// bars that are already there.
int COvAnalysisFrame::OnCreate(LPCREATESTRUCT create)
{
    // 1.
    if (CWnd::OnCreate(create) == -1)
        return -1;
    // 2. The analysis view.
    if (!m_view->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kMainPaneId))
        return -1;
    // SetFolder may have been called before there was a window. It then only stored the order, and
    // the view receives it here; without a folder the order is null.
    m_view->SetMeasurements(m_order, 1);
    // 3.
    m_accelerators = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kAnalysisFrameAccelerators));
    // 4. The bars.
    if (!InitCommandBars())
        return -1;
    CXTPCommandBars* bars = GetCommandBars();
    bars->EnableDocking();
    const CSize iconSize = CScreenDPIInfo::Instance().ToolbarIconSize(CSize(16, 16), true);
    bars->GetCommandBarsOptions()->szIcons = iconSize;
    // 5-6.
    CXTPToolBar* imageView = bars->Add(TranslateText("QV000138", "Image View"), xtpBarTop);
    if (!imageView || !FillImageViewBar(imageView))
        return -1;
    // The bar id has to be set before DockToolsBar runs, because that method finds both bars by
    // their ids.
    imageView->SetBarID(kImageViewBar);
    imageView->SetIconSize(iconSize);
    CXTPToolBar* tools = bars->Add(TranslateText("QV000139", "Tools"), xtpBarTop);
    if (!tools || !FillToolsBar(tools))
        return -1;
    tools->SetBarID(kToolsBar);
    tools->SetIconSize(iconSize);
    // 7-8.
    RepositionSite();
    // This is the default arrangement for a first start. LoadBarState comes after it and may
    // replace it with the user's own, for example with "Tools" at the left edge, which is then
    // left alone.
    DockToolsBar();
    bars->LoadBarState(kBarsSection, TRUE);
    // A layout that left the two bars at one side keeps "Tools" beside "Image View".
    if (imageView->GetPosition() == tools->GetPosition())
        DockToolsBar();
    return 0;
}

// Does nothing unless both bars exist, so it can be called at any stage of the creation.
void COvAnalysisFrame::DockToolsBar()
{
    CXTPCommandBars* bars = GetCommandBars();
    CXTPToolBar* imageView = bars ? bars->GetToolBar(kImageViewBar) : nullptr;
    CXTPToolBar* tools = bars ? bars->GetToolBar(kToolsBar) : nullptr;
    if (imageView && tools)
        bars->DockRightOf(tools, imageView);
}

// The order of the calls is the order on the bar, and `true` starts a new group. The only failure
// reported is a zoom box that could not be made; OnCreate then gives up the window.
BOOL COvAnalysisFrame::FillImageViewBar(CXTPToolBar* bar)
{
    CXTPControls* c = bar->GetControls();
    AddButton(c, kPreviousImage, true);
    AddButton(c, kNextImage);
    AddButton(c, kMultiImage, true);
    AddButton(c, kAdjustView);
    auto* zoom = dynamic_cast<CXTPControlComboBox*>(c->Add(xtpControlComboBox, kZoomCombo));
    if (!zoom)
        return FALSE;
    // 60 dialog units of the interface font.
    zoom->SetWidth(CScreenDPIInfo::Instance().ToScreenDPI(90));
    zoom->SetDropDownListStyle(FALSE);
    CString text;
    // The overload with an index lists the preset zooms and answers false past the last one, which
    // ends the loop. The overload without arguments gives the text of the zoom in force.
    for (int i = 0; m_view->GetZoomString(i, text); ++i)
        zoom->AddString(text);
    zoom->SetEditText(m_view->GetZoomString());
    AddButton(c, kZoomIn);
    AddButton(c, kZoomOut);
    AddButton(c, kUndo, true);
    AddButton(c, kRedo);
    AddButton(c, kSaveAll, true);
    AddButton(c, kCopyWithDetails);
    AddButton(c, kPictureInPictureCommand, true);
    AddButton(c, kFusion);
    AddButton(c, kEnhanceDetails);
    AddButton(c, kRotateLeft, true);
    AddButton(c, kRotateRight);
    AddButton(c, kEditNotations, true);
    // The names go in before the translation: they still carry their text keys, and
    // TranslateControls works on the captions that the controls have at that moment.
    NameButtons(c);
    CTranslator::instance().TranslateControls(c);
    return TRUE;
}

void COvAnalysisFrame::NameButtons(CXTPControls* controls)
{
    // Each button's caption and tool tip is its command's text; the status line shows the prompt of
    // its command's string, where it has one (the main window's undo, redo, save all and turns).
    static const std::pair<UINT, const char*> kNames[] = {
        {kPreviousImage, "OV0067_Previous Image"},
        {kNextImage, "OV0068_Next Image"},
        {kMultiImage, "OV0090_Multi-Image Analysis"},
        {kAdjustView, "OV0089_Adjust View"},
        {kZoomIn, "OV0102_Increase"},
        {kZoomOut, "OV0103_Decrease"},
        {kUndo, "M0016_Undo"},
        {kRedo, "M0017_Redo"},
        {kSaveAll, "OV0007_Save All"},
        {kCopyWithDetails, "OV0113_Copy with Details"},
        {kPictureInPictureCommand, "QV001519_Picture In Picture"},
        {kFusion, "QV000092_Fusion"},
        {kEnhanceDetails, "QV001545_Enhance Details"},
        {kRotateLeft, "M0038_Rotate Image 90° Left"},
        {kRotateRight, "M0037_Rotate Image 90° Right"},
        {kEditNotations, "OV0114_Edit Notations"},
        {kSelectionTool, "OV0069_Selection Tool"},
        {kConnectionTool, "OV0070_Connection Tool"},
        {kDeleteSelection, "OV0118_Delete"},
    };
    // One table serves both bars. FindControl yields null for a command that the given bar doesn't
    // hold, and that entry is skipped, so each bar picks out its own names.
    for (const auto& [id, name] : kNames)
        if (CXTPControl* button = controls->FindControl(id))
        {
            button->SetCaption(name);
            button->SetTooltip(name);
        }
}

BOOL COvAnalysisFrame::FillToolsBar(CXTPToolBar* bar)
{
    CXTPControls* c = bar->GetControls();
    AddButton(c, kSelectionTool);
    AddButton(c, kConnectionTool);
    // The buttons of the four tool groups are made by the tool manager and not by AddButton, and
    // they land between the connection tool and the delete button because of the place of this
    // call. They have no entry in NameButtons' table.
    if (!m_tools->AddGroupButtons(c, {kSpotsGroup, kLinesGroup, kAreasGroup, kNotesGroup}))
        return FALSE;
    AddButton(c, kDeleteSelection);
    NameButtons(c);
    CTranslator::instance().TranslateControls(c);
    return TRUE;
}

// The tools let go of the view and the bar layout is saved before the base class handles the
// message. The section name is the one OnCreate loads from, so the next window opens with this
// arrangement.
void COvAnalysisFrame::OnDestroy()
{
    m_tools->AttachView(nullptr);
    if (CXTPCommandBars* bars = GetCommandBars())
        bars->SaveBarState(kBarsSection);
    CWnd::OnDestroy();
}

// Switches the frame to another folder, or to none for null. The folder must already be owned by a
// shared_ptr, because shared_from_this is used to get a reference that keeps it alive as long as
// it is shown.
void COvAnalysisFrame::SetFolder(COvFolderItem* folder)
{
    COvFolderItemRef next;
    if (folder)
        next = std::dynamic_pointer_cast<COvFolderItem>(folder->shared_from_this());
    m_folder = std::move(next);
    // Reading the new folder's list may tell of changes: no order is refreshed meanwhile.
    m_order.reset();
    MeasurementList* list = m_folder ? &m_folder->GetMeasurementList() : nullptr;
    // The order is given a pointer to a list that belongs to the folder; m_folder is what keeps
    // that list in existence.
    m_order = list ? std::make_shared<MeasurementOrder>(list, 1) : nullptr;
    // Without a window the order is only kept, and OnCreate passes it on.
    if (m_view->GetSafeHwnd())
        m_view->SetMeasurements(m_order, 1);
}

void COvAnalysisFrame::RefreshOrder()
{
    // Asked again while the view takes the new order: read once more when that is done.
    if (m_refreshing)
    {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // The flag is cleared before each pass and not after it, so a request that arrives during the
    // pass is still seen at the end. Several requests in one pass lead to just one more: three
    // nested calls in the first pass give two passes in total.
    do
    {
        m_refreshAgain = false;
        RefreshOrderOnce();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void COvAnalysisFrame::RefreshOrderOnce()
{
    if (!m_folder || !m_order)
        return;
    // The old entries live until the view holds the new order.
    std::vector<CMeasurementPtr> before;
    // Shared pointers are collected here, not raw ones: the focused image is used further down
    // even if the refresh has dropped it from the order.
    for (int i = 0; i < m_order->GetCount(); ++i)
        before.push_back(m_order->GetPtrAt(i));
    COvFolderItem* folder = m_folder.get();
    // The test holds for a measurement with unsaved changes that has not been replaced and that
    // the folder still finds under its path as this very object. If the folder now has another
    // object for the path, the old one fails the test.
    m_order->Refresh([folder](const CMeasurementPtr& m)
                     { return m->IsModified() && !m->IsReplaced() && folder->FindMeasurement(m->GetPath()) == m; });
    std::vector<CMeasurementPtr> after;
    for (int i = 0; i < m_order->GetCount(); ++i)
        after.push_back(m_order->GetPtrAt(i));
    // The lists are compared by object and position. If nothing was added, removed, replaced or
    // moved, the view is left alone and keeps its state.
    if (after != before && m_view->GetSafeHwnd())
    {
        PersistMeasurement* focused = m_view->GetFocusedImage();
        // An image that is still in the order keeps the focus, and the search for a substitute
        // below is skipped.
        PersistMeasurement* next = focused && m_order->IndexOf(focused) >= 0 ? focused : nullptr;
        if (focused && !next)
        {
            // Another file under the focused image's name is that image now.
            for (const CMeasurementPtr& m : after)
                if (m->GetPath() == focused->GetPath())
                    next = m.get();
            // The old list gives the place to search from. If the focused image wasn't in it, `at`
            // is the end, both loops are skipped and the view chooses the focus itself.
            const auto at = std::find_if(before.begin(), before.end(),
                                         [focused](const CMeasurementPtr& m) { return m.get() == focused; });
            // Looks first behind the old place, then before it, for the nearest image that is
            // still there. With A B C D, focus on B and only A and D left, D is chosen; if only A
            // is left, the second loop finds A.
            for (auto it = at; !next && at != before.end() && ++it != before.end();)
                if (m_order->IndexOf(it->get()) >= 0)
                    next = it->get();
            for (auto it = at; !next && at != before.end() && it != before.begin();)
                if (m_order->IndexOf((--it)->get()) >= 0)
                    next = it->get();
        }
        // The new order comes first, since `next` is a member of that order. The focus is then
        // asked for anew, because the view may have moved it while taking the order.
        m_view->SetMeasurements(m_order, 0);
        if (next && m_view->GetFocusedImage() != next)
            m_view->SetFocusedImage(next);
    }
}

// Runs a command, or asks for its state, at the first taker: the view, this frame, then the main
// window. The toolbar buttons for undo, redo, save all and the turns depend on that last step.
BOOL COvAnalysisFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view is asked through its window's routing (its own override is the view's business).
    CWnd* view = m_view.get();
    if (view->GetSafeHwnd() && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The bars belong to the main window: their buttons for its commands (undo, redo, save all,
    // the turns) are enabled and run as its menus are. The main window's routing comes back here
    // first, so that pass stops at this frame.
    static bool forwarding = false;
    // Forwarding needs a main window that really contains this frame. If the frame is itself the
    // main window or stands elsewhere, the command counts as unhandled.
    CWnd* main = AfxGetMainWnd();
    if (forwarding || !main || !main->GetSafeHwnd() || main == this || !main->IsChild(this))
        return FALSE;
    // Without this flag the main window would route the command back here, this frame would
    // forward it again, and the two would call each other without end. While it is set, the inner
    // call stops with FALSE and the main window goes on to its own handlers.
    forwarding = true;
    const BOOL handled = main->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    forwarding = false;
    return handled;
}

BOOL COvAnalysisFrame::PreTranslateMessage(MSG* pMsg)
{
    // The frame's own keys are tried before the base class sees the message; the resulting command
    // goes to this window and so through OnCmdMsg.
    if (m_accelerators && pMsg && TranslateAccelerator(m_hWnd, m_accelerators, pMsg))
        return TRUE;
    return CXTPCommandBarsSiteBase<CWnd>::PreTranslateMessage(pMsg);
}

// The frame has no use for the focus itself and hands it on, so keys reach the view after the
// window is activated.
void COvAnalysisFrame::OnSetFocus(CWnd* old)
{
    CWnd::OnSetFocus(old);
    if (m_view->GetSafeHwnd())
        m_view->SetFocus();
}

// The view's events.
void COvAnalysisFrame::OnZoomChanged(COvAnalysisView*)
{
    // Posted, not sent: the combo box is updated after the view has returned from its change. The
    // message carries no value, so several in a row do no harm; each handler run reads the zoom
    // valid at that time.
    if (m_hWnd)
        PostMessage(kZoomChangedMessage);
}

LRESULT COvAnalysisFrame::OnZoomChangedMessage(WPARAM, LPARAM)
{
    if (CXTPCommandBars* bars = GetCommandBars())
        if (auto* combo =
                dynamic_cast<CXTPControlComboBox*>(bars->FindControl(xtpControlComboBox, kZoomCombo, FALSE, FALSE)))
            combo->SetEditText(m_view->GetZoomString());
    return 0;
}

// Requests that match a command are sent as WM_COMMAND and so take the same path as the button or
// menu item. The properties request calls its method directly, because a command could not carry
// the measurement and the detail.
void COvAnalysisFrame::OnRequest(COvAnalysisView*, int kind, CMeasurement* measurement, int detail)
{
    switch (kind)
    {
    case OvAnalysisViewEventSink::requestNotations:
        SendMessage(WM_COMMAND, kEditNotations);
        break;
    case OvAnalysisViewEventSink::requestVisual:
        SendMessage(WM_COMMAND, kChangeVisual);
        break;
    case OvAnalysisViewEventSink::requestMultiImage:
        SendMessage(WM_COMMAND, kMultiImage);
        break;
    case OvAnalysisViewEventSink::requestProperties:
        ShowMeasurementProperties(measurement, detail);
        break;
    default:
        break;
    }
}

// Shows the property dialog for a measurement; without a measurement or its image information
// nothing opens.
void COvAnalysisFrame::ShowMeasurementProperties(CMeasurement* measurement, int detail)
{
    COvKaloImageInfo* info = measurement ? measurement->KaloImageInfo() : nullptr;
    if (!info)
        return;
    CMeasurementPropertyColorer colorer(info->GetPropertyColorer());
    CDialogPropertyInspector dialog(this);
    // The dialog takes ownership of the undo provider, which is bound to this one measurement.
    dialog.SetUndoProvider(std::make_unique<CMeasurementInspectorUndo>(measurement));
    dialog.SetRootProperty(info, &colorer);
    // `detail` is the index of the property to put the focus on. A value outside the range, such
    // as -1, is allowed and opens the dialog without a chosen property.
    if (detail >= 0 && detail < info->GetSubPropCount())
        dialog.SetFocusedSubProperty(info->GetSubProp(detail), 1);
    dialog.SetSizeMultipliers(1.1, 1.3, 1.4);
    dialog.DoModal();
}

// Context menus.
void COvAnalysisFrame::OnContextMenu(CWnd*, CPoint point)
{
    ShowContextMenu(point);
}

void COvAnalysisFrame::ShowContextMenu(CPoint screen)
{
    // 1. From the keyboard: the "View" popup, whatever lies under the mouse.
    if (screen.x == -1 && screen.y == -1)
    {
        // Windows reports a context menu opened by key with the point (-1, -1), which is no place
        // on the screen; the frame's upper left corner is used instead.
        CPoint origin(0, 0);
        ClientToScreen(&origin);
        ShowMenu(kViewPopup, origin, true);
        return;
    }
    // 2. What lies under the point, on the focused image only.
    CPoint client = screen;
    // The hit test wants coordinates of the view, while the menu needs the screen point, so both
    // are kept.
    m_view->ScreenToClient(&client);
    OvAnalysisHitInfo hit;
    PersistMeasurement* image = m_view->GetSafeHwnd() ? m_view->HitTestEx(client, hit) : nullptr;
    // The items of the image menus act on the focused image. A click on any other image therefore
    // gets the general "View" popup, not a menu whose commands would hit the wrong image.
    if (image && image == m_view->GetFocusedImage())
    {
        // Notations and the visual picture share one popup and differ only in the copy command
        // passed along, which ShowMenu puts on top.
        switch (hit.part)
        {
        case OvAnalysisHitInfo::partNotations:
            ShowMenu(kInfoPartPopup, screen, false, kCopyNotations);
            return;
        case OvAnalysisHitInfo::partVisual:
            ShowMenu(kInfoPartPopup, screen, false, kCopyVisual);
            return;
        case OvAnalysisHitInfo::partStatus:
            if (ShowMenu(kStatusLinePopup, screen, false) == static_cast<int>(kStatusEdit))
                ShowMeasurementProperties(image, hit.detail);
            return;
        default:
            ShowMenu(kImagePopup, screen, false);
            return;
        }
    }
    // 3. Another image or none.
    ShowMenu(kViewPopup, screen, true);
}

// `popup` is the position of a submenu in the context menu resource, so the order of the popups
// there must agree with the constants. `extend` lets the extender, if one is set, add its items,
// and `copyCommand` 0 means no "Copy" line.
int COvAnalysisFrame::ShowMenu(int popup, CPoint screen, bool extend, UINT copyCommand)
{
    // Has to precede LoadMenu, which looks for what is registered here.
    RegisterAnalysisMenus();
    CMenu menu;
    if (!menu.LoadMenu(kAnalysisContextMenus))
        return 0;
    CMenu* sub = menu.GetSubMenu(popup);
    if (!sub)
        return 0;
    // The translation runs before anything is added, so it covers only the texts of the resource;
    // the "Copy" line below is translated on its own.
    CTranslatorCSV::Instance().TranslateMenu(sub);
    if (extend && m_extender)
        m_extender->ExtendMenu(sub);
    if (copyCommand)
    {
        // Both lines go in at position 0, the separator first: "Copy" then pushes it down and ends
        // up above it.
        sub->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        sub->InsertMenu(0, MF_BYPOSITION | MF_STRING, copyCommand, TranslateText("D0006", "Copy"));
    }
    if (popup == kStatusLinePopup)
    {
        // The status line's fields are edited in the measurement's properties.
        sub->SetDefaultItem(kStatusEdit);
        CXTPCommandBars::TrackPopupMenu(sub, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
        return 0;
    }
    // The main window owns the menu, so the chosen command starts there and takes the main
    // window's routing, which comes by this frame. That way items meant for the main window work
    // too; without a main window the frame receives the command itself.
    CXTPCommandBars::TrackPopupMenu(sub, TPM_RIGHTBUTTON, screen.x, screen.y, MainWindow() ? MainWindow() : this);
    return 0;
}

// Commands.
CMeasurement* COvAnalysisFrame::FocusedMeasurement() const
{
    return m_view->GetFocusedMeasurement();
}

// The command bars are passed with each call, because m_ui is made in the constructor, before
// there are any bars.
void COvAnalysisFrame::OnTool(UINT id)
{
    m_ui->SelectTool(GetCommandBars(), id);
}

void COvAnalysisFrame::OnSubTool(UINT id)
{
    m_ui->SelectSubTool(GetCommandBars(), id);
}

void COvAnalysisFrame::OnToolGroup(UINT id)
{
    m_ui->SelectToolGroup(GetCommandBars(), id);
}

void COvAnalysisFrame::OnUpdateTool(CCmdUI* cmdUI)
{
    m_ui->UpdateTool(cmdUI);
}

void COvAnalysisFrame::OnUpdateToolGroup(CCmdUI* cmdUI)
{
    m_ui->UpdateToolGroup(cmdUI);
}

// Prints or previews through the view's print view: `which` is 0 for the whole order and 1 for the
// focused image. Without a print view or an order, or if Prepare fails, nothing is sent.
void COvAnalysisFrame::PrintThrough(UINT command, int which)
{
    // The print view takes the images each time: the folder or the focus may have changed since.
    if (COvAnalysisPrintView* print = m_view->GetPrintView(); print && m_order && print->Prepare(m_order, which))
    {
        CString folder;
        if (m_folder)
            m_folder->GetSystemPath(folder);
        print->SetPrintFolder(folder);
        // Sent only after the images and the folder are set, since the print view works on that
        // state while it handles the command.
        print->SendMessage(WM_COMMAND, command);
    }
}

void COvAnalysisFrame::OnPrint()
{
    PrintThrough(ID_FILE_PRINT, 0);
}

void COvAnalysisFrame::OnPrintImage()
{
    // The check is needed here because kPrintImage has no update handler in the message map that
    // would follow the focus.
    if (m_view->GetFocusedImage())
        PrintThrough(ID_FILE_PRINT, 1);
}

void COvAnalysisFrame::OnPrintPreview()
{
    PrintThrough(ID_FILE_PRINT_PREVIEW, 0);
}

void COvAnalysisFrame::OnPrintImagePreview()
{
    if (m_view->GetFocusedImage())
        PrintThrough(ID_FILE_PRINT_PREVIEW, 1);
}

void COvAnalysisFrame::OnUpdateWhenFocusedImage(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_view->GetFocusedImage() != nullptr);
}

void COvAnalysisFrame::OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenFocusedMeasurement(cmdUI);
}

void COvAnalysisFrame::OnCopyWithDetails()
{
    if (PersistMeasurement* image = m_view->GetFocusedImage(); image && FocusedMeasurement())
    {
        // Copies at the fixed scale 1.0, whatever the zoom on the screen; OnCopyInfrared uses the
        // view's relative zoom instead. The drawing lives on the stack and exists only until
        // CopyDrawing has returned.
        CMeasurementDrawing drawing(image, 1.0, kCopyDetailsFlags);
        CopyDrawing(&drawing, this);
    }
}

void COvAnalysisFrame::OnCopyInfrared()
{
    if (PersistMeasurement* image = m_view->GetFocusedImage(); image && FocusedMeasurement())
    {
        CMeasurementDrawing drawing(image, m_view->GetRelativeZoom(), kCopyInfraredFlags);
        CopyDrawing(&drawing, this);
    }
}

void COvAnalysisFrame::OnCopyNotations()
{
    if (CMeasurement* measurement = FocusedMeasurement())
    {
        CNotationsDrawing drawing(measurement, 1);
        CopyDrawing(&drawing, this);
    }
}

void COvAnalysisFrame::OnCopyVisual()
{
    if (CMeasurement* measurement = FocusedMeasurement())
    {
        CVisualCounterpartDrawing drawing(measurement, 0);
        CopyDrawing(&drawing, this);
    }
}

void COvAnalysisFrame::OnAdjustView()
{
    if (m_view->GetFocusedImage())
        AdjustView();
}

void COvAnalysisFrame::AdjustView()
{
    // Declared before the dialog and so destroyed after it: the dialog works through this object
    // up to its end.
    Adjustable adjustable(*m_view);
    CDialogAdjustAnaView dialog(adjustable, this);
    dialog.DoModal();
}

void COvAnalysisFrame::OnSort(UINT id)
{
    m_ui->Sort(id);
}

void COvAnalysisFrame::OnUpdateSort(CCmdUI* cmdUI)
{
    m_ui->UpdateSort(cmdUI);
}

void COvAnalysisFrame::OnMultiImage()
{
    m_view->SetMultiView(!m_view->IsMultiView());
}

void COvAnalysisFrame::OnUpdateMultiImage(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_view->IsMultiView() ? 1 : 0);
}

void COvAnalysisFrame::OnZoomIn()
{
    m_view->IncreaseZoom(1, FALSE);
}

void COvAnalysisFrame::OnZoomOut()
{
    m_view->IncreaseZoom(-1, FALSE);
}

void COvAnalysisFrame::OnUpdateZoomIn(CCmdUI* cmdUI)
{
    // TRUE only asks whether the step is possible, FALSE in OnZoomIn carries it out. Using one
    // method for both keeps the button's state and the action under the same limits.
    cmdUI->Enable(m_view->IncreaseZoom(1, TRUE));
}

void COvAnalysisFrame::OnUpdateZoomOut(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_view->IncreaseZoom(-1, TRUE));
}

void COvAnalysisFrame::OnStandardZoom()
{
    m_view->SetStandardZoom();
}

void COvAnalysisFrame::OnUpdateStandardZoom(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
    cmdUI->SetCheck(m_view->IsStandardZoom() ? 1 : 0);
}

void COvAnalysisFrame::OnAutoZoom()
{
    m_view->SetAutoZoom(TRUE, 1);
}

void COvAnalysisFrame::OnUpdateAutoZoom(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
    // The button stands for auto zoom with one column, just what OnAutoZoom sets. Auto zoom with
    // more columns, set in the adjustment dialog, leaves it unchecked.
    cmdUI->SetCheck(m_view->IsAutoZoom() && m_view->GetAutoZoomColumns() == 1 ? 1 : 0);
}

void COvAnalysisFrame::OnZoomCombo()
{
    CXTPCommandBars* bars = GetCommandBars();
    auto* combo =
        bars ? dynamic_cast<CXTPControlComboBox*>(bars->FindControl(xtpControlComboBox, kZoomCombo, FALSE, FALSE))
             : nullptr;
    // A text that is no zoom leaves the zoom as it is; the box shows the zoom in force again.
    if (combo && !m_view->SetZoom(combo->GetEditText()))
        combo->SetEditText(m_view->GetZoomString());
}

void COvAnalysisFrame::OnUpdateEnabled(CCmdUI* cmdUI)
{
    cmdUI->Enable(TRUE);
}

void COvAnalysisFrame::OnMeasurementDetails()
{
    const DWORD details = m_view->GetImageDetails();
    // Only the bits under the mask are handed over, so other details, such as bits changed by
    // other commands, are not touched.
    m_view->SetImageDetails(kDetailsMask, ToggleMeasurementDetails(details) & kDetailsMask);
}

void COvAnalysisFrame::OnUpdateMeasurementDetails(CCmdUI* cmdUI)
{
    // The same test as in ToggleMeasurementDetails: the item is checked exactly when the next
    // click would switch the details off.
    cmdUI->SetCheck((m_view->GetImageDetails() & kDetailsAll) == kDetailsAll ? 1 : 0);
}

void COvAnalysisFrame::OnNextImage()
{
    m_view->SetNextFocusedMeasurement(1, FALSE);
}

void COvAnalysisFrame::OnPreviousImage()
{
    m_view->SetNextFocusedMeasurement(-1, FALSE);
}

void COvAnalysisFrame::OnUpdateNextImage(CCmdUI* cmdUI)
{
    // As with the zoom, TRUE asks without moving the focus, so the button is disabled where
    // OnNextImage would find no further image.
    cmdUI->Enable(m_view->SetNextFocusedMeasurement(1, TRUE));
}

void COvAnalysisFrame::OnUpdatePreviousImage(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_view->SetNextFocusedMeasurement(-1, TRUE));
}

void COvAnalysisFrame::OnPictureInPicture()
{
    const DWORD details = m_view->GetImageDetails();
    // The bit serves as mask and as value: passing 0 clears it and passing the bit sets it, and
    // the other details remain.
    m_view->SetImageDetails(kPictureInPicture, (details & kPictureInPicture) ? 0 : kPictureInPicture);
}

void COvAnalysisFrame::OnUpdatePictureInPicture(CCmdUI* cmdUI)
{
    CMeasurement* measurement = FocusedMeasurement();
    // The flag belongs to the view and stays set when the focus moves to an image without a visual
    // layer. Such an image shows the button disabled and unchecked, and the check mark returns
    // with the next image that has a layer.
    const bool enabled = measurement && measurement->GetVisualLayerInfo();
    cmdUI->Enable(enabled);
    cmdUI->SetCheck(enabled && (m_view->GetImageDetails() & kPictureInPicture) ? 1 : 0);
}

void COvAnalysisFrame::OnFusion()
{
    m_ui->VisualLayerUI();
}

void COvAnalysisFrame::OnUpdateFusion(CCmdUI* cmdUI)
{
    m_ui->UpdateVisualLayerUI(cmdUI);
}

void COvAnalysisFrame::OnEnhanceDetails()
{
    m_ui->VisualMSX();
}

void COvAnalysisFrame::OnUpdateEnhanceDetails(CCmdUI* cmdUI)
{
    m_ui->UpdateVisualMSXUI(cmdUI);
}

void COvAnalysisFrame::OnSelectAll()
{
    m_ui->SelectAllShapes();
}

void COvAnalysisFrame::OnDeleteAll()
{
    m_ui->DeleteAllShapes();
}

void COvAnalysisFrame::OnUpdateWhenShapes(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenShapes(cmdUI);
}

void COvAnalysisFrame::OnDeleteSelection()
{
    m_ui->DeleteSelectedShapes();
}

void COvAnalysisFrame::OnUpdateWhenSelected(CCmdUI* cmdUI)
{
    m_ui->OnUpdateWhenSelected(cmdUI);
}

void COvAnalysisFrame::OnSelectKind(UINT id)
{
    m_ui->SelectShapes(KindOf(id));
}

void COvAnalysisFrame::OnDeleteKind(UINT id)
{
    m_ui->DeleteShapes(KindOf(id));
}

void COvAnalysisFrame::OnUpdateKind(CCmdUI* cmdUI)
{
    // One handler serves the select and delete commands of each kind: the kind comes from the
    // command's id, so "select lines" and "delete lines" follow the same condition.
    m_ui->OnUpdateWhenShapes(cmdUI, KindOf(cmdUI->m_nID));
}

void COvAnalysisFrame::OnParameters()
{
    m_ui->ShowImageParametersUI();
}

void COvAnalysisFrame::OnUpdateParameters(CCmdUI* cmdUI)
{
    m_ui->OnUpdateImageParametersUI(cmdUI);
}

void COvAnalysisFrame::OnHottestSpot()
{
    m_ui->FindHottestSpot();
}

void COvAnalysisFrame::OnHotSpots()
{
    m_ui->FindHotSpots();
}

void COvAnalysisFrame::OnDewPoint()
{
    m_ui->DewPointUI();
}

void COvAnalysisFrame::OnEditNotations()
{
    EditNotations();
}

// The editor works on the shell item of the image and not on the image object, so both a folder
// and a focused image are needed. If no item is found, the command ends quietly.
void COvAnalysisFrame::EditNotations()
{
    PersistMeasurement* image = m_view->GetFocusedImage();
    COvShellItemRef item = m_folder && image ? GetMeasurementShellItem(m_folder.get(), image) : nullptr;
    if (!item)
        return;
    COvFrameAnnoEditor editor(item, this);
    editor.DoModal();
}

// Built anew for each command and each update, as focus and folder may have changed. The view
// gives a raw pointer; the order is searched for the same measurement to get the shared pointer
// that the counterpart takes. Without a window, a focus or a match the index is -1 and the
// counterpart gets a null measurement, which its Allows... methods then judge.
COvVisualCounterpart COvAnalysisFrame::FocusedVisualCounterpart() const
{
    const MeasurementOrderPtr& order = m_order;
    CMeasurement* measurement = m_view->GetSafeHwnd() ? m_view->GetFocusedMeasurement() : nullptr;
    const int index = order && measurement ? order->IndexOf(measurement) : -1;
    return COvVisualCounterpart(m_folder, index >= 0 ? order->GetPtrAt(index) : nullptr);
}

void COvAnalysisFrame::OnChangeVisual()
{
    // Taken once, before the file dialog opens: the chosen photo goes to the image that had the
    // focus when the command started.
    COvVisualCounterpart counterpart = FocusedVisualCounterpart();
    if (!counterpart.AllowsChange())
        return;
    COvVisualFileDialog dialog(this);
    // The photos of a folder's images are most often beside them: the dialog opens in the folder shown.
    const CString folder = m_folder ? m_folder->GetPath() : CString();
    // lpstrInitialDir holds only a pointer into the string's buffer, so `folder` must live,
    // unchanged, until DoModal has returned.
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return;
    CString error;
    // A failure with an empty error text is passed over in silence; a message appears only if
    // Change has given a reason.
    if (!counterpart.Change(dialog.GetPathName(), error) && !error.IsEmpty())
        AfxMessageBox(error, MB_ICONERROR | MB_OK);
}

void COvAnalysisFrame::OnUpdateChangeVisual(CCmdUI* cmdUI)
{
    cmdUI->Enable(FocusedVisualCounterpart().AllowsChange());
}

void COvAnalysisFrame::OnDeleteVisual()
{
    COvVisualCounterpart counterpart = FocusedVisualCounterpart();
    CString error;
    // The Shift key is read at this moment, so it must still be held when the command runs. Errors
    // are shown as in OnChangeVisual, only with a text.
    if (!counterpart.Delete(IsShiftDown() ? TRUE : FALSE, error, this) && !error.IsEmpty())
        AfxMessageBox(error, MB_ICONERROR | MB_OK);
}

void COvAnalysisFrame::OnUpdateDeleteVisual(CCmdUI* cmdUI)
{
    cmdUI->Enable(FocusedVisualCounterpart().AllowsDeletion());
}
} // namespace quarnet
