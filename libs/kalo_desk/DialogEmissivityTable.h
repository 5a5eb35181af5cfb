#pragma once
// The material table: a modal list of common materials with their emissivities. The user picks a
// row; after OK GetEmissivity answers that material's emissivity.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"

#include <vector>

namespace quarnet
{
class CDialogEmissivityTable : public CDialog
{
public:
    static constexpr UINT IDD = 12001;
    enum : UINT
    {
        kMaterialList = 1001
    };

    struct Material
    {
        const char* name;
        double emissivity;
    };
    // The built-in table, sorted by name.
    static const std::vector<Material>& Materials();

    // The row whose emissivity equals `current` (to two decimals) is selected at start; none for
    // a value that no material has.
    explicit CDialogEmissivityTable(CWnd* parent = nullptr, double current = -1.0);

    // The emissivity of the material chosen at OK; -1 before a choice.
    double GetEmissivity() const { return m_emissivity; }
    // The chosen material's name; empty before a choice.
    CString GetMaterial() const { return m_material; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // The selected row; -1 for none.
    int SelectedRow() const;
    void UpdateOk();

    CListCtrl m_list;
    double m_current;
    double m_emissivity = -1.0;
    CString m_material;
};
} // namespace quarnet
