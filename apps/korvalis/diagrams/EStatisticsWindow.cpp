/*
 * Shows statistics of a document's analysis objects in an MDI child window, with a row per frame
 * and a column per object property. BuildGrid turns the selection in m_choice into columns and
 * keeps m_providers in the same order as the data columns; their cells get their text through
 * these providers and m_source. Row 0 holds the captions, so frame n is in row n + 1. Document
 * changes come in through OnAppMessage, cell picks go out through OnCellActivated, and m_reentrant
 * keeps one from setting off the other. OpenEnhancedStatistics makes a window by dialog, the
 * factory makes one from a collection.
 */
#include "korvalis/diagrams/EStatisticsWindow.h"

#include "afx/Cursor.h"
#include "afx/MDIFrameWnd.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/EntryGrid.h"
#include "basalt/ExportFormat.h"
#include "basalt/GridExporter.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/ExportFileDialog.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/DialogEStatistics.h"
#include "korvalis/diagrams/EStatsDataSource.h"
#include "korvalis/diagrams/ZpTrendTime.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/GridTableCommands.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/WindowPlaceInfo.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

namespace quarnet
{
namespace
{
// Without WS_VISIBLE the new frame stays hidden; ActivateFrame shows it once the grid has been
// filled.
constexpr DWORD kChildStyle = WS_CHILD | WS_OVERLAPPEDWINDOW; // 0x40CF0000
// Limits both a width read from a collection and the column number it is stored under, so a
// damaged record cannot make m_loadedWidths longer than 1000 entries.
constexpr int kMaxColumnWidth = 1000;

// Null when the main window is missing or is not an MDI frame, so callers have to check the result
// before using it.
CMDIFrameWnd* MainMdiFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

CString Text(const char* key, const char* text)
{
    return TranslateText(key, text);
}

// Reads a window record from a collection: the window is made first and the record's fields go to
// it. A window whose record could not be read goes again; otherwise it stays (hidden until the
// collection has been read) and only this reader is deleted.
class EStatisticsReader : public IPersistent
{
public:
    // The window may be null. The reader then still takes part in the reading, but LoadImpl
    // answers 0 to the fields offered to it.
    EStatisticsReader(CEStatisticsWindow* window, IPersistentFactory* factory) : m_window(window)
    {
        m_factory = factory;
    }
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override
    {
        if (m_window)
            m_window->SaveImpl(stream);
    }
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        return m_window ? m_window->LoadImpl(stream, name) : 0;
    }
    void Load(IIStream* stream) override
    {
        // If this throws, m_complete stays false and DeleteEmptyObject takes the half-read window
        // away. SetRestored comes after it, so only a fully read window waits for CollectionRead
        // to build its grid.
        IPersistent::Load(stream);
        if (m_window)
            m_window->SetRestored(true);
        m_complete = true;
    }
    CEStatisticsWindow* m_window;
    bool m_complete = false;
};

// Accepts null, which is what a reader without a window passes. The pointer must not be used after
// the call.
void DestroyStatisticsWindow(CEStatisticsWindow* window)
{
    if (!window)
        return;
    // A frame with a window deletes itself when its window is gone.
    if (window->GetSafeHwnd())
        window->DestroyWindow();
    else
        delete window;
}

// Connects the collection's reading with this window type. CreateEmptyObject makes window and
// reader before any field is read, and DeleteEmptyObject ends the reader afterwards. The window
// outlives its reader if the record was read to the end.
class EStatisticsFactory : public IPersistentFactory
{
public:
    EStatisticsFactory() { IPersistentFactory::Registry(this); }
    ~EStatisticsFactory() override { IPersistentFactory::Unregistry(this); }
    CString GetPersistID() const override { return CEStatisticsWindow::kPersistentTag; }
    // The context is the collection being read; without a document nothing is made and the record
    // is read past.
    IPersistent* CreateEmptyObject(void* context) override
    {
        ThermoDoc* document = nullptr;
        if (auto* collection = static_cast<CCollection*>(context))
            document = collection->GetDocument();
        // A missing collection, or one with no document yet, falls back to the application's
        // current document.
        if (!document)
            if (auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp()))
                document = app->GetThermoDoc();
        CEStatisticsWindow* window = nullptr;
        if (document)
        {
            window = new CEStatisticsWindow(document);
            if (!window->CreateFrame(MainMdiFrame()))
            {
                DestroyStatisticsWindow(window);
                window = nullptr;
            }
        }
        return new EStatisticsReader(window, this);
    }
    void DeleteEmptyObject(IPersistent* object) override
    {
        auto* reader = dynamic_cast<EStatisticsReader*>(object);
        if (!reader)
            return;
        // A complete window is not deleted here: from now on its frame owns itself and goes when
        // it is closed.
        if (!reader->m_complete)
            DestroyStatisticsWindow(reader->m_window);
        delete reader;
    }
};
EStatisticsFactory g_factory;

