/*
 * Draws a free choice of object values as curves over the frames, with a variant of the window
 * limited to point objects. A selection passes from the dialog, a saved record or a single object
 * through ApplySelection, which builds the collector and then the sources that read it. The
 * selection is not kept beside the curves: copying, saving and the dialog read it back from the
 * sources. A loaded selection waits in m_loaded until AttachSavedObject applies it and opens the
 * window.
 */
#include "korvalis/diagrams/ZpTrendMixed.h"

#include "afx/Menu.h"
#include "basalt/Stream.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/DialogTrendingObjects.h"
#include "korvalis/diagrams/ZpTrendMinMax.h"
#include "korvalis/document/ThermoDoc.h"

#include <atomic>

namespace quarnet
{
namespace
{
CZpDiagramWindowFactory<CZpTrendWndMixed> g_mixedFactory("mixed_trend_window");
CZpDiagramWindowFactory<CZpTrendWndPoints> g_pointFactory("point_trend_window");

// A single object always enters with value number 0, the same number used for points preset in the
// dialog and for old point records.
CZpTrendSelectedObjects SelectionOf(AnaObject* object)
{
    CZpTrendSelectedObjects selection;
    selection.AddObjectValue(TrendObjectId(object), 0);
    return selection;
}
} // namespace

void KeepTrendWindowFactories()
{
    // The stored addresses are never read here; they serve as references to the factories. The
    // area trend's factory is local to its own source file and is reached through
    // GetWindowFactory.
    static std::atomic<const void*> sink;
    sink = &g_mixedFactory;
    sink = &g_pointFactory;
    sink = CZpTrendWndMinMax::GetWindowFactory();
}

// ---- diagram

CZpTrendMixed::~CZpTrendMixed()
{
    // The sources read the collector: they go first.
    GetSourceList().DestroyAll();
}

void CZpTrendMixed::SetObject(AnaObject* object, const std::vector<AnaObject*>&)
{
    ApplySelection(SelectionOf(object));
}

AnaObject* CZpTrendMixed::GetObject() const
{
    return m_collector ? m_collector->GetObject(0) : nullptr;
}

CString CZpTrendMixed::GetTitle() const
{
    return m_pointFlag ? DiagramText("S0180", "Point Trend") : DiagramText("QV000116", "Mixed Trend");
}

CString CZpTrendMixed::GetCaption() const
{
    CString caption = GetTitle();
    if (!m_collector)
        return caption;
    std::vector<CString> captions, names;
    m_collector->GetObjectNames(captions, names);
    CString joined;
    for (const CString& name : names)
        joined += name;
    if (!joined.IsEmpty())
        caption += " - " + joined;
    return caption;
}

bool CZpTrendMixed::AcceptsObject(AnaObject* object) const
{
    if (!object)
        return false;
    if (IsPointObject(object))
        return true;
    const int base = GetAnaObjectBaseType(object->GetType());
    // Areas and lines are accepted only without the point flag; points have already passed above.
    return !m_pointFlag && (base == 8 || base == 3);
}

void CZpTrendMixed::WriteData(CCSVBase& csv)
{
    if (m_collector)
        m_collector->WriteCsv(csv);
}

void CZpTrendMixed::ApplySelection(const CZpTrendSelectedObjects& selection)
{
    // The sources point into the collector, so they go before it is replaced. An empty selection
    // stops here and leaves the diagram without curves, a state in which CreateAndShow refuses to
    // open the window.
    GetSourceList().DestroyAll();
    if (selection.IsEmpty())
        return;
    m_collector.reset();
    m_collector = std::make_unique<TrendDataCollectorMultiObject>(m_document, selection);
    selection.CreateSources(m_collector.get(), GetSourceList());
    m_object = GetObject();
    ApplyChartData(GetObject());
}

void CZpTrendMixed::GetSelection(CZpTrendSelectedObjects& selection) const
{
    // Without a collector the caller's selection stays as it was passed in, so callers that need
    // an empty result pass a fresh one.
    if (m_collector)
        selection.ReadFromSources(*m_collector, GetSourceList());
}

// ---- window

CZpTrendWndMixed::CZpTrendWndMixed(ThermoDoc* document, int pointFlag)
    : CZpTrendWindow(document), m_trend(document, &m_colorer, pointFlag), m_ownTable(&m_colorer),
      m_ownStyler(&m_trend, &m_ownTable)
{
    m_factory = &g_mixedFactory;
    m_diagram = &m_trend;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
}

// The literal 0 picks the constructor with the int flag, which sets up the base pointers before
// ShowObject needs them.
CZpTrendWndMixed::CZpTrendWndMixed(ThermoDoc* document, AnaObject* object) : CZpTrendWndMixed(document, 0)
{
    if (object)
        ShowObject(object);
}

CZpTrendWndMixed::~CZpTrendWndMixed()
{
    m_trend.ClearCursors();
}

void CZpTrendWndMixed::ApplySelection(const CZpTrendSelectedObjects& selection)
{
    m_trend.ApplySelection(selection);
    m_ownStyler.OnDataSourceChange(1, true);
    // Selections are also applied before the window exists, from constructors and
    // AttachSavedObject; only the title and the redraw need a window handle.
    if (m_hWnd)
    {
        UpdateTitle();
        m_ownStyler.UpdateWindow(this, true);
    }
}

bool CZpTrendWndMixed::CreateAndShow(UINT flags)
{
    // A trend without curves (nothing chosen, or nothing of the choice left) is refused.
    if (!m_trend.GetSourceList().GetMainSource())
        return false;
    m_trend.MakeCursor();
    if (ThermoDoc* document = LiveDocument())
        SetCursorFrame(document->GetCurrentFrameIndex());
    return CZpTrendWindow::CreateAndShow(flags);
}

bool CZpTrendWndMixed::AttachSavedObject(UINT flags)
{
    if (HasTooFewFrames() || m_loaded.IsEmpty())
        return false;
    ApplySelection(m_loaded);
    ApplyTimeAxisType(m_storedType);
    m_loaded.Clear();
    // The show flag is held back so that the window is created hidden; the original flags go to
    // SetSnappedWindowPos, which shows it at its final place.
    if (!CreateAndShow(flags & ~static_cast<UINT>(SWP_SHOWWINDOW)))
        return false;
    CRect r = GetSavedRect();
    // A saved rectangle with right and bottom both 0 carries only a position, so the size comes
    // from the size class: left 40, top 30 and a size of 300 by 200 give right 340 and bottom 230.
    if (r.right == 0 && r.bottom == 0)
    {
        const CSize size = ClassWindowSize(GetSavedSizeClass());
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
    }
    SetSnappedWindowPos(r.left, r.top, r.Width(), r.Height(), flags);
    return true;
}

void CZpTrendWndMixed::ShowObject(AnaObject* object)
{
    ApplySelection(SelectionOf(object));
}

void CZpTrendWndMixed::GetDescription(CString& title, AnaObject*& object, int& part)
{
    title = m_trend.GetTitle();
    object = m_trend.GetObject();
    part = 0;
}

CZpDiagramWindow* CZpTrendWndMixed::CreateWindowFor(ThermoDoc* document, AnaObject*, int)
{
    // A copy keeps the point flag while open; it is saved as a mixed trend.
    auto* window = new CZpTrendWndMixed(document, m_trend.GetPointFlag());
    // The new window gets its own collector and sources built from the current curves, and shares
    // none with this one.
    CZpTrendSelectedObjects selection;
    m_trend.GetSelection(selection);
    window->ApplySelection(selection);
    if (!window->CreateAndShow(0))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

void CZpTrendWndMixed::BuildContextMenu(CMenu& menu)
{
    CZpTrendWindow::BuildContextMenu(menu);
    menu.AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    menu.InsertMenu(static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, kCmdSelectObjects, "M0196_Select Objects");
}

bool CZpTrendWndMixed::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    if (id != kCmdSelectObjects)
        return CZpTrendWindow::QueryKindCommand(id, enabled, checked);
    enabled = true;
    checked = false;
    return true;
}

bool CZpTrendWndMixed::RunKindCommand(UINT id)
{
    if (id != kCmdSelectObjects)
        return CZpTrendWindow::RunKindCommand(id);
    // Only a confirmed dialog marks the document as modified; the command counts as handled even
    // when the user cancels.
    if (SelectObjects())
        MarkModified();
    return true;
}

bool CZpTrendWndMixed::SelectObjects()
{
    ThermoDoc* document = LiveDocument();
    if (!document)
        return false;
    CDialogTrendingObjects dialog(document, m_trend.GetPointFlag() != 0, m_hWnd ? this : nullptr);
    m_trend.GetSelection(dialog.GetSelection());
    // A point trend without curves opens the dialog with every point object of the document
    // already chosen. The preset changes nothing in the trend unless the user confirms.
    if (dialog.GetSelection().IsEmpty() && m_trend.GetPointFlag())
    {
        std::vector<AnaObject*> spots;
        for (AnaObject* object : document->GetAnalysisObjects()->GetObjects())
            if (IsPointObject(object))
                spots.push_back(object);
        dialog.GetSelection().AddObjects(spots, {0});
    }
    if (dialog.DoModal() != IDOK)
        return false;
    ApplySelection(dialog.GetSelection());
    return true;
}

void CZpTrendWndMixed::SaveImpl(IOStream* stream) const
{
    CZpTrendWindow::SaveImpl(stream);
    CZpTrendSelectedObjects selection;
    m_trend.GetSelection(selection);
    selection.Save(stream);
}

int CZpTrendWndMixed::LoadImpl(IIStream* stream, const CString& name)
{
    // The base class gets the first look at each record name; 1 means the record was consumed, 0
    // that the name is unknown here. The selection is only stored, as the curves are built in
    // AttachSavedObject.
    if (CZpTrendWindow::LoadImpl(stream, name))
        return 1;
    if (name != "trend_objects")
        return 0;
    m_loaded.Clear();
    m_loaded.Load(stream);
    return 1;
}

CZpTrendWndPoints::CZpTrendWndPoints(ThermoDoc* document, AnaObject* object) : CZpTrendWndMixed(document, 1)
{
    // Replaces the mixed factory set by the base constructor, so this window belongs to
    // "point_trend_window"; the flag 1 passed above restricts it to points.
    m_factory = &g_pointFactory;
    if (object)
        ShowObject(object);
}

int CZpTrendWndPoints::LoadImpl(IIStream* stream, const CString& name)
{
    if (CZpTrendWndMixed::LoadImpl(stream, name))
        return 1;
    if (name != "point_index")
        return 0;
    // Older collections named the one spot of a point trend by its index.
    m_loaded.AddObjectValue(AnaObjectId{e_Point, stream->ReadInt()}, 0);
    return 1;
}
} // namespace quarnet
