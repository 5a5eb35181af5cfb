#pragma once
// Drawers lay the document image and its palette scale out in an output rectangle with origin
// (0,0): given no device context they only measure, given one they fill the rectangle with their
// background and draw. ThermoDrawerStandard makes output of a fixed or zoom-derived size (export,
// printing, embedding, reports); ThermoDrawerClient what the view shows.

#include "gdi/DC.h"
#include "win/Geometry.h"

class CView;

namespace quarnet
{
class CDIBWrapper;
class ThermoDoc;

class ThermoDrawerWithScale
{
public:
    virtual ~ThermoDrawerWithScale() = default;
    // Fills out with the output rectangle and returns it; a null dc only measures.
    virtual CRect& Draw(CRect& out, CDC* dc, bool withScale) = 0;
};

class ThermoDrawerStandard : public ThermoDrawerWithScale
{
public:
    // Size modes: 0 standard zoom, 1 standard zoom by 1.5, 2 actual size, 3 standard zoom by 1.5
    // but never below actual size.
    ThermoDrawerStandard(ThermoDoc* document, int sizeMode, COLORREF background)
        : m_document(document), m_sizeMode(sizeMode), m_background(background)
    {
    }
    // A fixed output size (size mode 2).
    ThermoDrawerStandard(ThermoDoc* document, CSize fixedSize, COLORREF background)
        : m_document(document), m_sizeMode(2), m_fixedSize(fixedSize), m_background(background)
    {
    }

    CRect& Draw(CRect& out, CDC* dc, bool withScale) override;
    // The image part alone in a new bitmap of size (the thermogram's when a component is 0); the
    // caller deletes it. Null when none could be made.
    CDIBWrapper* RenderImageBitmap(CSize size);

    void SetPainterFlags(int flags) { m_painterFlags = flags; }
    int GetSizeMode() const { return m_sizeMode; }
    CSize GetFixedSize() const { return m_fixedSize; }
    COLORREF GetBackground() const { return m_background; }

private:
    ThermoDoc* m_document;
    int m_sizeMode;
    CSize m_fixedSize{0, 0};
    COLORREF m_background;
    int m_painterFlags = 0;
};

class ThermoDrawerClient : public ThermoDrawerWithScale
{
public:
    // Takes the document's first view; the drawer must not outlive it.
    ThermoDrawerClient(ThermoDoc* document, COLORREF background);

    CRect& Draw(CRect& out, CDC* dc, bool withScale) override;
    // Paints what the view shows.
    void PaintVisible(CDC* dc);
    // What the view shows in a new bitmap the caller deletes; null when none could be made.
    CDIBWrapper* RenderVisibleBitmap();

    void SetPainterFlags(int flags) { m_painterFlags = flags; }
    COLORREF GetBackground() const { return m_background; }

private:
    ThermoDoc* m_document;
    CView* m_view;
    COLORREF m_background;
    int m_painterFlags = 0;
};
} // namespace quarnet
