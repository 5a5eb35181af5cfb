#include "korvalis/reports/DialogClipImage.h"

namespace quarnet
{
CDialogClipImage::CDialogClipImage(int mode, CWnd* parent) : CDialog(0, parent), m_mode(mode) {}

INT_PTR CDialogClipImage::DoModal()
{
    return IDCANCEL;
}

BOOL CDialogClipImage::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void CDialogClipImage::OnOK()
{
    CDialog::OnOK();
}
} // namespace quarnet
