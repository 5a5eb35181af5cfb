#include "korvalis/analysis/LabelObjectDialog.h"

namespace quarnet
{
LabelObjectDialog::LabelObjectDialog(AnaLabelObj* label, CWnd* parent) : CDialog(IDD, parent), m_label(label) {}

LabelObjectDialog::~LabelObjectDialog() = default;

INT_PTR LabelObjectDialog::DoModal()
{
    return m_label ? IDCANCEL : -1;
}
} // namespace quarnet