// The exporter over the window's grid with the program's progress display.
class StatisticsExporter : public CEntryGridExporter
{
public:
    explicit StatisticsExporter(const CEntryGrid& grid)
        : CEntryGridExporter(&grid, dynamic_cast<IUserInfo*>(AfxGetMainWnd()))
    {
        SetStyle(0, 1, 1, 1);
    }
};
} // namespace

// OnNotify and OnCmdMsg are virtual overrides that the base class calls directly, so they need no
// entry here.
BEGIN_MESSAGE_MAP(CEStatisticsWindow, MdiChildFrame)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CEStatisticsWindow::CEStatisticsWindow(ThermoDoc* document)
    : Base(document, kPlacementKind, &g_factory), m_choice(document),
      m_source(std::make_unique<CEStatsDataSource>(document)), m_grid(std::make_unique<CEntryGrid>())
{
}

// Clearing by hand makes the order certain, whatever the order in which the header declares the
// members.
CEStatisticsWindow::~CEStatisticsWindow()
{
    // The providers hold the data source; the source's entries go with the window.
    m_providers.clear();
}

bool CEStatisticsWindow::CreateFrame(CWnd* parent)
{
    return CMDIChildWnd::Create(nullptr, Text("S0188", "Sequence Statistics"), kChildStyle, CFrameWnd::rectDefault,
                                dynamic_cast<CMDIFrameWnd*>(parent)) != FALSE;
}

// Clipping the children keeps the frame from painting over the grid that covers its client area,
// which would flicker on resizing.
BOOL CEStatisticsWindow::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!Base::PreCreateWindow(cs))
        return FALSE;
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

void CEStatisticsWindow::DefaultPlacement(CREATESTRUCT& cs)
{
    // The bottom of the main window's client area, its full width.
    CMDIFrameWnd* frame = MainMdiFrame();
    // With no main frame to measure, cs is left as it came in.
    if (!frame)
        return;
    CRect client;
    ::GetClientRect(frame->m_hWndMDIClient ? frame->m_hWndMDIClient : frame->GetSafeHwnd(), &client);
    // 200 is a height before scaling to the screen's DPI. If it scales to 300 and the client area
    // is 900 high, the window starts at y = 600 and reaches the bottom edge.
    const int height = CScreenDPIInfo::Instance().ToScreenDPI(200);
    cs.x = 0;
    cs.cx = client.Width();
    cs.cy = height;
    cs.y = client.bottom - height;
}

int CEStatisticsWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 from here makes Windows give up creating the frame.
    if (MdiChildFrame::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The grid object exists since the constructor, but its window only from here on. That is why
    // the other methods test GetSafeHwnd before they touch it. LVS_SHOWSELALWAYS keeps the current
    // row marked while the focus is in another window.
    if (!m_grid->CreateGrid(WS_CHILD | WS_VISIBLE | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), this, kGridId))
        return -1;
    m_grid->SetExtendedStyle(m_grid->GetExtendedStyle() | CEntryGrid::kGridStyleLines);
    CRect client;
    GetClientRect(&client);
    m_grid->MoveWindow(client);
    UpdateTitle(-1, -1);
    return 0;
}

void CEStatisticsWindow::OnSize(UINT type, int cx, int cy)
{
    MdiChildFrame::OnSize(type, cx, cy);
    // A size message can come before OnCreate has made the grid's window.
    if (m_grid->GetSafeHwnd())
        m_grid->MoveWindow(0, 0, cx, cy);
}

// Number of leading columns with frame number and time, and so the distance between a grid column
// and its index in m_providers. It follows m_choice, so between a change of m_choice and the next
// BuildGrid the result does not fit the columns on screen.
int CEStatisticsWindow::FirstDataColumn() const
{
    return m_choice.GetAddFrameInfo() ? 2 : 0;
}

// Returns false and changes nothing if the dialog is cancelled. The grid's window has to exist
// already, as BuildGrid does nothing without it.
bool CEStatisticsWindow::SelectObjects(CWnd* parent)
{
    CDialogEStatistics dialog(GetDocument(), parent);
    if (!m_choice.IsDefault())
        dialog.PresetFrom(m_choice);
    if (dialog.DoModal() != IDOK)
        return false;
    // Has to come before m_choice is replaced: the width keys are worked out from the old choice
    // and the old providers.
    RememberColumnWidths();
    m_choice = dialog.GetData();
    BuildGrid();
    // The selection is stored with the collection, so a new one counts as a change to the
    // document.
    SetWorkspaceDocumentModified(GetDocument());
    return true;
}

// The columns go before the providers from which their cells were made, so no cell is left on
// screen whose provider has been dropped.
void CEStatisticsWindow::ClearGrid()
{
    if (m_grid->GetSafeHwnd())
        m_grid->DeleteAllColumns();
    m_providers.clear();
}

