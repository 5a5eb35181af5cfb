/*
 * Keeps a checked list of the pictures and tables that can be copied now, and sends the checked
 * ones through Word to the clipboard. Application messages and showing the page start a short
 * timer, whose tick runs RefreshMultiExportList; that compares the list with what
 * CollectMultiExportItems finds. Each list entry carries a pointer to a heap MultiExportItem,
 * which the dialog owns and frees when the entry goes or the window is destroyed. CopyChecked
 * refreshes first, then copies and pastes item by item, because the clipboard holds one picture at
 * a time.
 */
#include "korvalis/reports/DialogMultiExport.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/Drawing.h"
#include "basalt/GridExporter.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/shell/ToolsPanel.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
// Application messages that change what can be copied: a frame shown, objects added or removed,
// windows opened; and the one that asks for the list at once.
constexpr int32_t kMultiExportDelayedCodes[] = {16, 26, 31, 42};
constexpr int32_t kMultiExportRefreshNow = 25;
// The list box style without a selection.
constexpr DWORD kMultiExportListNoSelection = 0x4000;

void RegisterMultiExportTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogMultiExport;
            // LBS_SORT lets the text decide where an entry lands, so code that adds one must go on
            // with the index AddString returns. LBS_HASSTRINGS makes the owner-drawn list keep the
            // texts itself.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{D::IDD,
                                    "",
                                    0,
                                    0,
                                    160,
                                    96,
                                    WS_CHILD,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"LISTBOX", D::kList, "", 4, 4, 152, 68,
                                         LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | kMultiExportListNoSelection |
                                             WS_VSCROLL | WS_BORDER | WS_TABSTOP},
                                        {"BUTTON", D::kCopy, "D0006_Copy", 106, 76, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
                                    }});
        });
}

// Null when the application is of another type or has no document; callers have to test it.
ThermoDoc* MultiExportDocument()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? app->GetThermoDoc() : nullptr;
}

CMainFrame* MultiExportMainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// Null while there is no main frame or the pane holds another kind of window; the statistics
// entries are then left out.
CAnalysisView* MultiExportObjectsView()
{
    CMainFrame* frame = MultiExportMainFrame();
    return frame ? dynamic_cast<CAnalysisView*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneAnalysisObjects))
                 : nullptr;
}

// Shared by the four table kinds; the image information asks for the extra style and the
// statistics do not. A null grid counts as a failed copy.
bool CopyMultiExportGrid(const CEntryGrid* grid, bool styled, bool metafile)
{
    if (!grid)
        return false;
    CEntryGridExporter exporter(grid, MultiExportMainFrame());
    if (styled)
        exporter.SetStyle(0, 1, 0, 0);
    return exporter.CopyToClipboard(MultiExportMainFrame(), metafile ? 1 : 0) != FALSE;
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogMultiExport, CDialog)
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_BN_CLICKED(CDialogMultiExport::kCopy, OnCopy)
END_MESSAGE_MAP()

CDialogMultiExport::CDialogMultiExport() : CFrontDialog<CDialog>(IDD, nullptr)
{
    RegisterMultiExportTemplate();
}

CDialogMultiExport::~CDialogMultiExport()
{
    // Does nothing if the list window is already gone; OnDestroy has then freed the items.
    FreeItems();
}

BOOL CDialogMultiExport::Create(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

BOOL CDialogMultiExport::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Binds m_list to the control. Until this has run m_list.m_hWnd is null, which the other
    // methods test before they use the list.
    m_list.SubclassDlgItem(kList, this);
    return TRUE;
}

// Null for an index out of range or before the list exists. The pointer belongs to the list and
// may be deleted by the next refresh, so callers should not keep it.
const MultiExportItem* CDialogMultiExport::GetItem(int index) const
{
    if (!m_list.m_hWnd || index < 0 || index >= m_list.GetCount())
        return nullptr;
    return reinterpret_cast<const MultiExportItem*>(m_list.GetItemData(index));
}

CString CDialogMultiExport::ItemText(const MultiExportItem& item) const
{
    CString text;
    switch (item.kind)
    {
    case MultiExportItem::kInfrared:
    {
        const auto* document = static_cast<const ThermoDoc*>(item.object);
        // Frame indexes start at 0 and the text at 1: frame 0 reads as image 1. Without a document
        // the number is 0.
        text.Format("%s %d", TranslateText("SD033", "Infrared Image").GetString(),
                    document ? document->GetCurrentFrameIndex() + 1 : 0);
        break;
    }
    case MultiExportItem::kImageInfo:
        text = TranslateText("S0021", "Image Info");
        break;
    case MultiExportItem::kPointsStatistics:
        text = TranslateText("SD034", "Statistics - Points");
        break;
    case MultiExportItem::kLinesStatistics:
        text = TranslateText("SD035", "Statistics - Lines");
        break;
    case MultiExportItem::kAreasStatistics:
        text = TranslateText("SD036", "Statistics - Areas");
        break;
    default:
        // Diagram and preview entries take the window's title, so a changed title appears in the
        // list at a refresh.
        if (const auto* window = static_cast<const CWnd*>(item.object))
            window->GetWindowText(text);
        break;
    }
    return text;
}

