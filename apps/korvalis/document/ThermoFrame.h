#pragma once
// The MDI child frame of the thermogram view: the status panes with the value under the cursor,
// the emissivity and ambient temperature and the time stamp; the mouse tools of the view; the
// close protocol (unsaved work is offered for saving first); and the frame's place (rectangle,
// zoom relative to the image's standard zoom, fit-to-window, scroll position, maximised state).

#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/CollectionThermoFramePlace.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "win/String.h"

#include <memory>

class CXTPStatusBar;
class CMenu;
class CXTPCommandBars;
class CXTPControl;
class CCmdUI;

namespace quarnet
{
class ThermoDoc;
class CThermo;
class CZoomComboAdapter;

// What the status panes show for one pixel (or for none).
struct ThermoFrameStatus
{
    COLORREF swatch = static_cast<COLORREF>(-1); // pane 0 background; -1 for none
    CString valueText;                           // pane 1
    CString correctionText;                      // pane 2
};

class ThermoFrame : public MdiChildFrame,
                    public IThermoViewFrame,
                    public IThermoFrameCloseRequest,
                    public AppMessageSubscriber,
                    public ProjectEventSink
{
    DECLARE_DYNCREATE(ThermoFrame)
public:
    // Status pane indicators, in pane order.
    static constexpr UINT kIndicators[5] = {33447, 33445, 33446, 33422, 33423};
    static constexpr UINT kStatusBarId = 59393;
    static constexpr DWORD kStatusBarStyle = 0x50008200;
    // The largest zoom a stored place may ask for.
    static constexpr int kMaxZoomPercent = 5000;

    ThermoFrame();
    ~ThermoFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Closing, with the offer to save modified work (RequestClose) or without it.
    void RequestClose() override;
    void RequestCloseWithoutSaving() override;
    bool IsClosingWithoutSaving() const { return m_closeWithoutSaving != 0; }

    // IThermoViewFrame
    void ShowPixelInfo(ThermoDoc* document, const CPoint& imagePoint, bool inside) override;
    void UpdatePixelInfoFromCursor(ThermoDoc* document) override;
    void PlaceInitially() override;
    AnaToolSet* GetViewToolSet() override { return &m_tools; }

    // The pane texts for a pixel of the document's picture (inside false: no pixel).
    static ThermoFrameStatus ComputePixelStatus(ThermoDoc* document, const CPoint& imagePoint, bool inside);
    // Pane 2: "E=0.95" with bit 0x20 of the presence word, then " A=<ambient>" with bit 0x80.
    static CString FormatCorrectionText(const CThermo* thermo, double emissivity, double ambient);

    // Panes 3 and 4: the image's date and time texts, each set only when its text changed.
    void ShowImageTimestamp(const CThermo* thermo);

    // Places.
    bool GetPlace(FramePlace& place);
    void ApplyPlace(const FramePlace& place);
    bool IsPlaced() const { return m_placed != 0; }
    // The frame stays for the document's next image set: it takes its place again when that set's
    // first frame is shown, and its status panes are empty until then, as a new frame's.
    void ForgetPlace();
    // The standard zoom of an image size in percent, rounded half away from zero.
    static int StandardZoomPercent(const SIZE& imageSize);
    // The zoom percent a stored ratio gives for an image size, limited to 0..kMaxZoomPercent.
    static int ZoomPercentFromRatio(const SIZE& imageSize, double ratio);
    // The first place of a frame: the image at its standard zoom, the client area grown by the
    // frame and bars (frameExtra: left, top, right, bottom growth) and then by a tenth of its size
    // on each side, moved to the top-left corner.
    static CRect InitialPlaceRect(const SIZE& imageSize, const RECT& frameExtra);

    // Tools.
    AnaToolSet& GetToolSet() { return m_tools; }
    // Selects the tool of the kind and shows its icon on the current group's button.
    void SelectTool(UINT kind);
    void OnToolGroupCommand(UINT id);
    void OnToolCommand(UINT id);
    void OnUpdateToolCommand(CCmdUI* cmdUI);
    void OnProfilesCommand();
    void OnUpdateProfilesCommand(CCmdUI* cmdUI);

    CXTPStatusBar* GetStatusBar() const { return m_statusBar.get(); }
    // The "Analysis" bar's command bars and its maximum label (null until made).
    CXTPCommandBars* GetCommandBars() const { return m_commandBars.get(); }
    CXTPControl* GetMaximumLabel() const { return m_maxLabel; }
    // The bar's buttons: zoom box, undo and redo, the six tool groups, delete selection, play
    // sound and the maximum label (0 separates groups).
    static constexpr UINT kAnalysisBarId = 1156;
    // The menu whose popups the tool group buttons open, one per group in the bar's order.
    static constexpr UINT kToolGroupMenuId = 1157;
    static constexpr UINT kZoomBoxId = 33508;
    // The position of a group's popup in menu kToolGroupMenuId; -1 for an id that is no group.
    static int ToolGroupMenuPosition(UINT groupId);
    // Registers menu kToolGroupMenuId once (each frame calls it before it builds its bar).
    static void RegisterToolGroupMenu();
    // The zoom box adapter (null until the zoom box is made for an existing document).
    CZoomComboAdapter* GetZoomBoxAdapter() const { return m_zoomAdapter.get(); }
    COLORREF GetSwatchColor() const { return m_swatch; }

    void OnAppMessage(const AppMessage& message) override;
    // The document's title names the current project.
    void OnProjectChanged(ProjectManager& manager) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT command, LPARAM lParam);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
    afx_msg void OnDestroy();
    afx_msg void OnZoomBoxSelect();
    // The label's caption: "Maximum: " and the picture's largest value with its unit.
    void UpdateMaximumLabel();

private:
    ThermoDoc* GetActiveThermoDoc() const;
    void ShowCurrentToolOnGroupButton();
    // Passes the on-image profile flag to the line tools and to every line object of the document.
    void ApplyOnImageProfiles(bool on);
    ThermoView* GetThermoView() const;
    void SetPaneTextIfChanged(int pane, const CString& text);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool CreateAnalysisBar();
    // The reactions to a control of the bar just made: zoom box, maximum label, group popups.
    void OnControlCreated(UINT id, CXTPControl* control);

    std::unique_ptr<CXTPCommandBars> m_commandBars;
    CXTPControl* m_maxLabel = nullptr;
    std::unique_ptr<CZoomComboAdapter> m_zoomAdapter;
    std::unique_ptr<CXTPStatusBar> m_statusBar;
    AnaToolSet m_tools;
    COLORREF m_swatch = static_cast<COLORREF>(-1);
    int32_t m_placed = 0;
    int32_t m_closeWithoutSaving = 0;
};
} // namespace quarnet
