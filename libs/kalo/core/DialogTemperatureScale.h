#pragma once
// The temperature-scale pane: shows the palette scale of a front end as a colour bar with its
// labels in the current unit, and lets the user edit it: a context menu (palette, inverted
// palette, range mode, the limits, isotherms), a double-click for the palette dialog, dragging the
// upper or lower end of the bar (or turning the wheel over it) to move that limit of a manual
// range. Every change goes to the bound front end's scale inside BeginUserChange and
// EndUserChange, so that its owner passes it on. The option bits choose what the pane offers.

#include "afx/Wnd.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"

namespace quarnet
{
class DialogTemperatureScale : public CWnd, private PalScaleEventSink
{
public:
    // Option bits.
    static constexpr int kOptionPalette = 0x01;    // the palette dialog (menu and double-click)
    static constexpr int kOptionInverted = 0x02;   // the inverted-palette switch in the menu
    static constexpr int kOptionRangeMode = 0x04;  // automatic, manual and full range
    static constexpr int kOptionEditLimits = 0x08; // dragging the ends, the wheel, typing a limit
    static constexpr int kOptionIsotherms = 0x10;  // the isotherms dialog
    static constexpr int kOptionsAll = 0x1F;

    // The context menu's commands.
    enum : UINT
    {
        cmdPalette = 0x7A01,
        cmdInverted,
        cmdRangeAuto,
        cmdRangeManual,
        cmdRangeFull,
        cmdUpperLimit,
        cmdLowerLimit,
        cmdIsotherms
    };

    explicit DialogTemperatureScale(int options = kOptionsAll, int reserved = 0);
    ~DialogTemperatureScale() override;
    DialogTemperatureScale(const DialogTemperatureScale&) = delete;
    DialogTemperatureScale& operator=(const DialogTemperatureScale&) = delete;

    int GetOptions() const { return m_options; }

    // The pane's window, a child of the parent at its natural width (kDefaultWidth).
    static constexpr int kDefaultWidth = 80;
    BOOL Create(CWnd* parent, UINT id = 0);

    // Binds the pane to the front end (null: none) and repaints.
    void SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd);
    PalScaleFrontEnd* GetPalScaleFrontEnd() const { return m_frontEnd; }
    // How often the bound scale announced a change since binding (the pane repaints each time).
    int GetChangeCount() const { return m_changes; }

    // The modal palette and isotherm dialogs over the bound scale; IDOK when something was applied.
    INT_PTR ShowPaletteDialog();
    INT_PTR ShowIsothermsDialog();

    // The colour bar in client coordinates (empty while the pane is too small or unbound).
    CRect GetBarRect() const;
    // The value shown at a client row of the bar, for the range on show.
    double ValueAtRow(int y) const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    afx_msg void OnLButtonDblClk(UINT flags, POINT point);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* window);
    afx_msg void RunCommand(UINT command);
    DECLARE_MESSAGE_MAP()

private:
    enum class End
    {
        none,
        upper,
        lower
    };

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;
    void Unbind();
    bool IsEditable() const;
    bool Offers(int option) const { return (m_options & option) != 0 && IsEditable(); }
    // The end of the bar a client point grabs.
    End EndAt(POINT point) const;
    // Where the scale is drawn and its bar, for the client area.
    void Layout(CRect& scaleArea, CRect& header, CRect& footer) const;
    // A manual range with these limits (swapped when out of order).
    void SetManualRange(double lower, double upper);
    void SetRangeType(e_RangeType type);
    void AskLimit(End end);
    // A round resolution for limits over a range of that width.
    static double LimitStep(double span);

    int m_options;
    CRefcountPtr<PalScaleFrontEnd> m_frontEnd;
    PalScale* m_scale = nullptr;
    int m_changes = 0;

    // A drag of one end: the range and the row where it started.
    End m_dragging = End::none;
    int m_dragStartY = 0;
    double m_dragMin = 0;
    double m_dragMax = 0;
    bool m_dragMoved = false;
};
} // namespace quarnet
