#pragma once
// The label's properties: its caption, the values it shows, its scale, colours, background
// transparency, whether it is shown and whether it has an arrow. Every change goes to the label at
// once so that the image previews it; Cancel puts the label back as it was, OK keeps the changes
// as one undo step. The label's appearance can also be stored as the default for new labels, or
// the label reset to that default.

#include "afx/Dialog.h"

namespace quarnet
{
class AnaLabelObj;

class LabelObjectDialog : public CDialog
{
public:
    static constexpr UINT IDD = 348;

    // The label is not owned; it must outlive the dialog.
    LabelObjectDialog(AnaLabelObj* label, CWnd* parent);
    ~LabelObjectDialog() override;

    INT_PTR DoModal() override;

private:
    AnaLabelObj* m_label;
};
} // namespace quarnet
