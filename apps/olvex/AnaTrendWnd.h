#pragma once
// The analyser's Trend pane: the trend of the folder's measurement list over its images, with the
// prognosis and the choice of trend objects in its context menu. A list given while the pane is
// hidden waits as the pending list and is applied when the pane shows.

#include "afx/Wnd.h"
#include "basalt/GraphDiagramWnd.h"
#include "olvex/AnalysisMenus.h"
#include "ovlogic/Measurement.h"

#include <memory>

namespace quarnet
{
class COvTrend;
class IAnaControlCaption;
class MeasurementList;

class CAnaTrendWnd : public CTakeOutMessageSource<CWnd>, public PersistMeasurementEventSink
{
public:
    // Commands of the context menu.
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdTrendObjects = 33100;
    static constexpr UINT kCmdPrognosis = 33102;
    // The "Trend Diagram" popup of the analyser's context-menu resource 146.
    static constexpr int kMenuPopup = kTrendDiagramPopup;

    CAnaTrendWnd();
    ~CAnaTrendWnd() override;

    void SetCaptionSink(IAnaControlCaption* sink) { m_caption = sink; }
    BOOL Create(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Shows a measurement list: without one nothing happens; while the window is hidden the list
    // waits as the pending one (replacing an earlier one); a list that is already the current one
    // changes nothing; otherwise it becomes current and the chart takes its data.
    void ShowMeasurementList(MeasurementList* list);
    // The parts of it, for a host that keeps the steps itself.
    void SetPendingList(MeasurementList* list) { m_pending = list; }
    MeasurementList* GetPendingList() const { return m_pending; }
    MeasurementList* GetCurrentList() const { return m_current; }
    // Makes the list current and gives the chart its data (null clears the chart).
    void SetCurrentList(MeasurementList* list);
    // The last show-window state the window had.
    bool IsTrendVisible() const { return m_visible; }
    // The list is going away: it is forgotten as current and pending (the chart keeps no pointer
    // to it).
    void ForgetList(const MeasurementList* list);
    // The measurement being worked on: shapes added, removed or changed there make the chart
    // read the current list again before it is next painted.
    void WatchMeasurement(const CMeasurementPtr& measurement);
    // Reads the current list again when a watched change made the chart's data old.
    void RefreshIfStale();
    bool IsStale() const { return m_stale; }

    COvTrend& GetTrend() { return *m_trend; }
    CGraphDiagramWndImpl& GetDiagramImpl() { return *m_impl; }

    void OnCopy();
    void OnTrendObjects();
    void OnPrognosis();
    void OnUpdatePrognosis(CCmdUI* cmdUI);
    void OnUpdateAlways(CCmdUI* cmdUI);

    DECLARE_MESSAGE_MAP()

protected:
    int OnMeasurementEvent(CMeasurement*, int) override { return TRUE; }
    int OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event) override;
    int OnPaletteEvent(CMeasurement*, int) override { return TRUE; }

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnNcPaint();
    afx_msg void OnContextMenu(CWnd* window, POINT point);

private:
    IAnaControlCaption* m_caption = nullptr;
    std::unique_ptr<COvTrend> m_trend;
    std::unique_ptr<CGraphDiagramWndImpl> m_impl;
    MeasurementList* m_current = nullptr;
    MeasurementList* m_pending = nullptr;
    bool m_visible = false;
    CMeasurementPtr m_watched;
    bool m_stale = false;
};
} // namespace quarnet
