#pragma once
// The histogram window of an area object, with its band cursor.

#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"

namespace quarnet
{
class CZpDiagramWndHistogram : public CZpDiagramWindow
{
public:
    static constexpr UINT kCmdShowCursor = 1021;

    CZpDiagramWndHistogram(ThermoDoc* document, AnaObject* object);

    bool HasCapability(int kind) const override { return kind >= 0 && kind <= 3; }
    void ShowObject(AnaObject* object) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    // An area's drawing does not show the diagram: only the document is marked.
    void InvalidateObject(bool modified, bool flag) override;
    void BuildContextMenu(CMenu& menu) override;

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;
    void OnDoubleClick(const CPoint& point) override;

private:
    CZpDiagramHistogram m_histogram;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
};
} // namespace quarnet
