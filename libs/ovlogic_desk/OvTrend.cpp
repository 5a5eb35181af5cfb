/*
 * Draws the values of each shown trend object as a chart line over image positions and, with
 * extrapolation on, a dashed straight line fitted through them. SetTrendData, SetExtrapolation,
 * ShowObject and the objects dialog change the state and then go through Rebuild, which drops the
 * graphs and makes them anew from m_shapes. The graphs hold copies of names and values, so a
 * change in m_shapes shows only after a Rebuild. The axis range and its labels both rest on
 * PrognosisReach, so they agree on where the prognosis ends.
 */
#include "ovlogic_desk/OvTrend.h"

#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "basalt/CheckListBoxNF.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvTrendShapes.h"

#include <charconv>
#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr COLORREF kColors[] = {RGB(200, 0, 0),   RGB(0, 0, 200),   RGB(0, 140, 0), RGB(160, 0, 160),
                                RGB(200, 120, 0), RGB(0, 140, 160), RGB(90, 90, 90)};

COLORREF ObjectColor(size_t index)
{
    // Seven colours used in turn: object 7 gets the colour of object 0 again. Rebuild counts
    // hidden objects in the index too, so hiding one leaves the colours of the others as they are.
    return kColors[index % (sizeof kColors / sizeof kColors[0])];
}

// Walks over its own copy of the nodes, so it stays valid when the graph it came from is dropped.
// A negative node turns into a huge size_t and fails the range checks of GetX and GetY just like
// one past the end.
class PointsIterator : public IGraphDiagramDataIterator
{
public:
    explicit PointsIterator(std::vector<std::pair<double, double>> nodes) : m_nodes(std::move(nodes)) {}
    int64_t GetNodeCount() const override { return static_cast<int64_t>(m_nodes.size()); }
    void SelectNode(int64_t node) override { m_node = static_cast<size_t>(node); }
    double GetX() const override { return m_node < m_nodes.size() ? m_nodes[m_node].first : 0; }
    double GetY() const override
    {
        // Without a node there is no value: NaN cannot be taken for a measured 0.
        return m_node < m_nodes.size() ? m_nodes[m_node].second : std::numeric_limits<double>::quiet_NaN();
    }

private:
    std::vector<std::pair<double, double>> m_nodes;
    size_t m_node = 0;
};

// Dashed lines for the prognosis.
class DashedPlotter : public IGraphDiagramPlotter
{
public:
    explicit DashedPlotter(COLORREF color) : m_color(color) {}
    void Plot(bool hidden, CDC& dc, IGraphDiagramDataIterator& nodes, const CRect&, const IAxis& x,
              const IAxis& y) override
    {
        // One point makes no line.
        if (hidden || nodes.GetNodeCount() < 2)
            return;
        CPen pen(PS_DASH, 1, m_color);
        CPen* old = dc.SelectObject(&pen);
        std::vector<POINT> points;
        for (int64_t i = 0; i < nodes.GetNodeCount(); ++i)
        {
            nodes.SelectNode(i);
            points.push_back(POINT{x.ValueToPixel(nodes.GetX()), y.ValueToPixel(nodes.GetY())});
        }
        dc.Polyline(points.data(), static_cast<int>(points.size()));
        // The old pen goes back before the local pen is destroyed; a GDI object must not be
        // deleted while a DC still has it selected.
        dc.SelectObject(old);
    }

private:
    COLORREF m_color;
};

// One line of the chart: an object's values, or its prognosis.
class TrendGraph : public IGraphDiagramData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    TrendGraph(CString name, std::vector<std::pair<double, double>> nodes, COLORREF color, bool prognosis)
        : m_name(std::move(name)), m_nodes(std::move(nodes)), m_color(color), m_plotter(color), m_prognosis(prognosis)
    {
    }
    void SetDiagram(GraphDiagram*) override {}
    bool HasValues() const override { return true; }
    bool IsHidden() const override { return false; }
    COLORREF GetColor() const override { return m_color; }
    CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() override
    {
        // Each iterator carries its own selected node, so two can run over the graph
        // independently. No nodes give null, not an empty iterator.
        return m_nodes.empty() ? nullptr : new PointsIterator(m_nodes);
    }
    // Only the prognosis brings a plotter of its own. The pointer leads into this graph and is
    // valid no longer than the graph is.
    IGraphDiagramPlotter* GetPlotter() override { return m_prognosis ? &m_plotter : nullptr; }
    CString GetName() const override { return m_name; }
    void Update() override {}

