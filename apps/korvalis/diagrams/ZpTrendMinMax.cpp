/*
 * Shows three value curves of a single object over the frames, in a window of their own.
 * ShowObject hands an accepted object to the diagram, which builds a collector and three sources
 * reading from it, then places the cursor on the document's current frame. The sources hold a
 * plain pointer to the collector, so they are always destroyed before it.
 */
#include "korvalis/diagrams/ZpTrendMinMax.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
CZpDiagramWindowFactory<CZpTrendWndMinMax> g_factory("area_trend_window");
} // namespace

IPersistentFactory* CZpTrendWndMinMax::GetWindowFactory()
{
    return &g_factory;
}

CZpTrendMinMax::~CZpTrendMinMax()
{
    // The sources read the collector: they go first.
    GetSourceList().DestroyAll();
}

CString CZpTrendMinMax::GetTitle() const
{
    return DiagramText("S0182", "Area Trend");
}

bool CZpTrendMinMax::AcceptsObject(AnaObject* object) const
{
    if (!object)
        return false;
    const int base = GetAnaObjectBaseType(object->GetType());
    return base == 8 || base == 3;
}

void CZpTrendMinMax::SetObject(AnaObject* object, const std::vector<AnaObject*>&)
{
    // A refused object leaves the curves and collector of the previous one in place.
    if (!AcceptsObject(object))
        return;
    m_shown = object;
    m_object = object;
    GetSourceList().DestroyAll();
    m_collector.reset();
    m_collector = std::make_unique<TrendDataCollectorMultiObject>(m_document, std::vector<AnaObject*>{object});
    // The map gives object index 0, the only one collected, the value numbers 1, 2 and 0, in the
    // order in which the sources are added below.
    const TrendValueMap map{{0, {1, 2, 0}}};
    GetSourceList().AddDataSource(new CZpTrendSourceObjectValue(m_collector.get(), 0, 1, map), true);
    GetSourceList().AddDataSource(new CZpTrendSourceObjectValue(m_collector.get(), 0, 2, map), false);
    GetSourceList().AddDataSource(new CZpTrendSourceObjectValue(m_collector.get(), 0, 0, map), false);
    ApplyChartData(object);
}

void CZpTrendMinMax::WriteData(CCSVBase& csv)
{
    if (m_collector)
        m_collector->WriteCsv(csv);
}

CZpTrendWndMinMax::CZpTrendWndMinMax(ThermoDoc* document, AnaObject* object)
    : CZpTrendWindow(document), m_trend(document, &m_colorer), m_ownTable(&m_colorer),
      m_ownStyler(&m_trend, &m_ownTable)
{
    // The base class works through these pointers, so they are set before ShowObject uses them.
    m_factory = &g_factory;
    m_diagram = &m_trend;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
    if (object)
        ShowObject(object);
}

CZpTrendWndMinMax::~CZpTrendWndMinMax()
{
    // The destructor body runs before the members go, so the cursors are cleared while the
    // diagram, table and styler still exist.
    m_trend.ClearCursors();
}

void CZpTrendWndMinMax::ShowObject(AnaObject* object)
{
    if (!m_trend.AcceptsObject(object))
        return;
    ThermoDoc* document = LiveDocument();
    m_trend.SetObject(object, document ? document->GetAnalysisObjects()->GetObjects() : std::vector<AnaObject*>{});
    m_trend.MakeCursor();
    if (document)
        SetCursorFrame(document->GetCurrentFrameIndex());
    CZpTrendWindow::ShowObject(object);
}

void CZpTrendWndMinMax::GetDescription(CString& title, AnaObject*& object, int& part)
{
    title = m_trend.GetTitle();
    object = m_trend.GetObject();
    part = 0;
}

CZpDiagramWindow* CZpTrendWndMinMax::CreateWindowFor(ThermoDoc* document, AnaObject* object, int)
{
    if (!m_trend.AcceptsObject(object))
        return nullptr;
    auto* window = new CZpTrendWndMinMax(document, object);
    if (!window->CreateAndShow(0))
    {
        // The constructor has already built the curves; a window that cannot be created is
        // discarded and the caller gets null.
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}
} // namespace quarnet
