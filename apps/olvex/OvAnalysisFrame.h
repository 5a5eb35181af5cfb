#pragma once
// The client window of the analyser view: the analysis view of a folder's images with its tools,
// the "Image View" and "Tools" command bars, the image's context menus, the copies of the focused
// image (with details, infrared only, notations, visual counterpart) and the View Adjustments
// dialog. Menu, tool-bar and context-menu commands become calls on the analysis view and its
// user-interface object.

#include "afx/Menu.h"
#include "olvex/DialogAdjustAnaView.h"
#include "ovlogic/MeasurementOrder.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvVisualCounterpart.h"
#include "xtp/CommandBarsSiteBase.h"

#include <memory>

class CMenu;
class CXTPToolBar;

class CXTPControls;

namespace quarnet
{
class CAnaToolManager;
class COvAnalysisViewUI;

// What the analyser view adds to the frame's "View" popup before it shows.
class OvAnalysisFrameMenuExtender
{
public:
    virtual void ExtendMenu(CMenu* menu) = 0;

protected:
    ~OvAnalysisFrameMenuExtender() = default;
};

class COvAnalysisFrame : public CXTPCommandBarsSiteBase<CWnd>, public OvAnalysisViewEventSink
{
public:
    // Bars.
    static constexpr UINT kImageViewBar = 10, kToolsBar = 11;
    // Where the bars' state is kept.
    static constexpr const char* kBarsSection = "Settings\\AnalysisCommandBars";
    // The zoom combo box of the "Image View" bar, and the message that renews its text.
    static constexpr UINT kZoomCombo = 32788;
    static constexpr UINT kZoomChangedMessage = 1131;
    // Image details switched by Measurement Details: the mask, the bits that make it checked, and the
    // picture-in-picture bit.
    static constexpr DWORD kDetailsMask = 2015, kDetailsAll = 0x7C3, kDetailsOff = 1984, kDetailsOn = 1987;
    static constexpr DWORD kPictureInPicture = 0x800;
    // Content flags of the two copies of the focused image.
    static constexpr DWORD kCopyDetailsFlags = 1951, kCopyInfraredFlags = 1668;

    COvAnalysisFrame();
    ~COvAnalysisFrame() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The folder whose images are shown (null: none).
    void SetFolder(COvFolderItem* folder);
    const COvFolderItemRef& GetFolder() const { return m_folder; }
    const MeasurementOrderPtr& GetOrder() const { return m_order; }
    // The folder's images changed (added, deleted, replaced by other files): the order is read
    // anew. An image that left the folder with unsaved changes other than by the program's own
    // Delete stays where it was until it is saved or let go; the focus moves from an image that
    // left to the image that took its name, else to the next one (the one before at the end), else
    // to none.
    void RefreshOrder();

    COvAnalysisView& GetAnalysisView() { return *m_view; }
    COvAnalysisViewUI* GetUI() const { return m_ui.get(); }
    CAnaToolManager* GetToolManager() const { return m_tools.get(); }
    void SetMenuExtender(OvAnalysisFrameMenuExtender* extender) { m_extender = extender; }

    // The image details after Measurement Details: the bits 0, 1 and 6 to 10 all set switch the
    // image's own details (0 and 1) off, anything else switches them on; the bits 6 to 10 are
    // always set, 2 to 4 cleared, 5 and the bits above 10 kept.
    static DWORD ToggleMeasurementDetails(DWORD details);

    // Docks "Tools" beside "Image View": right of it while that bar lies in a row (top, bottom,
    // floating), below it while it stands at the left or the right.
    void DockToolsBar();

    // The context menu at a screen point ((-1, -1): asked from the keyboard); the popup chosen
    // (a popup of menu 146) and shown.
    void ShowContextMenu(CPoint screen);
    // The View Adjustments dialog on the analysis view.
    void AdjustView();