private:
    CString m_name;
    std::vector<std::pair<double, double>> m_nodes;
    COLORREF m_color;
    DashedPlotter m_plotter;
    bool m_prognosis;
};

// The trend objects dialog: one check row per object.
class TrendObjectsDialog : public CDialog
{
public:
    static constexpr UINT IDD = 2902;
    static constexpr UINT kList = 300;

    TrendObjectsDialog(COvTrendShapes& shapes, CWnd* parent) : CDialog(IDD, parent), m_shapes(shapes)
    {
        // The template is registered once per process, by the first dialog constructed, and so is
        // in place before DoModal needs it.
        static std::once_flag once;
        std::call_once(
            once,
            []
            {
                afx::RegisterDialog(
                    nullptr,
                    afx::DialogTemplate{
                        IDD,
                        "QV001224_Trend Objects",
                        0,
                        0,
                        160,
                        120,
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                        "MS Shell Dlg",
                        8,
                        {
                            {"ListBox", kList, "", 7, 7, 146, 86,
                             WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY},
                            {"Button", IDOK, "D0001_OK", 47, 99, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                            {"Button", IDCANCEL, "D0002_Cancel", 103, 99, 50, 14, WS_TABSTOP},
                        }});
            });
    }
    CCheckListBoxNF& GetList() { return m_list; }
    // The choice made (one flag per object), after OK.
    const std::vector<bool>& GetChoice() const { return m_choice; }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CTranslatorCSV::Instance().TranslateWindow(this);
        m_list.SubclassDlgItem(kList, this);
        // Hidden objects get a row too, and the list has no LBS_SORT style, so row i stays object
        // i. OnOK and TrendObjectsUI rely on that.
        for (const COvTrendShapes::Object& object : m_shapes.GetObjects())
        {
            const int row = m_list.AddString(object.name);
            m_list.SetCheck(row, object.shown ? BST_CHECKED : BST_UNCHECKED);
        }
        return TRUE;
    }
    void OnOK() override
    {
        // The checks are copied before the base class ends the dialog; the caller reads m_choice
        // after DoModal, when the list's window is gone.
        m_choice.clear();
        for (int i = 0; i < static_cast<int>(m_shapes.GetObjects().size()) && i < m_list.GetCount(); ++i)
            m_choice.push_back(m_list.GetCheck(i) == BST_CHECKED);
        CDialog::OnOK();
    }

private:
    COvTrendShapes& m_shapes;
    CCheckListBoxNF m_list;
    std::vector<bool> m_choice;
};
} // namespace

COvTrend::COvTrend(int flags) : m_flags(flags)
{
    // The formatter looks at m_shapes and m_extrapolate each time a label is made, so new data
    // need no new formatter. It holds this and must not be called after the chart is gone.
    SetXFormatter(
        [this](double x)
        {
            // For x = 2.5 the nearest index is 3, half a place away, so the tick stays blank;
            // 2.0000001 is within the tolerance and counts as image 2.
            const int index = static_cast<int>(std::lround(x));
            // The axis counts images: a tick between two of them names none.
            if (std::fabs(x - index) >= 1e-6)
                return CString();
            if ((m_flags & 1) && m_shapes && index >= 0 && index < m_shapes->GetImageCount())
                return m_shapes->GetImageName(index);
            // Past the images only the prognosis has places (counted on from the images'); the
            // axis of one image reaches past it without naming anything there.
            if (index < 0 || index >= (m_shapes ? m_shapes->GetPositionCount() : 0) + PrognosisReach())
                return CString();
            // Labels count from one: in a list of ten images the first prognosis place is x = 10
            // and reads "11". Four significant digits also swallow the small deviation let through
            // above.
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, x + 1, std::chars_format::general, 4).ptr;
            return CString(std::string(text, end).c_str());
        });
}

COvTrend::~COvTrend() = default;

