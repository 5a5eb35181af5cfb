#pragma once
// The "Hide/Show Objects" dialog: one check row per family of analysis objects on the image
// (spots, lines, areas, rulers, measures, drawings). Unchecking a row hides every object of the
// family with its labels, checking it shows them again; each change takes effect at once as one
// undo step.

#include "afx/Dialog.h"
#include "basalt/CheckListBoxNF.h"

#include <array>

namespace quarnet
{
class AnaObject;
class ThermoDoc;

class UnhideObjectsDialog : public CDialog
{
public:
    static constexpr UINT IDD = 154;
    static constexpr UINT kList = 300;
    static constexpr UINT kSelectAll = 32264;
    static constexpr int kFamilies = 6;

    explicit UnhideObjectsDialog(ThermoDoc* doc, CWnd* parent = nullptr);

    // The family of an object: 0 spots, 1 lines, 2 areas, 3 rulers, 4 measures, 5 drawings; -1
    // for labels and every other type.
    static int FamilyOf(const AnaObject* object);
    // The row of a family, -1 when it has none.
    int GetFamilyRow(int family) const { return m_rows[static_cast<size_t>(family)]; }
    CCheckListBoxNF& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCheckChange();
    afx_msg void OnSelectAll();
    DECLARE_MESSAGE_MAP()

private:
    // Hides or shows the objects with their labels as one undo step.
    void Apply(const std::vector<AnaObject*>& objects, bool hidden);

    CCheckListBoxNF m_list;
    std::array<int, kFamilies> m_rows{};
    ThermoDoc* m_doc;
};
} // namespace quarnet
