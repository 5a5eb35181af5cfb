#pragma once
// The analysis view: the infrared images of a folder with their measurement shapes, either the
// focused image alone or all images in a grid. Each image cell shows the thermogram, below it a
// status line (file name, shape count, the focused shape's values), and, by the image details,
// the notations and the visual counterpart beside it. The zoom is one of fixed steps, a typed
// value, or automatic (the cells fit the window, in a given number of columns). Scroll bars show
// while the cells are larger than the window (they, the wheel and the keys move it). Mouse and keys go
// to the active tool of the attached tool manager; the view tells its sinks about focus, zoom and
// requests for dialogs.

#include "afx/Wnd.h"
#include "ovlogic/MeasurementOrder.h"
#include "ovlogic/OvShape.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quarnet
{
class COvAnalysisView;
class COvToolManager;
class COvAnalysisPrintView;

class OvAnalysisViewEventSink
{
public:
    // Requests of the view to its owner (OnRequest kinds).
    enum ERequest
    {
        requestNotations = 2,  // edit the notations of the measurement
        requestVisual = 3,     // change the visual counterpart
        requestProperties = 6, // the measurement's properties, detail: the focused sub-property
        requestMultiImage = 7  // switch multi-image analysis
    };
    // The focused image or measurement changed.
    virtual void OnFocusChanged(COvAnalysisView* /*view*/) {}
    // The layout changed (images added or removed, multi-view switched, details changed).
    virtual void OnLayoutChanged(COvAnalysisView* /*view*/) {}
    virtual void OnZoomChanged(COvAnalysisView* /*view*/) {}
    virtual void OnRequest(COvAnalysisView* /*view*/, int /*kind*/, CMeasurement* /*measurement*/, int /*detail*/) {}

protected:
    ~OvAnalysisViewEventSink() = default;
};

// What lies under a window point.
struct OvAnalysisHitInfo
{
    enum EPart
    {
        partNone = 0,
        partImage = 1,     // the infrared image; detail: the shape id under the point, 0 for none
        partNotations = 2, // detail: the notation row
        partVisual = 3,    // the visual counterpart
        partCaption = 4,   // the file name above the image
        partMargin = 5,    // the cell around the parts
        partStatus = 6     // the status line; detail: the field (0 name, 1 shapes, 2 values)
    };
    PersistMeasurement* image = nullptr;
    int part = partNone;
    int detail = 0;
};

class COvAnalysisView : public CWnd, private PersistMeasurementEventSink
{
public:
    // Image-detail bits (also the content flags of measurement drawings). Shapes are always drawn;
    // the bits not named here are kept but draw nothing.
    enum EDetails : DWORD
    {
        detailVisual = 1u << 0,
        detailNotations = 1u << 1,
        detailStatus = 1u << 6,
        detailCaption = 1u << 7,
        detailShapeNames = 1u << 9,
        detailPictureInPicture = 1u << 11,
    };
    static constexpr DWORD kDefaultDetails = 0x7C3;

    // The zoom steps (relative to the image's pixels).
    static const std::vector<double>& ZoomSteps();
    static constexpr double kMinZoom = 1.0 / 64;
    static constexpr double kMaxZoom = 32.0;
    static constexpr int kMaxColumns = 100;
    // The zoom of reports and copies.
    static constexpr double kStandardZoom = 1.0;

    COvAnalysisView();
    ~COvAnalysisView() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // --- the images ---
    // The order to show (shared with the owner); flags 1: the focus goes to the first image
    // unless the focused one is still in the order.
    void SetMeasurements(MeasurementOrderPtr order, int flags);
    const MeasurementOrderPtr& GetMeasurements() const { return m_order; }
    // The images shown now: the focused one, or all in multi-view mode.
    std::vector<PersistMeasurement*> GetShownImages() const;

    BOOL IsMultiView() const { return m_multiView; }
    // All images at once: the grid shows at once, its cells are made for the size of the images
    // known then, and each cell is filled as its image is read (the cells on screen first, one
    // image at a time between the user's input). Only the images on screen and a few more stay read;
    // back in the single view only the focused one stays (an image changed in this session keeps
    // its changes without its pixels).
    void SetMultiView(BOOL multi);
    // Images kept read beside those on screen in the multi view.
    static constexpr int kCachedImages = 8;
    // What the view does between the user's input (filling its cells, work left pending) runs from
    // a timer of this period, in slices of this length; other windows that work in steps take the
    // same.
    static constexpr UINT kStepTimerMs = 1;
    static constexpr ULONGLONG kStepSliceMs = 40;
    // The images whose cells the window shows now.
    std::vector<PersistMeasurement*> GetVisibleImages() const;
    // Whether cells on screen still wait for their images.
    BOOL IsFillingCells() const;
    // Reads the images the window waits for now (as the view does between the user's input).
    void FillCellsNow();
    // What a cell shows until its image is read: a picture of the image made elsewhere (the file
    // list's thumbnail), its pixels 0xAARRGGBB in a square of side pixels, the picture centred and
    // the rest clear; false when there is none.
    using PlaceholderSource =
        std::function<bool(const PersistMeasurement& image, std::vector<uint32_t>& square, int& side)>;
    void SetPlaceholderSource(PlaceholderSource source) { m_placeholder = std::move(source); }

    // The focused image and its measurement (null while the image is damaged or missing).
    PersistMeasurement* GetFocusedImage() const { return m_focused; }
    CMeasurement* GetFocusedMeasurement() const;
    void SetFocusedImage(PersistMeasurement* image);
    // Focuses the image step places further in the order (+1 next, -1 previous). testOnly: only
    // answers whether that is possible.
    BOOL SetNextFocusedMeasurement(int step, BOOL testOnly);

    // --- zoom ---
    double GetZoom() const { return m_zoom; }
    // The zoom the images are drawn at now (the auto zoom's when it is on).
    double GetRelativeZoom() const;
    // A zoom out of range is clipped; switches auto zoom off.
    void SetZoom(double zoom);
    // "150%", "150", "1.5x" or "Auto"; false (nothing changed) for a text that is none of these.
    BOOL SetZoom(const CString& text);
    // The text of a zoom step (index 0 ...); false past the last step.
    BOOL GetZoomString(int index, CString& text) const;
    // The text of the zoom in force ("100%", "Auto").
    CString GetZoomString() const;
    // One step up (+1) or down (-1) from the zoom in force; false at the end of the steps.
    BOOL IncreaseZoom(int step, BOOL testOnly);
    // Auto zoom on (the cells fit the window, columns clipped to 1 .. 100) or off (the zoom
    // stays as it is drawn now).
    void SetAutoZoom(BOOL on, int columns);
    BOOL IsAutoZoom() const { return m_autoZoom; }
    int GetAutoZoomColumns() const { return m_columns; }
    void SetStandardZoom() { SetZoom(kStandardZoom); }
    BOOL IsStandardZoom() const { return !m_autoZoom && m_zoom == kStandardZoom; }

    // --- what each cell shows ---
    DWORD GetImageDetails() const { return m_details; }
    // The bits of mask take those of value.
    void SetImageDetails(DWORD mask, DWORD value);

    // How the visual image lies over the infrared one: not at all, blended (fusion) or as its
    // edges only (enhanced details).
    enum EVisualMode
    {
        visualNone = 0,
        visualFusion = 1,
        visualEdges = 2
    };
    int GetVisualMode() const { return m_visualMode; }
    void SetVisualMode(int mode);

    // --- geometry ---
    // The cell of an image and its infrared part, window coordinates (empty when not shown).
    CRect GetCellRect(const PersistMeasurement* image) const;
    CRect GetImageRect(const PersistMeasurement* image) const;
    // The mapping between an image's pixels and the window.
    bool GetViewInfo(const PersistMeasurement* image, COvShapeViewInfoImpl& info) const;
    // The part of the focused image that the window shows, image pixels.
    CRect GetVisiblePart() const;
    // Scrolls so that the image pixel is in view.
    void EnsureVisible(CPoint imagePoint);
    CPoint GetScrollPosition() const { return m_scroll; }
    void SetScrollPosition(CPoint scroll);
    // The size all cells take at the zoom in force.
    CSize GetTotalSize() const;
    // The part of the client area the cells are shown in: all of it but the scroll bars shown.
    CRect GetViewRect() const;
    // The view's scroll bar (SB_VERT, SB_HORZ); null before the window exists or while it is hidden.
    CScrollBar* GetScrollBar(int bar) const;
    // What lies under the window point; the image hit (null for none).
    PersistMeasurement* HitTestEx(CPoint point, OvAnalysisHitInfo& info) const;

    // --- tools and shapes ---
    void SetToolManager(COvToolManager* manager) { m_tools = manager; }
    COvToolManager* GetToolManager() const { return m_tools; }
    // Before (after FALSE) and after (TRUE) a shape runs a command.
    void NotifyShapeCommand(COvShape* shape, BOOL after);
    // Redraws the image's cell (all when null).
    void InvalidateImage(const PersistMeasurement* image);

    // --- work over the images in steps ---
    // Work that changes the view's images in steps between the user's input (a connection's spots
    // on every image): each call of step does a little and answers whether more is left. The view
    // runs it in its slices beside filling the cells; what is left is done at once before the view
    // takes other images, when its window goes and when FinishPendingWork is asked (before a save).
    void AddPendingWork(std::function<bool()> step);
    BOOL HasPendingWork() const { return m_work.empty() ? FALSE : TRUE; }
    void FinishPendingWork();

    // --- owner ---
    void AddEventSink(OvAnalysisViewEventSink* sink);
    void RemoveEventSink(OvAnalysisViewEventSink* sink);
    void Request(int kind, CMeasurement* measurement, int detail);

    // Draws one image cell (infrared image, shapes and the parts the details ask for) at a zoom
    // into a device context; used by the view, its copies and its printing.
    static void DrawCell(CDC* dc, PersistMeasurement* image, const CRect& cell, double zoom, DWORD details,
                         BOOL focused);
    // The size of a cell at a zoom with the details.
    static CSize GetCellSize(PersistMeasurement* image, double zoom, DWORD details);
    // The largest zoom at which the image's cell fits a size (at least the smallest zoom).
    static double GetZoomToFit(PersistMeasurement* image, CSize cell, DWORD details);

    // The view's hidden print view (made on first use), for the owner's printing.
    COvAnalysisPrintView* GetPrintView();

protected:
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct Layout;
    // The shown images tell the view when they look different (palette, turn, reloaded).
    int OnMeasurementEvent(CMeasurement* source, int kind) override;
    int OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent& event) override;
    int OnPaletteEvent(CMeasurement* source, int kind) override;
    // The view needs the focused image and those whose cells are on screen.
    bool NeedsImage(const CMeasurement& image) const override;
    void ListenToShown();
    void Relayout();
    void RelayoutCells();
    // The cells in an area: the zoom, the cell size, the columns and the size of them all.
    void LayOutGrid(const CRect& area, int count);
    double ComputeAutoZoom(CSize image, const CRect& area) const;
    // The scroll bars shown where the cells need them, at the scroll position.
    void PlaceScrollBars(const CRect& client);
    // A scroll bar's request (code and thumb position) moves the view along one axis.
    void ScrollBy(int bar, UINT code);
    // In the multi view, after the user reshapes the cells: the focused image in view.
    void KeepFocusedInView();
    // The cells change their shape only when the user asks for it (not when an image is read).
    void ReshapeGrid();
    // One step of filling the cells and letting go of images no longer shown; false when nothing
    // more is to be done.
    bool FillStep();
    // The image to read next (ahead: one past the screen, read for the cache); null for none.
    PersistMeasurement* NextToFill(bool& ahead) const;
    void ScheduleFill();
    // Steps of the pending work until the tick given; false when none is left.
    bool StepPendingWork(ULONGLONG until);
    // Lets go of the images the view no longer needs (kept: on screen, cached, focused).
    void ReleaseUnneeded();
    // Lets go of every image of the order but the one given.
    void ReleaseAllBut(const MeasurementOrderPtr& order, const PersistMeasurement* kept);
    void PaintPlaceholder(CDC* dc, PersistMeasurement* image, const CRect& rect);
    void SignalFocus();
    void SignalZoom();
    void SignalLayout();
    // The keyboard's context menu (Shift+F10, the menu key): true when the key asks for it.
    bool KeyboardContextMenu(UINT key);

    MeasurementOrderPtr m_order;
    PersistMeasurement* m_focused = nullptr;
    BOOL m_multiView = FALSE;
    double m_zoom = 1.0;
    BOOL m_autoZoom = TRUE;
    int m_columns = 1;
    DWORD m_details = kDefaultDetails;
    int m_visualMode = visualNone;
    CPoint m_scroll{0, 0};
    COvToolManager* m_tools = nullptr;
    std::vector<OvAnalysisViewEventSink*> m_sinks;
    std::unique_ptr<Layout> m_layout;
    // The shape as it was before the command that runs now.
    COvShapePtr m_commandBefore;
    COvAnalysisPrintView* m_print = nullptr; // a child window, deleted with the view
    // The shown images the view listens to (held while listened to).
    std::vector<CMeasurementPtr> m_listened;
    bool m_relayouting = false;
    // While the view reads an image itself (its own reads need no relayout of all cells).
    bool m_filling = false;
    bool m_fillTimer = false;
    PlaceholderSource m_placeholder;
    // When each image's cell was last on screen (a step count), for the cache of the multi view.
    std::unordered_map<const PersistMeasurement*, uint64_t> m_seen;
    uint64_t m_seenClock = 0;
    // Held shared: a step may run while others are added or finished.
    std::deque<std::shared_ptr<std::function<bool()>>> m_work;
};
} // namespace quarnet
