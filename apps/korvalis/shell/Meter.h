#pragma once
// An analogue meter: up to four needles swinging from a pivot near the bottom over a scale arc,
// with a caption and a bezel. The face is drawn once into one surface; every needle change renders
// the changed part of the display surface from the face and the needles and copies it to the
// window.

#include "afx/Wnd.h"
#include "korvalis/shell/DIBSurface.h"
#include "win/Geometry.h"
#include "win/String.h"

namespace quarnet
{
class CMeter : public CWnd
{
public:
    static constexpr int kNeedles = 4;

    struct Needle
    {
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        COLORREF colour = RGB(255, 255, 255);
        CPoint end;
    };

    CMeter();
    ~CMeter() override;

    void SetSize(int width, int height);
    int GetMeterWidth() const { return m_width; }
    int GetMeterHeight() const { return m_height; }
    // The palette the surfaces take (not owned; none: the colours as given).
    void SetMeterPalette(CPalette* palette) { m_palette = palette; }
    void SetBackgroundColour(COLORREF colour) { m_background = colour; }
    void SetTextColour(COLORREF colour) { m_text = colour; }
    void SetCaption(const CString& caption) { m_caption = caption; }
    // The needle's range and colour; its value is clamped to the new range. Needles outside 0..3
    // are ignored.
    void SetNeedle(int needle, int minimum, int maximum, COLORREF colour);
    // The value of needle 0 where the scale changes from the lower to the upper colour.
    void SetScaleSplit(int value, COLORREF lower, COLORREF upper);

    // Makes both surfaces at the meter's size and draws the face.
    void Prepare();
    // Moves the needle to the value (clamped to its range) and redraws what it swept.
    void SetNeedleValue(int value, int needle);
    int GetNeedleValue(int needle) const;
    const Needle& GetNeedle(int needle) const { return m_needles[Clamp(needle)]; }
    CPoint GetPivot() const { return m_pivot; }

    // The window: a visible child at the rectangle, titled "VU".
    BOOL CreateMeter(CWnd* parent, const RECT& rect, UINT id);
    // Renders the part of the display surface (all of it without a rectangle).
    void Render(const RECT* rect = nullptr);
    // Copies the part of the display surface (the client area without one) to the window.
    void CopyToWindow(const RECT* rect = nullptr);

    CDIBSurface& GetFace() { return m_face; }
    CDIBSurface& GetDisplay() { return m_display; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    static int Clamp(int needle) { return needle < 0 ? 0 : needle >= kNeedles ? kNeedles - 1 : needle; }
    CPoint EndPoint(const Needle& needle) const;
    int ScaleX(int value) const;
    void DrawFace();
    CRect NeedleBox(CPoint end) const;

    int m_width = 0;
    int m_height = 0;
    CPalette* m_palette = nullptr;
    COLORREF m_background = RGB(0, 0, 0);
    COLORREF m_text = 0xC0C0C0;
    Needle m_needles[kNeedles];
    CPoint m_pivot;
    CDIBSurface m_face;
    CDIBSurface m_display;
    CString m_caption;
    int m_split = 0;
    COLORREF m_lowerScale = RGB(255, 255, 255);
    COLORREF m_upperScale = RGB(255, 255, 255);
};

// The level meter of the recorder: needle 0 shows the level, needle 1 the peak. A timer moves
// both towards their targets ten times a second.
class CVUMeter : public CMeter
{
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriod = 100;

    void SetTargets(int level, int peak)
    {
        m_targetLevel = level;
        m_targetPeak = peak;
    }
    int GetLevel() const { return m_level; }
    int GetPeak() const { return m_peak; }
    // One step of the needles: the level a third of the way to its target (at least 1), the peak
    // up to its target at once or down by a tenth of the distance (at least 1); never below 0.
    void Tick();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    int m_level = 0;
    int m_peak = 0;
    int m_targetLevel = 0;
    int m_targetPeak = 0;
};
} // namespace quarnet
