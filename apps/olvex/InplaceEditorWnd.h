#pragma once
// The in-place image editor: a small borderless window opened right over an infrared picture of a
// report, showing the frame's thermogram in the analysis view with a "Tools" bar and a temperature
// scale at the right. Clicking anywhere outside applies the edit, Esc discards it; either way the
// listener is told once, and the window closes itself a moment later.

#include "basalt/UndoSuperviser.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementOrder.h"
#include "win/Geometry.h"
#include "xtp/FrameWnd.h"

#include <memory>

namespace quarnet
{
class CAnaToolManager;
class COvAnalysisView;
class COvAnalysisViewUI;
class CInplaceEditorWnd;

class IInplaceEditorListener
{
public:
    // The window closes; cancelled: the edit is to be discarded.
    virtual void OnInplaceEditorClosed(CInplaceEditorWnd* window, BOOL cancelled) = 0;

protected:
    ~IInplaceEditorListener() = default;
};

// The band around the editor; it deletes itself once its window is gone.
class CInplaceBorderWnd : public CWnd
{
public:
    static constexpr int kBorderWidth = 4;
    BOOL Create(CWnd* parent);

protected:
    void PostNcDestroy() override { delete this; }
    afx_msg LRESULT OnSizeParent(WPARAM, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CInplaceTempScaleDialog : public COvDialogTemperatureScale
{
public:
    CInplaceTempScaleDialog() : COvDialogTemperatureScale(28) {}
    // The band at the right edge it takes, in pixels.
    void SetBandWidth(int pixels) { m_band = pixels; }

protected:
    afx_msg LRESULT OnSizeParent(WPARAM, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    int m_band = 0;
};

// How the analysis view looks in the editor: no caption, no status line, but the shapes' names.
class CInplaceEditorViewStyler
{
public:
    BOOL ShowCaption() const { return FALSE; }
    BOOL ShowStatus() const { return FALSE; }
    BOOL ShowShapeNames() const { return TRUE; }
};

class CInplaceEditorWnd : public CXTPFrameWnd, public IUndoManagersProvider
{
public:
    // Messages and timer of the closing.
    static constexpr UINT kCloseMessage = 1354;
    static constexpr UINT_PTR kCloseTimer = 16;
    static constexpr UINT kCloseDelay = 100;
    static constexpr UINT kAccelerators = 145;
    // Commands.
    static constexpr UINT kCmdEscape = 33104, kCmdZoomIn = 32784, kCmdZoomOut = 32785, kCmdStandardZoom = 32786,
                          kCmdAutoZoom = 32787, kCmdSelectAll = 32899, kCmdDeleteSelected = 32883,
                          kCmdParameters = 32981, kCmdVisualLayer = 33084, kCmdHottestSpot = 33098,
                          kCmdHotSpots = 32832, kCmdDewPoint = 33094, kCmdUndo = 57643, kCmdRedo = 57644;
    static constexpr UINT kToolsBar = 1;
    // The least size, in dialog units, and the scale band's width.
    static constexpr int kMinWidthDlu = 240, kMinHeightDlu = 120, kScaleBandDlu = 65;

    CInplaceEditorWnd();
    ~CInplaceEditorWnd() override;

    // The window's rectangle for a picture's place on the screen: raised by 20, inflated by 4 (3 more
    // at the left, 7 more at the right), then grown to the least size to the right and downwards.
    static CRect ComputeWindowRect(const CRect& picture, CSize minimumPixels);
    // Dialog units of the system's interface font in pixels.
    static CSize DialogUnitsToPixels(CSize units);

    // Opens the window over the picture's place; FALSE (the object deleted) when it cannot be made.
    BOOL Open(CWnd* parent, const CRect& picture, MeasurementList* list, CMeasurement* measurement,
              const CRect& visiblePart);

    void SetListener(IInplaceEditorListener* listener) { m_listener = listener; }
    IInplaceEditorListener* GetListener() const { return m_listener; }
    BOOL IsCancelled() const { return m_cancel; }
    COvAnalysisView& GetAnalysisView() { return *m_view; }
    COvAnalysisViewUI& GetUI() { return *m_ui; }
    const CInplaceEditorViewStyler& GetStyler() const { return m_styler; }
    CInplaceTempScaleDialog& GetScale() { return m_scale; }
    CWnd* GetBorder() const { return m_border; }

    // The edited image's undo history, offered to the main window's Undo and Redo.
    void GetUndoManagers(std::vector<IUndoManager*>& managers) override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnPaint();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnCloseMessage(WPARAM, LPARAM);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnEscape();
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnUpdateZoomIn(CCmdUI* cmdUI);
    afx_msg void OnUpdateZoomOut(CCmdUI* cmdUI);
    afx_msg void OnStandardZoom();
    afx_msg void OnUpdateStandardZoom(CCmdUI* cmdUI);
    afx_msg void OnAutoZoom();
    afx_msg void OnUpdateAutoZoom(CCmdUI* cmdUI);
    afx_msg void OnTool(UINT id);
    afx_msg void OnSubTool(UINT id);
    afx_msg void OnToolGroup(UINT id);
    afx_msg void OnUpdateTool(CCmdUI* cmdUI);
    afx_msg void OnUpdateToolGroup(CCmdUI* cmdUI);
    afx_msg void OnSelectAll();
    afx_msg void OnUpdateSelectAll(CCmdUI* cmdUI);
    afx_msg void OnDeleteSelected();
    afx_msg void OnUpdateDeleteSelected(CCmdUI* cmdUI);
    afx_msg void OnParameters();
    afx_msg void OnUpdateParameters(CCmdUI* cmdUI);
    afx_msg void OnVisualLayer();
    afx_msg void OnUpdateVisualLayer(CCmdUI* cmdUI);
    afx_msg void OnHottestSpot();
    afx_msg void OnHotSpots();
    afx_msg void OnDewPoint();
    afx_msg void OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()

private:
    BOOL FillToolsBar(CXTPToolBar* bar);
    void TellListener();

    std::unique_ptr<COvAnalysisView> m_view;
    std::unique_ptr<CAnaToolManager> m_tools;
    std::unique_ptr<COvAnalysisViewUI> m_ui;
    CInplaceEditorViewStyler m_styler;
    CInplaceTempScaleDialog m_scale;
    CInplaceBorderWnd* m_border = nullptr;
    HACCEL m_accelerators = nullptr;
    IInplaceEditorListener* m_listener = nullptr;
    BOOL m_cancel = TRUE;
    BOOL m_opening = FALSE;
    CMeasurement* m_measurement = nullptr;
    MeasurementOrderPtr m_order;
};

// The window of the in-place editor that is open, null when none: the main window offers its
// undo history with the views'.
CInplaceEditorWnd* GetOpenInplaceEditor();
} // namespace quarnet
