#pragma once
// The box-line trend window (saved as "boxline_trend_window"): the envelope of a rectangle area's
// rows or columns, or of a line's samples, over the frames, with optional curves of the frame on
// show, the scan direction and a cursor at the object's marker.

#include "korvalis/diagrams/ZpDiagramWindow.h"
#include "korvalis/diagrams/ZpTrendBoxLine.h"

#include <vector>

namespace quarnet
{
class CZpTrendWndBoxLine : public CZpDiagramWindow
{
public:
    enum : UINT
    {
        kCmdShowCursor = 1021,
        kCmdVerticalScan = 1023,
        kCmdHorizontalScan = 1024,
        kCmdFrameMin = 1028,
        kCmdFrameAverage = 1029,
        kCmdFrameMax = 1030,
        kCmdFrameProfile = 1031,
    };

    CZpTrendWndBoxLine(ThermoDoc* document, AnaObject* object);
    ~CZpTrendWndBoxLine() override;

    bool HasCapability(int kind) const override { return kind == CapSelectObject || kind == CapSaved; }
    bool AttachSavedObject(UINT flags) override;
    void ShowObject(AnaObject* object) override;
    void GetDescription(CString& title, AnaObject*& object, int& part) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    void BuildContextMenu(CMenu& menu) override;
    void SyncCursors() override;
    void OnAppMessage(const AppMessage& message) override;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    CZpTrendBoxLine& GetBoxLine() { return m_boxLine; }
    // The frame-curve kinds read from a stream and not yet made.
    const std::vector<int>& GetPendingFrameCurves() const { return m_pendingCurves; }
    // Puts a cursor at the client point (a marker at the box a drag there gives), or removes the one
    // there is.
    void ToggleCursorAt(const CPoint& point);

    // The factory that restores "boxline_trend_window" records.
    static IPersistentFactory* GetWindowFactory();

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;
    void OnDoubleClick(const CPoint& point) override;

private:
    CZpTrendBoxLine m_boxLine;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
    std::vector<int> m_pendingCurves;
};
} // namespace quarnet
