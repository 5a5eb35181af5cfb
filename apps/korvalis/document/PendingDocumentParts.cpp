#include "korvalis/document/PendingDocumentParts.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
INT_PTR RunVisualLayerDialog(IKaloVisualLayerProvider*, int, CWnd*)
{
    ShowNotAvailable("The fusion dialog");
    return IDCANCEL;
}

void KaloSoundManager::StopAll() {}

bool KaloSoundManager::PlayAsync(const CString&)
{
    ShowNotAvailable("Playing voice comments");
    return false;
}
} // namespace quarnet
