/*
 * Shows a document's analysis objects as a check tree and turns the checks into m_selection.
 * FillTree lists point objects under one root and the others under a second, where each object
 * also has Max, Avg and Min rows; m_selection supplies the initial checks. Clicks only bring the
 * tree's record of checks up to date, and m_selection is rebuilt in OnOK, so cancelling leaves it
 * alone. Item data is an object pointer on object rows but a plain number on value rows, so code
 * reading it must know the level it is on.
 */
#include "korvalis/diagrams/DialogTrendingObjects.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/document/ThermoDoc.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{CDialogTrendingObjects::IDD,
                                               "QV001156_Trend Objects",
                                               0,
                                               0,
                                               183,
                                               162,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {WC_TREEVIEW, CDialogTrendingObjects::kTree, "", 4, 7, 121, 148,
                                                    WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                                        TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES},
                                                   {"Button", IDOK, "D0000_OK", 129, 124, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 129, 141, 50, 14, WS_TABSTOP},
                                               }});
                   });
}

// Valid only for rows directly below a root; a value row would yield a small number cast to a
// pointer. The tree doesn't own the objects, so they must outlive its use here.
AnaObject* ItemObject(COptionsTreeCtrl& tree, HTREEITEM item)
{
    return reinterpret_cast<AnaObject*>(tree.GetItemData(item));
}
} // namespace

CDialogTrendingObjects::CDialogTrendingObjects(ThermoDoc* document, bool pointsOnly, CWnd* parent)
    : CDialog(IDD, parent), m_document(document), m_pointsOnly(pointsOnly)
{
    RegisterTemplate();
}

BOOL CDialogTrendingObjects::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterWindow();
    // The tree must be attached to its control before FillTree inserts anything.
    m_tree.SubclassDlgItem(kTree, this);
    FillTree();
    return TRUE;
}

void CDialogTrendingObjects::FillTree()
{
    m_tree.SetChangeSink(this);
    AnalysisObjects* objects = m_document ? m_document->GetAnalysisObjects() : nullptr;
    if (!objects)
        return;
    TrendDataObjectList listed;
    listed.Build(objects->GetObjects());
    bool hasSpot = false, hasArea = false;
    // A first pass finds out which kinds occur, so that no root is shown without children. The
    // conditional picks the flag that is set.
    for (int i = 0; i < listed.GetCount(); ++i)
        (IsPointObject(listed.GetObject(i)) ? hasSpot : hasArea) = true;
    if (hasSpot)
    {
        m_spots = m_tree.InsertItem(GetKindPluralCaption(1), TVI_ROOT, TVI_LAST);
        m_tree.SetItemGroup(m_spots, 1);
    }
    if (!m_pointsOnly && hasArea)
    {
        m_areas = m_tree.InsertItem(DiagramText("QV000109", "Areas and Lines"), TVI_ROOT, TVI_LAST);
        m_tree.SetItemGroup(m_areas, 1);
    }
    int checkedSpots = 0;
    for (int i = 0; i < listed.GetCount(); ++i)
    {
        AnaObject* object = listed.GetObject(i);
        const bool spot = IsPointObject(object);
        HTREEITEM root = spot ? m_spots : m_areas;
        // Skips objects whose root wasn't created, which is how m_pointsOnly keeps everything but
        // points out of the tree.
        if (!root)
            continue;
        HTREEITEM item = m_tree.InsertItem(GetObjectCaption(object, true), root, TVI_LAST);
        m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(object));
        m_tree.SetItemCheckable(item, 1, COptionsTreeCtrl::StateUnchecked);
        std::set<int> values;
        const bool selected = m_selection.GetObjectValues(TrendObjectId(object), &values);
        if (spot)
        {
            if (selected)
            {
                // Only so many spots start checked; the rest are listed unchecked.
                if (checkedSpots < m_maxSpots)
                    m_tree.SetCheck(item, COptionsTreeCtrl::StateChecked);
                // Counts every selected spot, checked or not. With m_maxSpots at 2 and four
                // selected spots, the first two are checked and the other two are not, so
                // confirming without changes drops those two. OnOK itself applies no limit.
                ++checkedSpots;
                m_tree.Expand(item, TVE_EXPAND);
            }
            continue;
        }
        if (selected)
            m_tree.SetCheck(item, COptionsTreeCtrl::StateChecked);
        m_tree.SetItemGroup(item, 1);
        // Display order differs from the numbers, so the number is stored with the row instead of
        // being taken from its position. Stored values of {0, 2} check Min and Avg.
        const struct
        {
            const char* key;
            const char* text;
            int value;
        } parts[] = {{"S0055", "Max", 1}, {"S0054", "Avg", 2}, {"S0053", "Min", 0}};
        for (const auto& part : parts)
        {
            HTREEITEM child = m_tree.InsertItem(DiagramText(part.key, part.text), item, TVI_LAST);
            m_tree.SetItemData(child, static_cast<DWORD_PTR>(part.value));
            m_tree.SetItemCheckable(
                child, 1, values.count(part.value) ? COptionsTreeCtrl::StateChecked : COptionsTreeCtrl::StateUnchecked);
        }
        if (selected)
            m_tree.Expand(item, TVE_EXPAND);
    }
    if (m_spots)
        m_tree.Expand(m_spots, TVE_EXPAND);
    if (m_areas)
        m_tree.Expand(m_areas, TVE_EXPAND);
}

void CDialogTrendingObjects::OnItemChanged(COptionsTreeCtrl* tree, HTREEITEM item)
{
    // Opens or closes an object's value rows when its check changes; the value rows themselves
    // have another parent and don't react. The null test matters because a root item has no
    // parent, which would otherwise equal an m_areas that was never created.
    if (m_areas && tree->GetParentItem(item) == m_areas)
        tree->Expand(item, TVE_TOGGLE);
}

BOOL CDialogTrendingObjects::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // For notifications, wParam is the id of the sending control. The message still goes on to the
    // base class.
    if (wParam == kTree && header && header->code == static_cast<UINT>(NM_CLICK))
        m_tree.SyncChecksFromControl();
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CDialogTrendingObjects::OnOK()
{
    // GetCheck is read from here on, so the tree has to take over the control's state first. This
    // also covers checks changed without a click, such as from the keyboard.
    m_tree.SyncChecksFromControl();
    // Starting from empty is what removes unchecked objects. Earlier entries with no row in the
    // tree are dropped as well.
    m_selection.Clear();
    // Spots have no value rows, so each checked one is entered with the single value 0.
    if (m_spots)
        for (HTREEITEM item = m_tree.GetChildItem(m_spots); item; item = m_tree.GetNextSiblingItem(item))
            if (m_tree.GetCheck(item) == COptionsTreeCtrl::StateChecked)
                m_selection.AddObjectValue(TrendObjectId(ItemObject(m_tree, item)), 0);
    if (m_areas)
        for (HTREEITEM item = m_tree.GetChildItem(m_areas); item; item = m_tree.GetNextSiblingItem(item))
        {
            // An unchecked object is left out even if some of its value rows are checked.
            if (m_tree.GetCheck(item) != COptionsTreeCtrl::StateChecked)
                continue;
            std::set<int> values;
            for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
                if (m_tree.GetCheck(child) == COptionsTreeCtrl::StateChecked)
                    values.insert(static_cast<int>(m_tree.GetItemData(child)));
            // Max and Min checked gives {0, 1}. A checked object with no checked value row is
            // passed on with an empty set.
            m_selection.SetObjectValues(TrendObjectId(ItemObject(m_tree, item)), values);
        }
    CDialog::OnOK();
}
} // namespace quarnet
