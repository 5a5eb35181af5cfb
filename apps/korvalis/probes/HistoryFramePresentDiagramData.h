#pragma once
// An extra graph of a trend window that marks the moments of the frames still held in the
// document's image history, so that the user sees where on the time axis a frame can be recalled:
// a grey band across the plot's height at each of them, neighbouring bands merged into one fill.
// Changes of the image set repaint the marks at most every three seconds.

#include "basalt/GraphDiagram.h"
#include "basalt/TickCounter.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class HistoryFramePresentPlotter : public IGraphDiagramPlotter
{
public:
    static constexpr COLORREF kColor = 0x666666;
    void Plot(bool hidden, CDC& dc, IGraphDiagramDataIterator& nodes, const CRect& plot, const IAxis& x,
              const IAxis& y) override;
};

class HistoryFramePresentDiagramData : public IGraphDiagramData,
                                       public IRefCounterT<CRefCountMultiThreadModel>,
                                       public AppMessageSubscriber
{
public:
    static constexpr int64_t kRepaintIntervalMs = 3000;

    HistoryFramePresentDiagramData();

    void SetDiagram(GraphDiagram* diagram) override { m_diagram = diagram; }
    bool HasValues() const override { return false; }
    bool IsHidden() const override { return false; }
    // Over the program's thermogram document; null without one.
    CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() override;
    IGraphDiagramPlotter* GetPlotter() override { return &m_plotter; }
    CString GetName() const override { return CString(); }
    void Update() override;
    void OnAppMessage(const AppMessage& message) override;

    bool IsChanged() const { return m_changed != 0; }

private:
    GraphDiagram* m_diagram = nullptr;
    HistoryFramePresentPlotter m_plotter;
    unsigned char m_changed = 0;
    CTickCounter m_sinceRepaint;
};
} // namespace quarnet