// Builds the whole grid anew from m_choice: columns and providers first, then the caption row,
// then a row per frame, and last the widths, frame cells and current row. Drawing is off in
// between, so the steps are not seen one by one.
void CEStatisticsWindow::BuildGrid()
{
    if (!m_grid->GetSafeHwnd())
        return;
    CWaitCursor wait;
    m_grid->SetRedraw(FALSE);
    ClearGrid();
    const bool frameInfo = m_choice.GetAddFrameInfo();
    if (frameInfo)
    {
        m_grid->InsertGridColumn(0, Text("S0142", "Frame"), kColumnWidth);
        m_grid->InsertGridColumn(1, Text("S0187", "Time"), kColumnWidth);
    }
    int objectCount = 0;
    for (int group = 0; group < CEStatsData::kGroupCount; ++group)
    {
        std::vector<AnaObject*> objects;
        std::vector<CString> ids;
        m_choice.GetGroupContents(group, objects, ids);
        if (ids.empty())
            continue;
        for (AnaObject* object : objects)
        {
            for (size_t i = 0; i < ids.size(); ++i)
            {
                m_providers.emplace_back(new CEStatsTextProvider(object, ids[i], m_source.get()));
                // The provider was added just before, so its index is size - 1. With frame info
                // on, the first provider lands in column 2 + 1 - 1 = 2, the second in column 3.
                const int column = FirstDataColumn() + static_cast<int>(m_providers.size()) - 1;
                // Only the first column of an object carries its name; "<<<" marks the further
                // ones as belonging to the column on the left.
                const CString header = i == 0 ? GetObjectCaption(object, true) : CString("<<<");
                m_grid->InsertGridColumn(column, header, kColumnWidth);
                // Shades the columns of the first, third, fifth object and so on. The count runs
                // on across the groups, so the change of colour also separates the last object of
                // one group from the first of the next.
                if (objectCount % 2 == 0)
                    m_grid->SetColumnColor(column, ::GetSysColor(COLOR_INFOBK));
            }
            ++objectCount;
        }
    }
    // The caption row.
    std::vector<std::unique_ptr<IEntryItem>> captions;
    if (frameInfo)
    {
        captions.push_back(CEntryItemText::Create(CString(), 8, 0));
        captions.push_back(CEntryItemText::Create(CString(), 8, 0));
    }
    for (const auto& provider : m_providers)
        captions.push_back(CEntryItemText::Create(provider->GetCaption(), 8, 0));
    // An empty selection without frame info gives no columns, and then neither the caption row nor
    // frame rows are inserted.
    if (m_grid->GetColumnCount() > 0)
    {
        m_grid->InsertCellRow(0, std::move(captions));
        const int frames = GetDocument() ? GetDocument()->GetImageSequence()->GetFrameCount() : 0;
        for (int i = 0; i < frames; ++i)
            InsertFrameRow(i);
    }
    RestoreColumnWidths();
    UpdateFrameCells();
    if (GetDocument())
        SelectFrameRow(GetDocument()->GetCurrentFrameIndex());
    UpdateTitle(-1, -1);
    m_grid->SetRedraw(TRUE);
    RedrawGrid();
}

// Inserts the row for a frame index counted from 0, below the caption row: frame 0 becomes row 1.
// The frame number and time cells start empty, because an insertion also shifts the numbers of the
// rows below; the caller runs UpdateFrameCells when all rows are in.
void CEStatisticsWindow::InsertFrameRow(int frame)
{
    if (!m_grid->GetSafeHwnd() || m_grid->GetColumnCount() == 0)
        return;
    std::vector<std::unique_ptr<IEntryItem>> cells;
    if (m_choice.GetAddFrameInfo())
    {
        cells.push_back(CEntryItemText::Create(CString(), 8, 0));
        cells.push_back(CEntryItemText::Create(CString(), 8, 0));
    }
    for (const auto& provider : m_providers)
        cells.push_back(CEntryItemText::Create(static_cast<CEStatsTextProvider*>(provider), 8, 0));
    m_grid->InsertCellRow(frame + 1, std::move(cells));
}

// Writes number and time anew for all frame rows, since inserting, removing or sorting frames can
// change them far from the row concerned. Row 1 shows number 1 and the time of frame 0; if the
// sequence returns no image for a row, its time is empty.
void CEStatisticsWindow::UpdateFrameCells()
{
    if (!m_choice.GetAddFrameInfo() || !m_grid->GetSafeHwnd() || !GetDocument())
        return;
    ImageSequence* frames = GetDocument()->GetImageSequence();
    for (int row = 1; row < m_grid->GetItemCount(); ++row)
    {
        CString number;
        number.Format("%d", row);
        CString time;
        if (CPreloadImage* image = frames->GetFrame(row - 1))
            time = TrendTimeText(TrendUtcToLocal(image->GetDateTime()), 1);
        if (IEntryItem* cell = m_grid->GetEntryItem(row, 0))
            cell->SetText(number);
        if (IEntryItem* cell = m_grid->GetEntryItem(row, 1))
            cell->SetText(time);
        m_grid->SetItemText(row, 0, number);
        m_grid->SetItemText(row, 1, time);
    }
    RedrawGrid();
}

