/*
 * Reads a number from a dialog field and, on failure, readies the field for retyping before
 * telling the user.
 */
#include "kalo/core/TemperatureField.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"

namespace quarnet
{
bool ReadTemperatureField(CWnd& dialog, UINT id, double& value)
{
    CString text;
    dialog.GetDlgItemText(static_cast<int>(id), text);
    if (CDialogEnter::ParseNumber(text, value))
        return true;
    if (CWnd* edit = dialog.GetDlgItem(static_cast<int>(id)))
    {
        // GotoDlgCtrl belongs to CDialog, so another kind of window gets the selection without the
        // change of focus.
        if (auto* box = dynamic_cast<CDialog*>(&dialog))
            box->GotoDlgCtrl(edit);
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
    AfxMessageBox(TranslateText("S0050", "Please, enter a correct temperature value."), MB_OK | MB_ICONEXCLAMATION);
    return false;
}
} // namespace quarnet