std::vector<MultiExportItem> CDialogMultiExport::CollectMultiExportItems() const
{
    std::vector<MultiExportItem> items;
    ThermoDoc* document = MultiExportDocument();
    // Without a loaded thermogram the entries tied to the document are left out, but open diagram
    // and preview windows are still offered.
    if (document && document->GetThermo())
    {
        items.push_back({MultiExportItem::kInfrared, document});
        // The object is stored as void*, so it is first converted to the base type that readers
        // cast back to: CEntryGrid for tables, CWnd for windows. Storing the derived pointer
        // directly could give a wrong address where a class has several bases.
        if (CameraInfoWindow* info = FindImageInfoWindow())
            items.push_back({MultiExportItem::kImageInfo, static_cast<CEntryGrid*>(info)});
        CAnalysisView* view = MultiExportObjectsView();
        const AnalysisObjects* objects = document->GetAnalysisObjects();
        if (view && objects)
        {
            // A statistics table is offered only while at least one object of its kind exists.
            if (objects->CountObjects([](const AnaObject* o) { return IsPointObject(o); }) > 0)
                items.push_back({MultiExportItem::kPointsStatistics, static_cast<CEntryGrid*>(&view->GetSpotsView())});
            if (objects->CountObjects([](const AnaObject* o) { return IsLineObject(o); }) > 0)
                items.push_back({MultiExportItem::kLinesStatistics, static_cast<CEntryGrid*>(&view->GetLinesView())});
            if (objects->CountObjects([](const AnaObject* o) { return IsAreaObject(o); }) > 0)
                items.push_back({MultiExportItem::kAreasStatistics, static_cast<CEntryGrid*>(&view->GetAreasView())});
        }
    }
    if (CZpDiagramFactory* factory = CZpDiagramFactory::Instance())
        for (CZpDiagramWindow* window : factory->GetWindows())
            if (window)
                items.push_back({MultiExportItem::kDiagramWindow, static_cast<CWnd*>(window)});
    for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
        items.push_back({MultiExportItem::kPreviewWindow, static_cast<CWnd*>(window)});
    return items;
}

void CDialogMultiExport::RefreshMultiExportList()
{
    // The timer repeats until killed, so this makes it fire once. It also drops a pending tick
    // when the refresh was called directly.
    if (m_hWnd)
        KillTimer(kRefreshTimer);
    if (!m_list.m_hWnd)
        return;
    std::vector<MultiExportItem> gathered = CollectMultiExportItems();
    for (int i = m_list.GetCount() - 1; i >= 0; --i)
    {
        auto* item = reinterpret_cast<MultiExportItem*>(m_list.GetItemData(i));
        // Entries match by kind and pointer alone. The old object is not read, so an entry can be
        // looked up even after its window has been destroyed.
        const auto found = item ? std::find(gathered.begin(), gathered.end(), *item) : gathered.end();
        // Read before DeleteString, which discards the check together with the entry.
        const int check = m_list.GetCheck(i);
        m_list.DeleteString(static_cast<UINT>(i));
        if (found == gathered.end())
        {
            delete item;
            continue;
        }
        // Taking a match out of gathered leaves only the new items for the second loop.
        gathered.erase(found);
        // Renamed in place of the old entry; the sorted list puts it where its new text belongs.
        const int index = m_list.AddString(ItemText(*item));
        // The heap item moves on to the new entry, so it is neither deleted nor allocated again.
        m_list.SetItemData(index, reinterpret_cast<DWORD_PTR>(item));
        m_list.SetCheck(index, check);
    }
    for (const MultiExportItem& fresh : gathered)
    {
        auto* item = new MultiExportItem(fresh);
        const int index = m_list.AddString(ItemText(*item));
        m_list.SetItemData(index, reinterpret_cast<DWORD_PTR>(item));
        m_list.SetCheck(index, 1);
    }
}

// Needs the list window, since the only pointers to the items are its item data. Each pointer is
// set to 0 right after its delete, so no entry refers to freed memory until ResetContent removes
// them all.
void CDialogMultiExport::FreeItems()
{
    if (!m_list.m_hWnd)
        return;
    for (int i = 0; i < m_list.GetCount(); ++i)
    {
        delete reinterpret_cast<MultiExportItem*>(m_list.GetItemData(i));
        m_list.SetItemData(i, 0);
    }
    m_list.ResetContent();
}

// Setting a timer that is already running restarts its 200 ms, so a burst of messages ends in one
// refresh: calls at 0, 50 and 120 ms give a single tick at about 320 ms.
void CDialogMultiExport::StartRefreshTimer()
{
    if (m_hWnd)
        SetTimer(kRefreshTimer, kRefreshDelayMs, nullptr);
}

