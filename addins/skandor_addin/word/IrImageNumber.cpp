/*
 * Gives a number edit its large font and attaches the spin button to it, skipping the font when
 * the edit is not found.
 */
#include "IrImageNumber.h"

#include "afx/CommonControls.h"
#include "afx/Wnd.h"
#include "basalt/SystemFontManager.h"

namespace quarnet
{
void SetUpIrImageNumber(CWnd& dialog, CSpinButtonCtrl& spin, UINT editId, UINT spinId)
{
    CWnd* number = dialog.GetDlgItem(editId);
    if (number)
        number->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.2, 1));
    spin.SubclassDlgItem(spinId, &dialog);
    spin.SetBuddy(number);
}
} // namespace quarnet