void CEStatisticsWindow::UpdateColumnHeaders()
{
    if (!m_grid->GetSafeHwnd())
        return;
    const AnaObject* previous = nullptr;
    for (size_t i = 0; i < m_providers.size(); ++i)
    {
        AnaObject* object = m_providers[i]->GetObject();
        // Same rule as in BuildGrid. Comparing with the left neighbour is enough, because the
        // columns of one object stand side by side.
        const CString header = object == previous ? CString("<<<") : GetObjectCaption(object, true);
        const int column = FirstDataColumn() + static_cast<int>(i);
        if (m_grid->GetColumnTitle(column) != header)
            m_grid->InsertGridColumn(column, header, kColumnWidth);
        previous = object;
    }
}

// Null for the frame number and time columns and for a column outside the grid. With frame info
// on, column 1 gives index -1 and so null, column 2 gives the first provider.
CEStatsTextProvider* CEStatisticsWindow::ProviderOf(int column) const
{
    const int index = column - FirstDataColumn();
    if (index < 0 || index >= static_cast<int>(m_providers.size()))
        return nullptr;
    return m_providers[static_cast<size_t>(index)];
}

// Names a column by what it shows instead of where it stands, so that a width can follow its
// object and property to another position. The first part is the object's index, or -1 for the two
// frame columns, or -2 for a column without an object, whose width is not kept.
CEStatisticsWindow::ColumnKey CEStatisticsWindow::KeyOf(int column) const
{
    if (m_choice.GetAddFrameInfo() && column < 2)
        return ColumnKey(-1, 0, column == 0 ? "frame_number" : "frame_time");
    const CEStatsTextProvider* provider = ProviderOf(column);
    if (!provider || !provider->GetObject())
        return ColumnKey(-2, 0, CString());
    const AnaObject* object = provider->GetObject();
    return ColumnKey(object->GetIndex(), object->GetType(), provider->GetPropertyId());
}

// Call it while columns, providers and m_choice still belong together. Entries of columns no
// longer shown stay in m_widths, so a property that is chosen again gets its last width back. A
// grid with nothing below the caption row is passed over.
void CEStatisticsWindow::RememberColumnWidths()
{
    if (!m_grid->GetSafeHwnd() || m_grid->GetItemCount() <= 1)
        return;
    for (int column = 0; column < m_grid->GetColumnCount(); ++column)
    {
        const ColumnKey key = KeyOf(column);
        if (std::get<0>(key) != -2)
            m_widths[key] = m_grid->GetColumnWidth(column);
    }
}

void CEStatisticsWindow::RestoreColumnWidths()
{
    if (!m_grid->GetSafeHwnd())
        return;
    // Widths from a collection go by column position and take precedence over m_widths. They serve
    // one build only and are then cleared; later builds go by key. A value of -1 stands for a
    // column with no stored width, which keeps the width it was inserted with.
    if (!m_loadedWidths.empty())
    {
        const int count = std::min<int>(m_grid->GetColumnCount(), static_cast<int>(m_loadedWidths.size()));
        for (int column = 0; column < count; ++column)
            if (m_loadedWidths[static_cast<size_t>(column)] >= 0)
                m_grid->SetColumnWidth(column, m_loadedWidths[static_cast<size_t>(column)]);
        m_loadedWidths.clear();
        return;
    }
    if (m_widths.empty())
        return;
    for (int column = 0; column < m_grid->GetColumnCount(); ++column)
    {
        const auto found = m_widths.find(KeyOf(column));
        if (found != m_widths.end())
            m_grid->SetColumnWidth(column, found->second);
    }
}

// Follows the document's current frame and keeps the current column. A frame without a row is
// ignored. The flag makes OnNotify pass over a cell notification caused by this move, which would
// otherwise select the frame again.
void CEStatisticsWindow::SelectFrameRow(int frame)
{
    if (m_reentrant || !m_grid->GetSafeHwnd() || frame + 1 >= m_grid->GetItemCount() || frame < 0)
        return;
    m_reentrant = true;
    m_grid->SetCurrentCell(frame + 1, m_grid->GetCurrentColumn());
    m_reentrant = false;
}

// Goes to the first column of the object and stays in the current row, or takes row 0 if there is
// none. An object that is not shown leaves the current cell alone.
void CEStatisticsWindow::SelectObjectColumn(AnaObject* object)
{
    if (m_reentrant || !object || !m_grid->GetSafeHwnd() || m_grid->GetItemCount() <= 1)
        return;
    for (size_t i = 0; i < m_providers.size(); ++i)
        if (m_providers[i]->GetObject() == object)
        {
            m_reentrant = true;
            m_grid->SetCurrentCell(std::max(m_grid->GetCurrentRow(), 0), FirstDataColumn() + static_cast<int>(i));
            m_reentrant = false;
            return;
        }
}

