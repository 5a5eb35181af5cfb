#pragma once
// The "Trend Objects" dialog: the document's spots and (unless only points are wanted) its areas
// and lines in a tree of check boxes, with the maximum, average and minimum of each area or line.
// It works on its own copy of a selection, which the caller fills before and reads after OK.

#include "afx/Dialog.h"
#include "basalt/OptionsTreeCtrl.h"
#include "korvalis/diagrams/ZpTrendSelectedObjects.h"

namespace quarnet
{
class ThermoDoc;

class CDialogTrendingObjects : public CDialog, public IOptionsTreeChangeSink
{
public:
    enum : UINT
    {
        IDD = 351,
        kTree = 606,
    };

    CDialogTrendingObjects(ThermoDoc* document, bool pointsOnly, CWnd* parent = nullptr);

    CZpTrendSelectedObjects& GetSelection() { return m_selection; }
    COptionsTreeCtrl& GetTree() { return m_tree; }
    HTREEITEM GetSpotsRoot() const { return m_spots; }
    HTREEITEM GetAreasRoot() const { return m_areas; }
    int GetMaxCheckedSpots() const { return m_maxSpots; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnItemChanged(COptionsTreeCtrl* tree, HTREEITEM item) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void FillTree();

    ThermoDoc* m_document;
    bool m_pointsOnly;
    int m_maxSpots = 6;
    CZpTrendSelectedObjects m_selection;
    COptionsTreeCtrl m_tree;
    HTREEITEM m_spots = nullptr;
    HTREEITEM m_areas = nullptr;
};
} // namespace quarnet
