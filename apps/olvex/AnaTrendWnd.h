#pragma once
// The analyser's Trend pane: the trend of the folder's measurement list over its images, with the
// prognosis and the choice of trend objects in its context menu. A list given while the pane is
// hidden waits as the pending list and is applied when the pane shows. The trend fills as its
// values come: the values of the images in memory at once, the others read one image after the
// other between the user's input while the pane shows (each image given back once its values are
// taken). A shape change on an image of the trend reads that image's values again, no other's.

#include "afx/Wnd.h"
#include "basalt/GraphDiagramWnd.h"
#include "olvex/AnalysisMenus.h"
#include "ovlogic/Measurement.h"

#include <memory>

namespace quarnet
{
class COvTrend;
class COvTrendShapes;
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
    // Whether values of the current list still wait to be read.
    bool IsFilling() const;
    // Reads at once what the pane would read in steps.
    void FillNow();
    // The list is going away: it is forgotten as current and pending (the chart keeps no pointer
    // to it).
    void ForgetList(const MeasurementList* list);
    // The measurement being worked on: shapes added, removed or changed there (as on any image of
    // the trend) make the chart follow the current list before it is next painted.
    void WatchMeasurement(const CMeasurementPtr& measurement);
    // Follows the current list when a change made the chart's data old: the images it holds now,
    // and the values of the images whose shapes changed.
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
    // The pane keeps values, not images.
    bool NeedsImage(const CMeasurement&) const override { return false; }

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnNcPaint();
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();

private:
    // The chart takes the data; the pane listens to its images.
    void SetData(MeasurementList* list, std::unique_ptr<COvTrendShapes> data);
    // Listens to the watched image and to those of the chart's data.
    void Listen();
    // The steps run while values wait and the pane shows.
    void ScheduleFill();
    void StopFill();
    // A step's reading is done: the chart shows what came.
    void ShowRead();

    IAnaControlCaption* m_caption = nullptr;
    std::unique_ptr<COvTrend> m_trend;
    std::unique_ptr<CGraphDiagramWndImpl> m_impl;
    MeasurementList* m_current = nullptr;
    MeasurementList* m_pending = nullptr;
    bool m_visible = false;
    CMeasurementPtr m_watched;
    bool m_stale = false;
    // The images listened to.
    std::vector<CMeasurementPtr> m_listened;
    bool m_fillTimer = false;
};
} // namespace quarnet