// Runs while the object still exists, which RememberColumnWidths needs because it reads index and
// type from it. Afterwards neither the providers, the choice nor the data source should refer to
// the object.
void CEStatisticsWindow::OnObjectRemoving(AnaObject* object)
{
    if (!object)
        return;
    if (m_grid->GetSafeHwnd() && m_grid->GetItemCount() > 1)
    {
        std::vector<int> columns;
        for (size_t i = 0; i < m_providers.size(); ++i)
            if (m_providers[i]->GetObject() == object)
                columns.push_back(FirstDataColumn() + static_cast<int>(i));
        if (columns.size() == m_providers.size())
        {
            // Nothing would be left to show. Closed at once, so that no cell is drawn from the
            // object once it is gone.
            SendMessage(WM_CLOSE);
            // Closing can delete this window object, so no member may be touched after it.
            return;
        }
        if (!columns.empty())
        {
            RememberColumnWidths();
            m_grid->SetRedraw(FALSE);
            // From right to left, so that the columns and providers still to be removed keep their
            // positions. With frame info on and columns 3 and 4 to go, column 4 with provider 2 is
            // removed first, then column 3 with provider 1.
            for (auto it = columns.rbegin(); it != columns.rend(); ++it)
            {
                m_grid->DeleteGridColumn(*it);
                m_providers.erase(m_providers.begin() + (*it - FirstDataColumn()));
            }
            m_grid->SetRedraw(TRUE);
            RedrawGrid();
        }
    }
    m_choice.ForgetObject(object);
    m_source->ForgetObject(object);
    UpdateTitle(-1, -1);
}

void CEStatisticsWindow::OnObjectChanged(AnaObject* object)
{
    if (!m_grid->GetSafeHwnd() || m_grid->GetItemCount() < 2)
        return;
    // A change reported without an object can concern any of them, so the values of all are
    // cleared.
    if (object)
        m_source->ClearObject(object);
    else
        m_source->ClearAll();
    RedrawGrid();
}

void CEStatisticsWindow::RedrawGrid()
{
    if (m_grid->GetSafeHwnd())
        m_grid->RedrawGrid();
}

// Puts frame, object and property of a cell behind the window's name; a negative row or column
// means the current cell. On the caption row the frame part stays empty, and if all three parts
// are empty the name stands alone.
void CEStatisticsWindow::UpdateTitle(int row, int column)
{
    CString title = Text("S0188", "Sequence Statistics");
    if (row < 0 || column < 0)
    {
        row = m_grid->GetSafeHwnd() ? m_grid->GetCurrentRow() : -1;
        column = m_grid->GetSafeHwnd() ? m_grid->GetCurrentColumn() : -1;
    }
    if (row >= 0 && column >= 0)
    {
        CString frameText, objectText, propertyText;
        // Row 0 is the caption row, so row 1 belongs to frame 0.
        if (row > 0 && GetDocument())
            if (CPreloadImage* image = GetDocument()->GetImageSequence()->GetFrame(row - 1))
                frameText = image->GetFileName();
        if (m_choice.GetAddFrameInfo() && column < 2)
        {
            if (row > 0)
                propertyText = column == 1 ? Text("S0190", "Frame Time") : Text("S0189", "Frame Number");
        }
        else if (CEStatsTextProvider* provider = ProviderOf(column))
        {
            objectText = GetObjectCaption(provider->GetObject(), true);
            propertyText = provider->GetCaption();
        }
        if (!frameText.IsEmpty() || !objectText.IsEmpty() || !propertyText.IsEmpty())
        {
            CString detail;
            detail.Format(" - [%s : %s %s]", frameText.GetString(), objectText.GetString(), propertyText.GetString());
            title += detail;
        }
    }
    if (GetSafeHwnd())
        SetWindowText(title);
}

