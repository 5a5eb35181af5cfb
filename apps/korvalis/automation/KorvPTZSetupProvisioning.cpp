/*
 * Frees the live camera for P&T setup by taking the supply from the last created document, and
 * reconnects it afterwards if the flag says so.
 */
#include "korvalis/automation/KorvPTZSetupProvisioning.h"

#include "afx/Cursor.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
int KorvPTZSetupProvisioning::Prepare()
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (!document || !document->GetRealtimeSupply())
        return 0;
    m_detached = 1;
    CWaitCursor wait;
    document->SetRealtimeSupply(nullptr);
    return 1;
}

void KorvPTZSetupProvisioning::Restore()
{
    if (!m_detached)
        return;
    // Cleared before connecting, so a second Restore does nothing.
    m_detached = 0;
    ConnectCamera(false);
}
} // namespace quarnet
