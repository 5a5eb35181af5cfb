#pragma once
// What every trend window shares: the cursor that stands on a frame and selects it, the choice of
// absolute or relative time on the x axis, the frame list's sort order, the export of the trend's
// table and the stored time-axis type.

#include "korvalis/diagrams/ZpDiagramWindow.h"

namespace quarnet
{
class CZpTrend;

class CZpTrendWindow : public CZpDiagramWindow
{
public:
    enum : UINT
    {
        kCmdShowCursor = 1021,
        kCmdAbsoluteTime = 1025,
        kCmdRelativeTime = 1026,
        kCmdSortByFrame = 33112,
        kCmdSortByTime = 33113,
    };

    explicit CZpTrendWindow(ThermoDoc* document);

    bool HasCapability(int kind) const override { return kind == CapSelectObject || kind == CapSaved; }
    bool AttachSavedObject(UINT flags) override;
    bool ExportData(const CString& path, bool tabSeparated) override;
    void InvalidateObject(bool /*modified*/, bool /*flag*/) override {}
    void BuildContextMenu(CMenu& menu) override;
    void OnAppMessage(const AppMessage& message) override;

    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Puts the cursor on a frame (with a repaint when the window shows and the mode is not realtime).
    void SetCursorFrame(int frame);
    // Gives every trend source the type (which also becomes the default of new trends).
    void ApplyTimeAxisType(int type);
    int GetTimeAxisType() const;
    int GetStoredTimeAxisType() const { return m_storedType; }
    CZpTrend* GetTrend() const;

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;
    void OnDoubleClick(const CPoint& point) override;
    // Whether the frame list is a sequence with fewer than 2 frames (a trend over it is refused).
    bool HasTooFewFrames() const;

    int m_storedType = 1;
};
} // namespace quarnet
