#pragma once
// The zoom of the thermogram document's view: zoom in percent over the document's active image
// transform, the fixed zoom levels, the standard zoom of an image, the zoom box texts; the guard
// through which every change of the transform is announced; the anchor that keeps one image point
// under the cursor while the zoom changes.

#include "gdi/Gdi.h"
#include "win/Geometry.h"
#include "win/String.h"

struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;

namespace quarnet
{
class ThermoDrawerWithScale;
class CUScrollView;
class ImageTransform;
class ThermoDoc;

class ThermoDocDisplay
{
public:
    explicit ThermoDocDisplay(ThermoDoc* document) : m_document(document) {}
    ThermoDoc* GetDocument() const { return m_document; }

    static constexpr int kMaxZoomPercent = 2000;

    int GetZoomPercent() const;
    // Limited to the minimum fitting level and 2000, announced through a TransformChange.
    void SetZoomPercent(int percent);
    double GetZoomFactor() const { return GetZoomPercent() / 100.0; }
    void SetZoomFactor(double factor);
    // The standard zoom of the size of the image on show at the screen's DPI.
    int GetStandardZoomPercent() const;
    double GetStandardZoomFactor() const { return GetStandardZoomPercent() / 100.0; }

    // At level percent the image in the view is at least 32 × 16 pixels (at 96 DPI).
    bool ZoomLevelFits(int level) const;
    int GetMinZoomPercent() const;
    int GetMaxZoomPercent() const { return kMaxZoomPercent; }
    int ClampZoomPercent(int percent) const;
    // The first level above the current zoom (no fit test) and the last fitting level below it; 0
    // when there is none.
    int GetNextZoomLevel() const;
    int GetPreviousZoomLevel() const;
    void ZoomIn();
    void ZoomOut();
    void ZoomStandard();
    bool CanZoomIn() const { return GetNextZoomLevel() != 0; }
    bool CanZoomOut() const { return GetPreviousZoomLevel() != 0; }
    bool HasZoom() const { return GetZoomPercent() != 0; }

    // The zoom box: entry 0 "Standard", entries 1 to 12 the levels that fit ("%i%%").
    static bool IsZoomComboIndex(int index) { return index >= 0 && index <= kLevelCount; }
    bool GetZoomComboText(int index, CString& text) const;

    static constexpr int kLevelCount = 12;
    static int GetZoomLevel(int index);
    static int GetZoomLevelCount() { return kLevelCount; }
    static bool IsZoomLevelIndex(int index) { return index >= 0 && index < kLevelCount; }

    // Drawers and their rendering (ThermoImagePainter.cpp). A new drawer the caller deletes: kind 0
    // what the view shows; 1 standard zoom; 3 standard zoom by 1.5; 2 and any other kind actual
    // size. The background is the report setting's.
    ThermoDrawerWithScale* CreateDrawer(int kind) const;
    // The drawer's output in a new bitmap the caller owns; null when nothing can be drawn.
    HBITMAP RenderToBitmap(ThermoDrawerWithScale& drawer, bool withScale) const;
    // The drawer's output as a metafile the caller owns (a file when a name is given, else in
    // memory); null when it cannot be made (an unwritable path).
    HENHMETAFILE RenderToMetafile(ThermoDrawerWithScale& drawer, bool withScale, const char* fileName) const;

private:
    ThermoDoc* m_document;
};

// Announces a change of the document's transform: message 45 and view hint 5, once, when finished
// or destroyed. A silent Finish keeps the document bound, so the change is still announced when
// the guard goes.
class TransformChange
{
public:
    explicit TransformChange(ThermoDoc* document) : m_document(document) {}
    ~TransformChange();
    TransformChange(const TransformChange&) = delete;
    TransformChange& operator=(const TransformChange&) = delete;

    ImageTransform* GetTransform() const;
    void Finish(int silent);

private:
    ThermoDoc* m_document;
};

// Keeps the image point under a view point while the zoom changes: Begin before, End after.
class ZoomAnchor
{
public:
    explicit ZoomAnchor(CUScrollView* view) : m_view(view) {}
    ThermoDocDisplay GetDisplay() const;
    // point in client coordinates; (-1, -1) anchors the centre of the client area.
    void Begin(const CPoint& point);
    void End();

private:
    ThermoDoc* Document() const;
    CUScrollView* m_view;
    CPoint m_anchor{0, 0};
    CPoint m_imagePoint{0, 0};
    bool m_locked = false;
};
} // namespace quarnet
