/*
 * Lets the user pick an emissivity from a fixed list of materials. OnInitDialog fills the list
 * control from Materials() and stores each entry's table index in its row; OnOK follows that index
 * back to the table and copies the value and the name into the members. The list selection is the
 * state that drives the dialog: UpdateOk derives the OK button from it, and the button, Enter and
 * a double click lead to OnOK.
 */
#include "kalo_desk/DialogEmissivityTable.h"

#include "afx/CommonControls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogEmissivityTable;

void RegisterTemplate()
{
    // Registration happens once per process, however many dialogs are constructed.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               D::IDD,
                               "Material Emissivity",
                               0,
                               0,
                               186,
                               170,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"SysListView32", D::kMaterialList, "", 7, 7, 172, 136,
                                    WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
                                   {"Button", IDOK, "D0000_OK", 74, 149, 50, 14,
                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   {"Button", IDCANCEL, "D0001_Cancel", 129, 149, 50, 14, WS_TABSTOP},
                               }});
                   });
}
} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The list control has no sorting style, so the order here is the order on screen.
const std::vector<CDialogEmissivityTable::Material>& CDialogEmissivityTable::Materials()
{
    // Typical values for the long-wave band at room temperature; a surface's real emissivity
    // depends on its finish, so these are starting points for a measurement.
    static const std::vector<Material> table{
        {"Aluminium, oxidised", 0.30}, {"Aluminium, polished", 0.05}, {"Asphalt", 0.95},
        {"Brick, red", 0.93},          {"Concrete", 0.92},           {"Copper, oxidised", 0.65},
        {"Copper, polished", 0.03},    {"Glass", 0.92},              {"Human skin", 0.98},
        {"Ice", 0.97},                 {"Paint, matt", 0.94},        {"Paper", 0.93},
        {"Plaster", 0.91},             {"Plastic", 0.92},            {"Rubber", 0.95},
        {"Steel, oxidised", 0.80},     {"Steel, polished", 0.07},    {"Water", 0.96},
        {"Wood", 0.90},
    };
    return table;
}

BEGIN_MESSAGE_MAP(CDialogEmissivityTable, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, CDialogEmissivityTable::kMaterialList, OnListItemChanged)
ON_NOTIFY(NM_DBLCLK, CDialogEmissivityTable::kMaterialList, OnListDoubleClick)
END_MESSAGE_MAP()

CDialogEmissivityTable::CDialogEmissivityTable(CWnd* parent, double current) : CDialog(IDD, parent), m_current(current)
{
    RegisterTemplate();
}

BOOL CDialogEmissivityTable::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Skipped when m_list already holds the control, since a window must not be attached twice.
    if (!m_list.GetSafeHwnd())
        m_list.SubclassDlgItem(kMaterialList, this);
    CListCtrl* list = &m_list;
    if (!list->GetSafeHwnd())
        return TRUE;
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    CRect client;
    list->GetClientRect(&client);
    // For a client width of 300 pixels the value column gets 100 and the name column 300 - 100 -
    // 20 = 180, which leaves 20 pixels uncovered.
    const int valueWidth = client.Width() / 3;
    list->InsertColumn(0, TranslateText("Material"), LVCFMT_LEFT, client.Width() - valueWidth - 20);
    list->InsertColumn(1, TranslateText("Emissivity"), LVCFMT_RIGHT, valueWidth);
    const auto& materials = Materials();
    int preselected = -1;
    for (size_t i = 0; i < materials.size(); ++i)
    {
        const int row = list->InsertItem(static_cast<int>(i), materials[i].name);
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", materials[i].emissivity);
        list->SetItemText(row, 1, text);
        // OnOK reads this index back and so does not depend on the row number matching the table.
        list->SetItemData(row, static_cast<DWORD_PTR>(i));
        // The first match wins: 0.92 selects Concrete although Glass and Plastic share the value.
        // The default of -1 is more than 1 away from the entries and selects nothing.
        if (preselected < 0 && std::fabs(materials[i].emissivity - m_current) < 0.005)
            preselected = row;
    }
    if (preselected >= 0)
    {
        list->SetItemState(preselected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list->EnsureVisible(preselected, FALSE);
    }
    // Needed when no row was preselected, because OK then has to start out disabled.
    UpdateOk();
    return TRUE;
}

int CDialogEmissivityTable::SelectedRow() const
{
    // The search starts before the first row, and the single-selection style makes the first hit
    // the only one. Without a list window the answer is the same as for no selection.
    return m_list.GetSafeHwnd() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CDialogEmissivityTable::UpdateOk()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(SelectedRow() >= 0 ? TRUE : FALSE);
}

// A change of selection can send several of these, for the row that loses it and the row that
// gains it. UpdateOk asks the list itself, so their order does not matter.
void CDialogEmissivityTable::OnListItemChanged(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    UpdateOk();
}

void CDialogEmissivityTable::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    // A double click beside the rows can arrive with nothing selected and is then ignored.
    if (SelectedRow() >= 0)
        OnOK();
}

void CDialogEmissivityTable::OnOK()
{
    const int row = SelectedRow();
    // Enter with nothing chosen keeps the dialog open: there is no emissivity to give back.
    if (row < 0)
        return;
    const auto& materials = Materials();
    const size_t index = static_cast<size_t>(m_list.GetItemData(row));
    // Keeps row data that is not a valid table index from reading past the table; the dialog then
    // stays open.
    if (index >= materials.size())
        return;
    // Stored before the base class closes the dialog. After Cancel the members still hold -1 and
    // an empty name.
    m_emissivity = materials[index].emissivity;
    m_material = materials[index].name;
    CDialog::OnOK();
}
} // namespace quarnet
