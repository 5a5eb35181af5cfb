#pragma once
// The analysis-objects pane of the main window: a tab control with the spots, lines and areas
// tables of the document on show. Adding an object brings its family's table to the front, except
// while a collection of objects is being loaded.

#include "afx/CommonControls.h"
#include "afx/Wnd.h"
#include "korvalis/document/AnaValueTables.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <map>

namespace quarnet
{
class CAnalysisView : public CWnd, public AppMessageSubscriber
{
    DECLARE_DYNCREATE(CAnalysisView)
public:
    // Families of the tables, in tab order.
    enum : int
    {
        kSpots = 0,
        kLines = 1,
        kAreas = 2
    };
    static constexpr UINT kTabId = 1;
    static constexpr UINT kSpotsId = 2;
    static constexpr UINT kLinesId = 3;
    static constexpr UINT kAreasId = 4;

    // The tables answer their own context menus: the tab control needs nothing of its own.
    using TabCtrl = CTabCtrl;

    CAnalysisView();
    ~CAnalysisView() override;

    CAnaSpotsView& GetSpotsView() { return m_spots; }
    CAnaLinesView& GetLinesView() { return m_lines; }
    CAnaAreasView& GetAreasView() { return m_areas; }
    CTabCtrl& GetTabCtrl() { return m_tab; }
    // The table of a family; the one of the current tab.
    CAnaSpotsView* GetTable(int family);
    CAnaSpotsView* GetCurrentTable();
    // The family of the current tab, -1 without tabs.
    int GetCurrentFamily() const;
    bool IsLoading() const { return m_loading; }

    // The spots table of the pane's view while one exists, else null (the document picture's spot
    // values come from it).
    static CAnaSpotsView* GetPaneSpotsTable();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnAppMessage(const AppMessage& message) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    int OnCreate();
    void OnSize(int cx, int cy);
    // Shows the table of the current tab and hides the others.
    void ShowCurrentTable();
    void ShowFamily(int family);

    CAnaSpotsView m_spots;
    CAnaLinesView m_lines;
    CAnaAreasView m_areas;
    std::map<int, int> m_familyTabs;
    int m_tabCount = 0;
    TabCtrl m_tab;
    bool m_loading = false;
};
} // namespace quarnet