BOOL CEStatisticsWindow::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kGridId && hdr->code == CEntryGrid::kNotifyCellActivated)
    {
        const auto* cell = reinterpret_cast<const NMENTRYGRIDCELL*>(lParam);
        // During a move made by the program the notification is taken but not acted on. Only a
        // cell picked by the user changes the document's frame and active object.
        if (!m_reentrant)
        {
            auto* item = dynamic_cast<CEntryItemText*>(cell->item);
            OnCellActivated(cell->row, cell->column,
                            item ? dynamic_cast<CEStatsTextProvider*>(item->GetProvider()) : nullptr);
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return MdiChildFrame::OnNotify(wParam, lParam, pResult);
}

// Title and active object change at once, while the frame itself is selected by the timer. Moving
// quickly through the rows restarts the timer and overwrites m_pendingFrame, so only the row where
// the user stops is selected. The caption row gives -1, which OnTimer ignores.
void CEStatisticsWindow::OnCellActivated(int row, int column, CEStatsTextProvider* provider)
{
    ThermoDoc* document = GetDocument();
    if (!document)
        return;
    // While this is set, SelectObjectColumn and SelectFrameRow return at once, so messages sent by
    // the calls below do not move the current cell away from the one just picked.
    m_reentrant = true;
    m_pendingFrame = row - 1;
    document->UpdateTitle(document->GetImageSequence()->GetFrame(m_pendingFrame));
    SetTimer(kSelectTimer, kSelectDelay, nullptr);
    if (provider && provider->GetObject())
    {
        AnalysisObjects* objects = document->GetAnalysisObjects();
        auto* view = dynamic_cast<ThermoView*>(document->GetView());
        // Reads the selection afresh on each call. It runs before and after the active object
        // changes, so that objects leaving the selection are redrawn as well as those entering it.
        auto redraw = [&]
        {
            if (view && view->GetSafeHwnd())
            {
                const std::vector<AnaObject*>& selection = objects->GetSelection();
                ThermoView::RedrawObjects(view, std::list<AnaObject*>(selection.begin(), selection.end()), false);
            }
        };
        redraw();
        objects->SetActiveObject(provider->GetObject(), true, true);
        redraw();
        if (view && view->GetSafeHwnd())
            view->ScrollObjectIntoView(provider->GetObject());
    }
    UpdateTitle(row, column);
    m_reentrant = false;
}

void CEStatisticsWindow::OnTimer(UINT_PTR id)
{
    if (id != kSelectTimer)
    {
        MdiChildFrame::OnTimer(id);
        return;
    }
    // A Windows timer repeats until it is killed, and one selection per pick is wanted.
    KillTimer(kSelectTimer);
    // Emptied before SelectFrame is called, so nothing that call sets off finds an old frame still
    // pending. The FrameIndexChanged message that may follow finds m_reentrant clear and puts the
    // current cell on the frame's row.
    const int frame = std::exchange(m_pendingFrame, -1);
    if (ThermoDoc* document = GetDocument(); document && frame >= 0)
        document->SelectFrame(frame);
}

void CEStatisticsWindow::ShowContextMenu(POINT at)
{
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    if (CMenu* menu = resource.GetSubMenu(kContextPopup))
        TrackTranslatedPopupMenu(*menu, TPM_RIGHTBUTTON, at, this, this);
}

void CEStatisticsWindow::OnContextMenu(CWnd*, CPoint point)
{
    ShowContextMenu(point);
}

// Takes the four commands of this window before the usual routing. They are enabled at all times,
// and other commands go on to the base class.
BOOL CEStatisticsWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    const bool mine = id == kCmdCopy || id == kCmdCopyPicture || id == kCmdExport || id == kCmdSelectObjects;
    if (mine && code == static_cast<int>(CN_UPDATE_COMMAND_UI) && extra)
    {
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    // With handlerInfo set, the framework only asks who would handle the command, so nothing may
    // be carried out then.
    if (mine && code == static_cast<int>(CN_COMMAND) && !handlerInfo)
    {
        switch (id)
        {
        case kCmdCopy:
            CopyAsText();
            break;
        case kCmdCopyPicture:
            CopyAsPicture();
            break;
        case kCmdExport:
            Export();
            break;
        default:
            SelectObjects(this);
            break;
        }
        return TRUE;
    }
    return MdiChildFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

void CEStatisticsWindow::GetMessageString(UINT id, CString& message) const
{
    MdiChildFrame::GetMessageString(id, message);
    message = TranslateText(message);
}

// Puts the whole table on the clipboard, as no sub-range is set, unlike in CopyAsPicture.
void CEStatisticsWindow::CopyAsText()
{
    StatisticsExporter exporter(*m_grid);
    CTableFileClipText table;
    try
    {
        exporter.ExportTo(table);
        if (!table.Copy(this))
            AfxMessageBox("The table could not be put on the clipboard.", MB_OK | MB_ICONEXCLAMATION);
    }
    catch (CException* e)
    {
        e->ReportError(MB_ICONERROR);
        // MFC exceptions are caught by pointer and have to be released with Delete.
        e->Delete();
    }
}

void CEStatisticsWindow::CopyAsPicture()
{
    CDialogClipFormat dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    StatisticsExporter exporter(*m_grid);
    // At least 1, so that the caption row, which is added as a range of its own, does not appear
    // twice. Scrolled to the top with 10 rows per page, the ranges are 0 to 1 and 1 to 11;
    // scrolled to row 25, they are 0 to 1 and 25 to 35.
    const int top = std::max(m_grid->GetTopIndex(), 1);
    exporter.AddExportSubRange(0, 1);
    exporter.AddExportSubRange(top, top + m_grid->GetCountPerPage());
    if (!exporter.CopyToClipboard(this, dialog.GetClipFormat()))
        AfxMessageBox("The table could not be put on the clipboard as a picture.", MB_OK | MB_ICONEXCLAMATION);
}

void CEStatisticsWindow::Export()
{
    CString path;
    e_ExportFormat format = EXPORT_NONE;
    // False means that no file was chosen, and nothing is written.
    if (!GridTableCommands::ChooseExportFile(this, path, format))
        return;
    StatisticsExporter exporter(*m_grid);
    if (format == EXPORT_PNG || format == EXPORT_JPEG || format == EXPORT_METAFILE)
    {
        // Pictures show what is in view: the caption row and the visible frame rows.
        const int top = std::max(m_grid->GetTopIndex(), 1);
        exporter.AddExportSubRange(0, 1);
        exporter.AddExportSubRange(top, top + m_grid->GetCountPerPage());
    }
    if (!exporter.Export(this, format, path))
        AfxMessageBox("The table could not be written to \"" + path + "\".", MB_OK | MB_ICONEXCLAMATION);
}

// Keeps out messages from other documents. True also means that GetDocument() is not null.
bool CEStatisticsWindow::FromDocument(const AppMessage& message) const
{
    return GetDocument() && message.source == static_cast<AppMessageSender*>(GetDocument());
}

// As FromDocument, for messages sent by the document's image sequence. OnFramesInserted and
// OnFramesRemoving use GetDocument() unchecked and rely on this test having been made.
bool CEStatisticsWindow::FromSequence(const AppMessage& message) const
{
    return GetDocument() && message.source == static_cast<AppMessageSender*>(GetDocument()->GetImageSequence());
}

void CEStatisticsWindow::OnFramesInserted()
{
    std::vector<int> indices = GetDocument()->GetImageSequence()->GetChangedIndices();
    // In ascending order each row goes straight to its final place, since later insertions fall
    // below it. Frames 2 and 5 become rows 3 and 6; the other way round, inserting frame 2 would
    // push the row of frame 5 down to 7.
    std::sort(indices.begin(), indices.end());
    for (int index : indices)
        InsertFrameRow(index);
    UpdateFrameCells();
    UpdateTitle(-1, -1);
}

// Runs before the frames go, so the indices still count the old sequence. The numbers and times of
// the remaining rows are renewed when ImagesRemoved arrives.
void CEStatisticsWindow::OnFramesRemoving()
{
    if (!m_grid->GetSafeHwnd() || m_grid->GetColumnCount() == 0)
        return;
    std::vector<int> indices = GetDocument()->GetImageSequence()->GetChangedIndices();
    std::sort(indices.begin(), indices.end());
    int deleted = 0;
    // Each deleted row moves the ones below it up by one. For frames 1 and 3, row 2 is deleted
    // first, and then 3 + 1 - 1 = row 3, where the old row 4 now stands. A failed deletion moves
    // nothing and is not counted.
    for (int index : indices)
        if (m_grid->DeleteRow(index + 1 - deleted))
            ++deleted;
}

// Takes the document's changes to the grid. Cases that close the window return straight
// afterwards, because the object may then be gone.
void CEStatisticsWindow::OnAppMessage(const AppMessage& message)
{
    if (!GetSafeHwnd())
        return;
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        if (FromSequence(message))
            OnFramesInserted();
        return;
    case AppMsg::ImagesRemoving:
        if (FromSequence(message))
            OnFramesRemoving();
        return;
    case AppMsg::ImagesRemoved:
        // The frames are gone: the frame cells show the remaining frames.
        if (FromSequence(message))
        {
            UpdateFrameCells();
            UpdateTitle(-1, -1);
        }
        return;
    // The rows stand for positions in the sequence, so none is moved; the number and time cells
    // are filled again from the new order.
    case AppMsg::SortOrderChanged:
        if (FromSequence(message))
        {
            RedrawGrid();
            UpdateFrameCells();
            UpdateTitle(-1, -1);
        }
        return;
    case AppMsg::FrameIndexChanged:
        if (FromDocument(message))
            SelectFrameRow(message.param);
        return;
    case AppMsg::CollectionWriting:
        // Several collections may be written, and the window stores itself only in one that
        // belongs to its own document.
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
            if (collection->GetDocument() == GetDocument())
                if (IOStream* stream = collection->GetSaveStream())
                    Save(stream);
        return;
    case AppMsg::CollectionRead:
        // Only a window read from a collection waits for this message. Its choice and widths have
        // been loaded by now, and the grid is built from them here. Clearing the flag first lets
        // ObjectRemoving take effect again and keeps a later collection from building the grid
        // once more.
        if (m_restored)
        {
            m_restored = false;
            BuildGrid();
            ActivateFrame(-1);
        }
        return;
    case AppMsg::CollectionReset:
        if (auto* collection = dynamic_cast<CCollection*>(message.source))
            if (collection->GetDocument() == GetDocument())
                SendMessage(WM_CLOSE);
        return;
    case AppMsg::ImageSetRestarted:
        // Closed at once: a closing document is gone before a posted close would arrive.
        if (FromDocument(message))
            SendMessage(WM_CLOSE);
        return;
    case AppMsg::ObjectChanged:
        if (FromDocument(message))
            OnObjectChanged(static_cast<AnaObject*>(message.data));
        return;
    case AppMsg::CurrentObjectChanged:
        if (FromDocument(message))
            SelectObjectColumn(static_cast<AnaObject*>(message.data));
        return;
    case AppMsg::ObjectRemoving:
        // A restored window has no columns before CollectionRead, and OnObjectRemoving would take
        // a choice that is still being loaded for one to change.
        if (FromDocument(message) && !m_restored)
            OnObjectRemoving(static_cast<AnaObject*>(message.data));
        return;
    case AppMsg::ObjectsRenumbered:
        UpdateColumnHeaders();
        UpdateTitle(-1, -1);
        return;
    case AppMsg::CompositeOrMaskChanged:
        RedrawGrid();
        m_source->ClearAll();
        return;
    default:
        return;
    }
}

// Writes place, selection and column widths as records that LoadImpl reads back by name. GetPlace
// is not const, hence the cast.
void CEStatisticsWindow::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("wmm_place");
    stream->BeginCompositeOut();
    WindowPlaceInfo place;
    const_cast<CEStatisticsWindow*>(this)->GetPlace().GetNormalRect(place.position);
    place.Save(stream);
    stream->EndCompositeOut();
    m_choice.Save(stream);
    // Without columns no width record is written, and after reading m_loadedWidths stays empty.
    if (m_grid->GetSafeHwnd() && m_grid->GetColumnCount() > 0)
    {
        stream->BeginRecordOut("column_widths");
        stream->BeginCompositeOut();
        for (int column = 0; column < m_grid->GetColumnCount(); ++column)
        {
            CString key;
            // Keys count from 1 and include the frame number and time columns. ReadColumnWidths
            // turns them back into positions from 0.
            key.Format("%d", column + 1);
            stream->BeginRecordOut(key);
            stream->WriteInt(m_grid->GetColumnWidth(column));
        }
        stream->EndCompositeOut();
    }
}

