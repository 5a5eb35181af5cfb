#include "ovlogic_desk/OvSaveChanges.h"

#include "afx/MessageBox.h"
#include "afx/OutermostLoop.h"
#include "basalt/TranslatorCSV.h"

namespace quarnet
{
BOOL SaveFolderChangesUI(COvFolderItem& folder, const std::vector<COvShellItemRef>& items, int flag)
{
    CString error;
    if (folder.SaveChildrenChanges(items, flag, &error))
        return TRUE;
    CString message = TranslateText("OVL0303", "The changes could not be saved:") + "\n\n" + error;
    // The program ends at the desktop's request: nobody can answer, the files that could not be
    // written are told (on standard error then) and the program goes on ending.
    if (afx::IsSessionEnding())
    {
        AfxMessageBox(message, MB_ICONERROR | MB_OK);
        return TRUE;
    }
    if (flag != 0)
    {
        AfxMessageBox(message, MB_ICONERROR | MB_OK);
        return FALSE;
    }
    message +=
        "\n\n" + TranslateText("OVL0304", "Go on without them? The changes that could not be saved are lost then.");
    if (AfxMessageBox(message, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return FALSE;
    for (const CMeasurementPtr& measurement : folder.GetModifiedMeasurements(items))
        measurement->CancelChanges();
    return TRUE;
}
} // namespace quarnet