void COvTrend::SetTrendData(MeasurementList* list, std::unique_ptr<COvTrendShapes> shapes)
{
    m_list = list;
    // This frees the former data while the old graphs still exist; they hold copies, and Rebuild
    // clears them next.
    m_shapes = std::move(shapes);
    Rebuild();
}

void COvTrend::SetExtrapolation(bool on)
{
    if (m_extrapolate == on)
        return;
    m_extrapolate = on;
    Rebuild();
}

int COvTrend::GetPrognosisLength() const
{
    const int count = m_shapes ? m_shapes->GetPositionCount() : 0;
    // Half the positions, rounded down: 7 give 3, while 1 or none still give 1. The extrapolation
    // switch plays no part here; PrognosisReach applies it.
    return std::max(1, count / 2);
}

int COvTrend::PrognosisReach() const
{
    // A line needs two places to be fitted through.
    const int count = m_shapes ? m_shapes->GetPositionCount() : 0;
    return m_extrapolate && count >= 2 ? GetPrognosisLength() : 0;
}

bool COvTrend::GetPrognosis(int object, double position, double& value) const
{
    if (!m_shapes || object < 0 || object >= static_cast<int>(m_shapes->GetObjects().size()))
        return false;
    double offset = 0, slope = 0;
    // The line is fitted anew on each call, also for a hidden object or with extrapolation off.
    // Positions count from 0 as the chart's nodes do, and value is left untouched when the result
    // is false.
    if (!COvTrendShapes::FitLine(m_shapes->GetObjects()[static_cast<size_t>(object)].values, offset, slope))
        return false;
    value = offset + slope * position;
    return true;
}

void COvTrend::ShowObject(int object, bool shown)
{
    if (!m_shapes || object < 0 || object >= static_cast<int>(m_shapes->GetObjects().size()))
        return;
    m_shapes->GetObjects()[static_cast<size_t>(object)].shown = shown;
    Rebuild();
}

bool COvTrend::TrendObjectsUI(CWnd* parent)
{
    if (!m_shapes || m_shapes->GetObjects().empty())
        return false;
    TrendObjectsDialog dialog(*m_shapes, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    // The dialog itself changes no object. Only differing flags are written here, so OK without a
    // change returns false and leaves the graphs alone.
    const std::vector<bool>& choice = dialog.GetChoice();
    bool changed = false;
    for (size_t i = 0; i < choice.size() && i < m_shapes->GetObjects().size(); ++i)
        if (m_shapes->GetObjects()[i].shown != choice[i])
        {
            m_shapes->GetObjects()[i].shown = choice[i];
            changed = true;
        }
    if (changed)
        Rebuild();
    return changed;
}

void COvTrend::Rebuild()
{
    ClearGraphs();
    const int count = m_shapes ? m_shapes->GetPositionCount() : 0;
    const int reach = PrognosisReach();
    // Five positions with a prognosis of 2 give the range 0 to 6. A single position would give 0
    // to 0, so the end is kept at 1 or more to leave the axis a width.
    SetXRange(0, std::max(1, count - 1 + reach));
    if (m_shapes)
    {
        const auto& objects = m_shapes->GetObjects();
        for (size_t i = 0; i < objects.size(); ++i)
        {
            if (!objects[i].shown)
                continue;
            std::vector<std::pair<double, double>> nodes;
            for (size_t k = 0; k < objects[i].values.size(); ++k)
                nodes.emplace_back(static_cast<double>(k), objects[i].values[k]);
            AddGraph(new TrendGraph(objects[i].name, std::move(nodes), ObjectColor(i), false));
            double offset = 0, slope = 0;
            if (m_extrapolate && COvTrendShapes::FitLine(objects[i].values, offset, slope))
            {
                // From the last image on to the end of the prognosis.
                const double from = count - 1, to = count - 1 + reach;
                // Two nodes are enough for a straight line. With offset 20, slope 0.5, five
                // positions and a reach of 2 it runs from (4, 22) to (6, 23). It starts on the
                // fitted line, not on the last measured value, so the two lines need not meet.
                AddGraph(new TrendGraph(objects[i].name + " (prognosis)",
                                        {{from, offset + slope * from}, {to, offset + slope * to}}, ObjectColor(i),
                                        true));
            }
        }
    }
    RegisterPaintChange(0);
}
} // namespace quarnet
