#pragma once
// The profile window: the profile diagram of one line (one line of a profile cross, whose other
// line gets a companion window that lives and dies with this one).

#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "korvalis/diagrams/ZpDiagramWindow.h"

namespace quarnet
{
class CZpDiagramWndProfile : public CZpDiagramWindow
{
public:
    static constexpr UINT kCmdAddCursor = 1021;
    static constexpr UINT kCmdRemoveCursor = 1022;
    static constexpr UINT kCmdTemperatureColors = 32845;

    CZpDiagramWndProfile(ThermoDoc* document, AnaObject* object, int part = 0);
    ~CZpDiagramWndProfile() override;

    bool HasCapability(int kind) const override;
    void ShowObject(AnaObject* object) override;
    void GetDescription(CString& title, AnaObject*& object, int& part) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    void BuildContextMenu(CMenu& menu) override;
    void SyncCursors() override;

    CZpDiagramWndProfile* GetCompanion() const { return m_companion; }
    int GetPart() const { return m_part; }
    // The sample index a marker made at a client point takes (the one a drag there gives).
    bool SampleAtPoint(const CPoint& point, int& sample);

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;
    void AfterPaint() override;
    void OnDoubleClick(const CPoint& point) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void SyncCompanion();
    void AddCursorAt(const CPoint& point);
    void RemoveCursorAt(const CPoint& point);

    CZpDiagramProfile m_profile;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
    AnaObject* m_whole = nullptr;
    int m_part = 0;
    CZpDiagramWndProfile* m_companion = nullptr;
    CZpDiagramWndProfile* m_owner = nullptr;
};
} // namespace quarnet
