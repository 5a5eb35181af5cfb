#pragma once
// The analyser's Diagram pane: the profiles of the shown measurement's line shapes. It follows the
// measurement's shape and palette events, names its pane after the diagram, offers the focused
// object's shape commands in its context menu and copies the measurement's diagram. Below 100 x 50
// pixels it shows only the face colour.

#include "olvex/AnalysisMenus.h"
#include "afx/Wnd.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvShape.h"

#include <memory>

class CCmdUI;

namespace quarnet
{
class COvDiagram;
class IAnaControlCaption;

// Told around a shape command that the diagram runs on the measurement's shape (the analyser view
// keeps the undo history and the other views in step).
class IAnaShapeCommandNotify
{
public:
    virtual void OnShapeCommand(CMeasurement* measurement, const COvShapePtr& shape, bool before) = 0;

protected:
    ~IAnaShapeCommandNotify() = default;
};

// A target that makes each shape command one undoable change of the measurement.
class CAnaShapeCommandUndo : public IAnaShapeCommandNotify
{
public:
    void OnShapeCommand(CMeasurement* measurement, const COvShapePtr& shape, bool before) override;

private:
    COvShapePtr m_before;
};

class CAnaDiagramWnd : public CWnd, public PersistMeasurementEventSink, public IOvClient2View
{
public:
    static constexpr UINT kCmdCopy = 57634;
    // The shape commands of the focused object.
    static constexpr UINT kFirstShapeCommand = 32982;
    static constexpr UINT kLastShapeCommand = 33011;
    // The "Profile Diagram" popup of the analyser's context-menu resource 146.
    static constexpr int kMenuPopup = kProfileDiagramPopup;
    // Below this client size only the face colour is painted.
    static constexpr int kMinPaintWidth = 100;
    static constexpr int kMinPaintHeight = 50;

    CAnaDiagramWnd();
    ~CAnaDiagramWnd() override;

    void SetCaptionSink(IAnaControlCaption* sink) { m_caption = sink; }
    void SetShapeNotify(IAnaShapeCommandNotify* target) { m_notify = target; }
    BOOL Create(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The measurement whose shapes are shown (null clears): the sink moves to it, the diagram takes
    // its shapes, the window is redrawn and the pane is named after the diagram (an empty name
    // leaves the title).
    void SetMeasurement(const CMeasurementPtr& measurement);
    CMeasurement* GetMeasurement() const { return m_measurement.get(); }
    COvDiagram& GetDiagram() { return *m_diagram; }
    // Sends the diagram's name to the pane when it has one.
    void RenewCaption();

    // PersistMeasurementEventSink
    int OnMeasurementEvent(CMeasurement* source, int kind) override;
    int OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event) override;
    int OnPaletteEvent(CMeasurement* source, int kind) override;

    // IOvClient2View: the diagram's coordinates are the client coordinates.
    CWnd* GetWindow() override { return this; }
    CPoint ClientToView(CPoint point) override { return point; }
    void ClientToView(double&, double&) override {}
    CRect ClientToView(const CRect& rect) override;
    int GetViewKind() override { return 0; }

    void OnCopy();
    void OnShapeCommand(UINT id);
    void OnUpdateShapeCommand(CCmdUI* cmdUI);
    void OnUpdateCopy(CCmdUI* cmdUI);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    afx_msg void OnNcPaint();
    afx_msg void OnDestroy();

private:
    void Leave();

    IAnaControlCaption* m_caption = nullptr;
    IAnaShapeCommandNotify* m_notify = nullptr;
    CMeasurementPtr m_measurement;
    std::unique_ptr<COvDiagram> m_diagram;
};
} // namespace quarnet
