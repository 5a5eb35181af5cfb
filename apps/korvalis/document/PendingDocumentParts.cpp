#include "korvalis/document/PendingDocumentParts.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
void OpenSequenceEditor(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("The sequence editor");
}

INT_PTR RunAggregateSequenceDialog(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("Aggregating frames");
    return IDCANCEL;
}

bool CanChangeCalibration(ThermoDoc*)
{
    return false;
}

void ChangeCalibration(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("Changing the calibration");
}

INT_PTR RunUnhideObjectsDialog(ThermoDoc*)
{
    ShowNotAvailable("The hide/show objects dialog");
    return IDCANCEL;
}

void ShowNotationsSetDialog(NotationsBriefcase*, const CString&)
{
    ShowNotAvailable("The notations set dialog");
}

INT_PTR RunVisualLayerDialog(IKaloVisualLayerProvider*, int, CWnd*)
{
    ShowNotAvailable("The fusion dialog");
    return IDCANCEL;
}

INT_PTR RunAlarmRangeDialog(CWnd*, CThermo*, AnaObject*, const CString&)
{
    ShowNotAvailable("The alarm range dialog");
    return IDCANCEL;
}

int SelectDynamicEmissivity(const CString&, double&, CWnd*)
{
    ShowNotAvailable("Adaptive emissivity");
    return 0;
}

void KaloSoundManager::StopAll() {}

bool KaloSoundManager::PlayAsync(const CString&)
{
    ShowNotAvailable("Playing voice comments");
    return false;
}
} // namespace quarnet
