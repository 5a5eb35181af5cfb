#pragma once
// The process-wide GDI styler: how analysis outlines and other overlay lines are drawn for the
// output at hand (screen, printer, metafile). The program installs its own instance before
// anything is drawn; without one a built-in default answers.

#include "gdi/GdiObject.h"

namespace quarnet
{

class CGdiStyler
{
public:
    // Modes: what the drawing is for.
    static constexpr int mode_screen = 0;
    static constexpr int mode_print = 1;
    // Metafiles (the clipboard picture, exported drawings): pictures go in as bitmaps.
    static constexpr int mode_metafile = 2;

    CGdiStyler() = default;
    virtual ~CGdiStyler() = default;
    CGdiStyler(const CGdiStyler&) = delete;
    CGdiStyler& operator=(const CGdiStyler&) = delete;

    // The installed styler, else the built-in default; never null.
    static CGdiStyler* Instance();
    // Installs a styler (null returns to the default).
    static void SetInstance(CGdiStyler* styler);
    static CGdiStyler* GetInstalled();

    int GetMode() const { return m_mode; }
    // Returns the previous mode. Values outside 0..2 are taken as the screen mode.
    int SetMode(int mode);

    // Drawings that go into a metafile put pictures in as bitmaps of their own.
    virtual bool IsBitmapInMetafile() const;
    // Width of contour pens for a zoom scale (1.0 = one image pixel per device pixel): 1 up to
    // a scale of 1.5, then the scale rounded, at most 8. Non-finite or non-positive scales give 1.
    virtual int GetContourPenWidth(double scale) const;
    // A dashed pen (flat ends, so dashes stay apart at any width) and a plain solid pen.
    virtual BOOL CreateHatchedPen(CPen& pen, int width, COLORREF color) const;
    virtual BOOL CreateSolidPen(CPen& pen, int width, COLORREF color) const;

private:
    int m_mode = mode_screen;
};

// Sets a styler mode for a scope and puts the previous one back when the scope ends, also when
// it ends by an exception.
class RestoreGdiStylerMode
{
public:
    explicit RestoreGdiStylerMode(int mode) : m_saved(CGdiStyler::Instance()->SetMode(mode)) {}
    ~RestoreGdiStylerMode() { CGdiStyler::Instance()->SetMode(m_saved); }
    RestoreGdiStylerMode(const RestoreGdiStylerMode&) = delete;
    RestoreGdiStylerMode& operator=(const RestoreGdiStylerMode&) = delete;

private:
    int m_saved;
};

} // namespace quarnet