void CDialogMultiExport::OnAppMessage(const AppMessage& message)
{
    if (!m_hWnd)
        return;
    if (message.code == kMultiExportRefreshNow)
    {
        RefreshMultiExportList();
        return;
    }
    // A hidden page can ignore these codes, because OnShowWindow starts a refresh when it appears.
    // The immediate code above is obeyed even while hidden.
    if (std::find(std::begin(kMultiExportDelayedCodes), std::end(kMultiExportDelayedCodes), message.code) !=
            std::end(kMultiExportDelayedCodes) &&
        IsWindowVisible())
        StartRefreshTimer();
}

void CDialogMultiExport::OnTimer(UINT_PTR id)
{
    if (id == kRefreshTimer)
        RefreshMultiExportList();
    else
        CDialog::OnTimer(id);
}

void CDialogMultiExport::OnShowWindow(BOOL show, UINT status)
{
    CDialog::OnShowWindow(show, status);
    if (show)
        StartRefreshTimer();
}

void CDialogMultiExport::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CWnd* copy = GetDlgItem(kCopy);
    // WM_SIZE can arrive while the dialog is being created, before OnInitDialog has bound the
    // list.
    if (!m_list.m_hWnd || !copy)
        return;
    CRect list;
    m_list.GetWindowRect(&list);
    ScreenToClient(&list);
    // The left edge doubles as the right margin. With the list at 6 and a client width of 300 its
    // right edge becomes 294, and a button ending at 234 moves 60 to the right. The max keeps the
    // list at least one pixel wide in a very narrow page.
    const int margin = list.left;
    list.right = std::max(list.left + 1, cx - margin);
    m_list.MoveWindow(&list);
    CRect button;
    copy->GetWindowRect(&button);
    ScreenToClient(&button);
    button.OffsetRect(list.right - button.right, 0);
    copy->MoveWindow(&button);
}

void CDialogMultiExport::OnDestroy()
{
    // The parent gets WM_DESTROY before its child windows are destroyed, so the list can still
    // hand out its item pointers here.
    FreeItems();
    CDialog::OnDestroy();
}

void CDialogMultiExport::OnCopy()
{
    CopyChecked();
}

// Casts the object back to the type it was stored as, so the kind must match the pointer. The two
// window kinds are checked further by dynamic_cast and fail with false if the window is of another
// class.
bool CDialogMultiExport::CopyItemToClipboard(const MultiExportItem& item, bool metafile)
{
    if (!item.object)
        return false;
    switch (item.kind)
    {
    case MultiExportItem::kInfrared:
        return ImageExporter(static_cast<ThermoDoc*>(item.object)).CopyToClipboard(1, metafile ? 1 : 0, 1);
    case MultiExportItem::kPreviewWindow:
    {
        auto* window = dynamic_cast<PreviewPictureWindow*>(static_cast<CWnd*>(item.object));
        if (!window)
            return false;
        CDrawingExporter exporter(window, 0xFFFFFF);
        return metafile ? exporter.CopyMetafile(GetSafeHwnd()) : exporter.CopyBitmapToClipboard(GetSafeHwnd());
    }
    case MultiExportItem::kDiagramWindow:
    {
        auto* window = dynamic_cast<CZpDiagramWindow*>(static_cast<CWnd*>(item.object));
        return window && window->CopyPicture(metafile ? 1 : 0);
    }
    case MultiExportItem::kImageInfo:
        return CopyMultiExportGrid(static_cast<const CEntryGrid*>(item.object), true, metafile);
    default:
        return CopyMultiExportGrid(static_cast<const CEntryGrid*>(item.object), false, metafile);
    }
}

void CDialogMultiExport::CopyChecked()
{
    // Brings the entries up to date first, so that items whose window or table has gone are not
    // copied.
    RefreshMultiExportList();
    if (!m_list.m_hWnd)
        return;
    // Holds copies of the items, not pointers to them, so a later refresh that deletes list items
    // does not affect this vector. The objects they refer to are not kept alive by it.
    std::vector<MultiExportItem> checked;
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (m_list.GetCheck(i))
            if (const MultiExportItem* item = GetItem(i))
                checked.push_back(*item);
    if (checked.empty())
        return;
    CWaitCursor wait;
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    WordConnection* word = app ? app->GetWordConnection() : nullptr;
    // Word is opened only once something is known to be checked; an empty choice returns above
    // without a message.
    if (!word || !word->Open())
    {
        AfxMessageBox(TranslateText("S0031", "This feature requires Microsoft Word installed."),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Loaded on each copy, so a changed picture format applies without reopening the page.
    ReportPictureSettings settings;
    settings.Load();
    const bool metafile = settings.format == ReportPictureSettings::kFormatMetafile;
    bool pasted = false;
    for (const MultiExportItem& item : checked)
        if (CopyItemToClipboard(item, metafile) && word->PasteClipboard())
            pasted = true;
    // Gathers the pasted pictures on the clipboard; skipped when nothing reached the scratch
    // document.
    if (pasted)
        word->MoveShapesToClipboard();
}
} // namespace quarnet