    // OvAnalysisViewEventSink.
    void OnZoomChanged(COvAnalysisView* view) override;
    void OnRequest(COvAnalysisView* view, int kind, CMeasurement* measurement, int detail) override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg LRESULT OnZoomChangedMessage(WPARAM, LPARAM);
    afx_msg void OnTool(UINT id);
    afx_msg void OnSubTool(UINT id);
    afx_msg void OnToolGroup(UINT id);
    afx_msg void OnUpdateTool(CCmdUI* cmdUI);
    afx_msg void OnUpdateToolGroup(CCmdUI* cmdUI);
    void PrintThrough(UINT command, int which);
    afx_msg void OnPrint();
    afx_msg void OnPrintImage();
    afx_msg void OnPrintPreview();
    afx_msg void OnPrintImagePreview();
    afx_msg void OnUpdateWhenFocusedImage(CCmdUI* cmdUI);
    afx_msg void OnUpdateWhenFocusedMeasurement(CCmdUI* cmdUI);
    afx_msg void OnCopyWithDetails();
    afx_msg void OnCopyInfrared();
    afx_msg void OnCopyNotations();
    afx_msg void OnCopyVisual();
    afx_msg void OnAdjustView();
    afx_msg void OnSort(UINT id);
    afx_msg void OnUpdateSort(CCmdUI* cmdUI);
    afx_msg void OnMultiImage();
    afx_msg void OnUpdateMultiImage(CCmdUI* cmdUI);
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnUpdateZoomIn(CCmdUI* cmdUI);
    afx_msg void OnUpdateZoomOut(CCmdUI* cmdUI);
    afx_msg void OnStandardZoom();
    afx_msg void OnUpdateStandardZoom(CCmdUI* cmdUI);
    afx_msg void OnAutoZoom();
    afx_msg void OnUpdateAutoZoom(CCmdUI* cmdUI);
    afx_msg void OnZoomCombo();
    afx_msg void OnUpdateEnabled(CCmdUI* cmdUI);
    afx_msg void OnMeasurementDetails();
    afx_msg void OnUpdateMeasurementDetails(CCmdUI* cmdUI);
    afx_msg void OnNextImage();
    afx_msg void OnPreviousImage();
    afx_msg void OnUpdateNextImage(CCmdUI* cmdUI);
    afx_msg void OnUpdatePreviousImage(CCmdUI* cmdUI);
    afx_msg void OnPictureInPicture();
    afx_msg void OnUpdatePictureInPicture(CCmdUI* cmdUI);
    afx_msg void OnFusion();
    afx_msg void OnUpdateFusion(CCmdUI* cmdUI);
    afx_msg void OnEnhanceDetails();
    afx_msg void OnUpdateEnhanceDetails(CCmdUI* cmdUI);
    afx_msg void OnSelectAll();
    afx_msg void OnDeleteAll();
    afx_msg void OnUpdateWhenShapes(CCmdUI* cmdUI);
    afx_msg void OnDeleteSelection();
    afx_msg void OnUpdateWhenSelected(CCmdUI* cmdUI);
    afx_msg void OnSelectKind(UINT id);
    afx_msg void OnDeleteKind(UINT id);
    afx_msg void OnUpdateKind(CCmdUI* cmdUI);
    afx_msg void OnParameters();
    afx_msg void OnUpdateParameters(CCmdUI* cmdUI);
    afx_msg void OnHottestSpot();
    afx_msg void OnHotSpots();
    afx_msg void OnDewPoint();
    afx_msg void OnEditNotations();
    afx_msg void OnChangeVisual();
    afx_msg void OnUpdateChangeVisual(CCmdUI* cmdUI);
    afx_msg void OnDeleteVisual();
    afx_msg void OnUpdateDeleteVisual(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()

private:
    // The visual counterpart of the focused measurement (of no image without one).
    COvVisualCounterpart FocusedVisualCounterpart() const;
    class Adjustable;
    BOOL FillImageViewBar(CXTPToolBar* bar);
    BOOL FillToolsBar(CXTPToolBar* bar);
    static void NameButtons(CXTPControls* controls);
    int ShowMenu(int popup, CPoint screen, bool extend, UINT copyCommand = 0);
    // The measurement's property dialog, the sub-property at the index focused.
    void ShowMeasurementProperties(CMeasurement* measurement, int detail);
    void EditNotations();
    CMeasurement* FocusedMeasurement() const;
    void RefreshOrderOnce();

    std::unique_ptr<COvAnalysisView> m_view;
    std::unique_ptr<CAnaToolManager> m_tools;
    std::unique_ptr<COvAnalysisViewUI> m_ui;

    COvFolderItemRef m_folder;
    MeasurementOrderPtr m_order;
    // Set while the order is read anew (the view's answers may ask for it again, which is then
    // done once more).
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    HACCEL m_accelerators = nullptr;
    OvAnalysisFrameMenuExtender* m_extender = nullptr;
};
} // namespace quarnet
