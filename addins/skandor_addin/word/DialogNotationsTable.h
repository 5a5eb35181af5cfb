#pragma once
// The editor of a notations table: which infrared image it lists (1-based on screen, 0-based in
// the structure) and whether a comments row ends it. It edits its own copy of the structure.

#include "skandor_addin/content/NotationsTable.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"

namespace quarnet
{
class CDialogNotationsTable : public CDialog
{
public:
    enum : UINT
    {
        IDD = 123,
        IDC_IR_IMAGE = 142,
        IDC_IR_SPIN = 143,
        IDC_SHOW_COMMENTS = 137
    };

    CDialogNotationsTable(const CNotationsTableStructure& structure, CWnd* parent = nullptr);
    // After IDOK: the edited structure.
    const CNotationsTableStructure& GetStructure() const { return m_structure; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CNotationsTableStructure m_structure;
    CSpinButtonCtrl m_spin;
};
} // namespace quarnet
