/*
 * Supplies a graph with one node per history frame and paints the nodes as merged vertical bands.
 * The graph asks for an iterator over the last created document, and the plotter walks it, turning
 * times into pixels. Application messages only mark the data as changed; an idle message later
 * triggers the repaint, which spares a redraw for each frame.
 */
#include "korvalis/probes/HistoryFramePresentDiagramData.h"

#include "basalt/ScreenDPIInfo.h"
#include "gdi/DC.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The history frames of a document, one node each at the frame's UTC time, y 1.
class HistoryFramePresentDiagramDataIterator : public IGraphDiagramDataIterator
{
public:
    // The document is borrowed and must outlive the iterator. SelectNode has to come before GetX,
    // as the node starts at -1.
    explicit HistoryFramePresentDiagramDataIterator(ThermoDoc* document) : m_document(document) {}
    int64_t GetNodeCount() const override { return m_document->GetImageSequence()->GetFrameCount(); }
    void SelectNode(int64_t node) override { m_node = node; }
    double GetX() const override
    {
        // The time in the frame's own header comes first; the sequence's time serves when the
        // frame or its header is not there.
        ImageSequence* sequence = m_document->GetImageSequence();
        const int n = static_cast<int>(m_node);
        if (CPreloadImage* frame = sequence->GetFrame(n))
            if (const CThermo* header = frame->GetHeader())
                return header->UTCDateTime();
        return sequence->GetFrameTime(n);
    }
    double GetY() const override { return 1.0; }

private:
    ThermoDoc* m_document;
    int64_t m_node = -1;
};
} // namespace

void HistoryFramePresentPlotter::Plot(bool hidden, CDC& dc, IGraphDiagramDataIterator& nodes, const CRect& plot,
                                      const IAxis& x, const IAxis&)
{
    if (hidden)
        return;
    const int w = CScreenDPIInfo::Instance().ToScreenDPI(2);
    bool open = false;
    int runStart = 0, runEnd = 0;
    const auto fill = [&]
    {
        // Runs may reach past the plot's edges, so they are clipped here.
        const CRect band(std::max<int>(runStart, plot.left), plot.top, std::min<int>(runEnd, plot.right), plot.bottom);
        if (band.right > band.left)
            dc.FillSolidRect(&band, kColor);
    };
    const int64_t count = nodes.GetNodeCount();
    for (int64_t n = 0; n < count; ++n)
    {
        nodes.SelectNode(n);
        const int px = x.ValueToPixel(nodes.GetX());
        // The right edge is exclusive: with w = 2 a node at pixel 100 covers 98 to 102, so left is
        // 98 and right 103.
        const int left = px - w, right = px + w + 1;
        if (right <= plot.left || left >= plot.right)
            continue;
        if (!open)
        {
            open = true;
            runStart = left;
            runEnd = right;
        }
        else if (left > runEnd)
        {
            // Bands that just touch still merge: with w = 2, nodes at 100 and 105 form one run
            // from 98 to 108, while a node at 106 starts a new one at 104. Only the current run is
            // compared, so nodes are expected in time order.
            fill();
            runStart = left;
            runEnd = right;
        }
        else
        {
            runStart = std::min(runStart, left);
            runEnd = std::max(runEnd, right);
        }
    }
    // The loop fills a run only when the next one starts, so the last is still pending.
    if (open)
        fill();
}

HistoryFramePresentDiagramData::HistoryFramePresentDiagramData() : AppMessageSubscriber(1) {}

CRefcountPtr<IGraphDiagramDataIterator> HistoryFramePresentDiagramData::CreateIterator()
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (!document)
        return CRefcountPtr<IGraphDiagramDataIterator>();
    return new HistoryFramePresentDiagramDataIterator(document);
}

void HistoryFramePresentDiagramData::Update()
{
    if (!m_changed)
        return;
    // The flag and the clock are reset even when no diagram is attached.
    m_changed = 0;
    m_sinceRepaint.Reset();
    if (m_diagram)
        m_diagram->RegisterPaintChange(0);
}

void HistoryFramePresentDiagramData::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
    case AppMsg::ImagesRemoved:
    case AppMsg::FirstFramePresenting:
    case AppMsg::ImageSetRestarted:
        m_changed = 1;
        break;
    case AppMsg::Idle:
        // The clock restarts only on a repaint, so a change after a long quiet spell shows at the
        // next idle message, while one 1000 ms after a repaint waits. Direct calls of Update skip
        // this wait.
        if (m_sinceRepaint.GetElapsed() >= kRepaintIntervalMs)
            Update();
        break;
    default:
        break;
    }
}
} // namespace quarnet
