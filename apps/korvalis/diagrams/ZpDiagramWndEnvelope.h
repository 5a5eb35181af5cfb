#pragma once
// The envelope window of a rectangle, with its scan direction commands and marker cursors.

#include "korvalis/diagrams/ZpDiagramEnvelope.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"

namespace quarnet
{
class CZpDiagramWndEnvelope : public CZpDiagramWindow
{
public:
    static constexpr UINT kCmdAddCursor = 1021;
    static constexpr UINT kCmdRemoveCursor = 1022;
    static constexpr UINT kCmdVerticalScan = 1023;
    static constexpr UINT kCmdHorizontalScan = 1024;

    CZpDiagramWndEnvelope(ThermoDoc* document, AnaObject* object);

    bool HasCapability(int kind) const override { return kind >= 1 && kind <= 3; }
    void ShowObject(AnaObject* object) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    void BuildContextMenu(CMenu& menu) override;
    void SyncCursors() override;
    // The pair index a marker made at a client point takes (the one a drag there gives).
    bool PairAtPoint(const CPoint& point, int& pair);

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;
    void OnDoubleClick(const CPoint& point) override;

private:
    void AddCursorAt(const CPoint& point);
    void RemoveCursorAt(const CPoint& point);
    CZpDiagramEnvelope m_envelope;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
};
} // namespace quarnet
