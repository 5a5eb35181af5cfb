#pragma once
// The vertical cursor of a trend: it stands on a frame, snaps to frames when dragged and selects
// the frame it rests on in the document 200 ms after the last move.

#include "basalt/Diagram.h"

namespace quarnet
{
class CZpTrend;

class CZpTrendCursor : public CDiagramCursor
{
public:
    static constexpr UINT kSelectDelayMs = 200;

    explicit CZpTrendCursor(CZpTrend* diagram);

    bool IsMovable() override;
    void Move(const CPoint& point) override;
    bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) override;
    double GetPosition() override;
    void GetLabel(CString& text) override { text.Empty(); }
    int Position2I(double position, const IAxis* axis) override;
    double I2Position(int pixel, const IAxis* axis) override;

    // The frame a position stands for, snapped to the sampled frames of the list.
    int SnapFrame(double position) const;
    // Whether a selection is waiting for its timer.
    bool IsSelectionPending() const { return m_timer != 0; }

protected:
    ~CZpTrendCursor() override;

private:
    static void OnTimer(HWND, UINT, UINT_PTR id, DWORD);
    void StopTimer();

    CZpTrend* m_diagram;
    UINT_PTR m_timer = 0;
};
} // namespace quarnet
