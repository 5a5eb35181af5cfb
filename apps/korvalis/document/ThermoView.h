#pragma once
// The one view of the thermogram document: scrolls the image at the document's zoom, paints it,
// reports the pixel under the mouse to its frame, keeps the zoom fitted to the window on request,
// follows the parts in use of a composite thermogram, builds the "Pixel Value" submenu, redraws
// analysis objects and prints one page per document with its own print preview.

#include "basalt/UScrollView.h"
#include "kalo/core/PalScale.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoViewRelay.h"

#include <list>
#include <memory>
#include <optional>
#include <vector>

class CMenu;
class CXTPCommandBar;

namespace quarnet
{
class AnaObject;
class AnaTool;
class AnaToolSet;
class CThermo;
class CompositeThermo;
class ThermoDoc;
class ThermoPrintPreview;

// What the view asks of its frame; the thermogram frame implements it.
class IThermoViewFrame
{
public:
    virtual ~IThermoViewFrame() = default;
    // The status panes show the pixel at the image point (inside: the mouse is over the image).
    virtual void ShowPixelInfo(ThermoDoc* document, const CPoint& imagePoint, bool inside) = 0;
    virtual void UpdatePixelInfoFromCursor(ThermoDoc* document) = 0;
    // The frame places itself once the first image is shown.
    virtual void PlaceInitially() = 0;
    // The mouse tools the view hands its messages to; none for a frame without tools.
    virtual AnaToolSet* GetViewToolSet() { return nullptr; }
};

class ThermoView : public CUScrollView, public PalScaleEventSink
{
    DECLARE_DYNCREATE(ThermoView)
public:
    ThermoView();
    ~ThermoView() override;

    ThermoDoc* GetThermoDocument() const;
    // The parent frame when it is a thermogram frame, else null.
    IThermoViewFrame* GetThermoFrame() const;

    // View hints: 3 a new picture, 4 new data of the same picture, 5 transform or visual layer;
    // 0 everything. Others are ignored.
    static constexpr int kFitTimer = 5;
    static constexpr UINT kFitDelayMs = 200;

    void SetFitToWindow(bool fit);
    bool IsFitToWindow() const { return m_fitToWindow; }
    void FitZoomToWindow();

    static void SetFollowCompositeParts(ThermoView* view, bool follow, bool applyNow);
    bool IsFollowingCompositeParts() const { return m_followParts; }
    void UpdateAutoScroll();

    void ScrollObjectIntoView(AnaObject* object);
    static void RedrawObject(ThermoView* view, AnaObject* object, bool redrawNow);
    static void RedrawObjects(ThermoView* view, const std::list<AnaObject*>& objects, bool redrawNow);
    static void InvalidateObject(ThermoView* view, CDC* dc, AnaObject* object);

    // The "Pixel Value" popup for the kinds in mask (1 temperature, 2 object signal, 4 digital
    // counts) with the current kind checked; false (nothing built) for fewer than two kinds.
    static bool BuildPixelValueMenu(int mask, int currentKind, CMenu& menu);
    void UpdatePixelValueMenu();
    // The menu bar the submenu goes into: the main frame's, unless one is set.
    void SetMenuBar(CXTPCommandBar* menuBar) { m_menuBar = menuBar; }

    // Printing: one page.
    virtual bool SetupPrintInfo(CPrintInfo* info);

    ThermoDocPicturePalScaleEventRelay& GetPaletteRelay() { return m_relay; }
    // The view's command target (the remembered context-menu commands live there).
    ThermoCommandTarget& GetCommandTarget() { return m_commands; }
    // The selection commands and context menu the view answers while no tool takes them.
    SelectionCommandContext& GetSelectionContext();
    bool IsDoubleBufferingBySystem() const { return m_doubleBufferBySystem; }
    // The current mouse tool while the view is attached to its frame's tools, else null.
    AnaTool* GetCurrentTool() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;

    // The union of the connected group of parts in use that begins with the first one; empty when
    // every part is in use (as for a plain thermogram, one part).
    struct PartLayout
    {
        bool inUse;
        CRect rect;
    };
    static CRect GetActivePartsRect(const std::vector<PartLayout>& parts);
    static CRect GetActivePartsRect(const CThermo* thermo);
    static CRect GetActivePartsRect(const CompositeThermo* composite);
    static bool HasActiveParts(const CThermo* thermo) { return !GetActivePartsRect(thermo).IsRectEmpty(); }

    // Paints the image part of viewClip (view coordinates) into dc, whose origin is the view's.
    void PaintImage(CDC* dc, const CRect& viewClip, int flags);

    DECLARE_MESSAGE_MAP()

protected:
    void BeginSelection(const CPoint& viewPoint) override;
    void ChangeSelection(const CPoint& viewPoint) override;
    void EndSelection(const CPoint& viewPoint) override;
    void AfterScroll() override;

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnFilePrintPreview();

private:
    void SendVisibleAreaChanged();
    COLORREF OutsideColor() const;

    bool m_doubleBufferBySystem = true;
    int m_leaveTracking = 0;
    int m_pixelKinds = 0;
    bool m_fitToWindow = true;
    CSize m_lastImageSize{0, 0};
    // What the last announcement of the visible part described: the client size, the scroll
    // position and the scroll sizes (a new picture is announced whatever its size).
    struct VisibleArea
    {
        CSize client, total;
        CPoint scroll;
        bool operator==(const VisibleArea&) const = default;
    };
    std::optional<VisibleArea> m_announcedArea;
    bool m_followParts = true;
    CRect m_lastPartsRect{0, 0, 0, 0};
    ThermoCommandTarget m_commands;
    SelectionCommandContext m_selectionContext;
    ThermoDocPicturePalScaleEventRelay m_relay;
    AnaToolSet* m_tools = nullptr;
    CXTPCommandBar* m_menuBar = nullptr;
};

// The print preview of a thermogram view: follows palette changes and hands printing to the view.
class ThermoPrintPreview : public CView, public PalScaleEventSink
{
public:
    explicit ThermoPrintPreview(ThermoView* view);
    ~ThermoPrintPreview() override;
    // Creates the hidden window under the main window and runs the preview; false (the object
    // deleted) when that fails.
    static bool Run(ThermoView* view);

    ThermoView* GetThermoView() const { return m_view; }
    void OnDraw(CDC* dc) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    void OnEndPrintPreview(CDC* dc, CPrintInfo* info, POINT point, CPreviewView* preview) override;
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

protected:
    void PostNcDestroy() override;

private:
    ThermoView* m_view;
};
} // namespace quarnet