// Fills m_loadedWidths by column position for the first BuildGrid after reading. Damaged entries
// are passed over one by one, so the good ones still count.
void CEStatisticsWindow::ReadColumnWidths(IIStream* stream)
{
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    stream->ReadValue(kind, data, length);
    if (kind != IStream::e_Composite)
        return; // not a block: nothing to read
    CString key;
    while (stream->BeginRecordIn(key))
    {
        // atoi gives 0 for a key that does not start with a number, and the test below then
        // refuses it.
        const int n = std::atoi(key.GetString());
        if (n <= 0 || n > kMaxColumnWidth)
        {
            // No column number, or none a grid of this program has.
            stream->SkipRecord();
            continue;
        }
        if (!ReadEStatsValue(stream, IStream::e_Int, data, length))
            continue;
        int width = 0;
        std::memcpy(&width, data, 4);
        if (width > kMaxColumnWidth)
            continue;
        // Columns left out on the way get -1. Keys 1 and 3 with widths 80 and 120 give 80, -1,
        // 120, and the second column keeps its default width.
        m_loadedWidths.resize(static_cast<size_t>(n), -1);
        m_loadedWidths[static_cast<size_t>(n - 1)] = width;
    }
}

// Called with the name of each record; 1 means it was dealt with here, 0 that the name is unknown.
// Damaged content also gives 1, so a bad place does not cost the window its selection. Nothing is
// shown yet: the grid is built on CollectionRead.
int CEStatisticsWindow::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "wmm_place")
    {
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        stream->ReadValue(kind, data, length);
        if (kind != IStream::e_Composite)
            return 1; // a damaged place: the window keeps its own
        WindowPlaceInfo place;
        bool good = true;
        try
        {
            place.Load(stream);
        }
        catch (CException* e)
        {
            e->Delete();
            good = false;
            // Reads past the remaining fields of the damaged block, so that the next record is
            // found where it begins.
            CString inner;
            while (stream->BeginRecordIn(inner))
                stream->SkipRecord();
        }
        if (good)
        {
            // The place may have been saved on a screen with another DPI, so it is scaled before
            // it is used.
            place.ScaleToScreenDPI(GetStreamDPI(stream));
            if (GetSafeHwnd())
                GetPlace().PlaceWindow(place);
        }
        return 1;
    }
    if (name == "estats_data")
    {
        m_choice.Load(stream);
        return 1;
    }
    if (name == "column_widths")
    {
        m_loadedWidths.clear();
        ReadColumnWidths(stream);
        return 1;
    }
    return 0;
}

// Makes a new window and asks at once what it should show. Returns null without a document, if the
// frame cannot be made or if the dialog is cancelled; no window is left then. The returned frame
// deletes itself on closing, so the caller must not delete it.
CEStatisticsWindow* OpenEnhancedStatistics(ThermoDoc* document, CWnd* parent)
{
    if (!document)
        return nullptr;
    auto* window = new CEStatisticsWindow(document);
    // The order matters: SelectObjects fills the grid, whose window is made by CreateFrame. The
    // frame is still hidden during the dialog, so a cancelled one leaves nothing seen on screen.
    if (!window->CreateFrame(parent) || !window->SelectObjects(parent))
    {
        DestroyStatisticsWindow(window);
        return nullptr;
    }
    window->ActivateFrame(-1);
    return window;
}
} // namespace quarnet
