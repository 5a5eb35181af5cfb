// The document hears its coordinate system: every calibration change goes out as application
// message 35, on which lengths and areas are shown anew and rulers redrawn.

#include "basalt/CoordinateSystem.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
void ThermoDoc::HearCoordinateSystem(bool on)
{
    CCoordinateSystem* system = GetCoordinateSystem();
    if (!system)
        return;
    if (m_coordinateListener)
    {
        system->Unsubscribe(m_coordinateListener);
        m_coordinateListener = 0;
    }
    if (on)
        m_coordinateListener =
            system->Subscribe([this] { SendAppMessage(AppMsg::CoordinateSystemChanged, 0, nullptr); });
}
} // namespace quarnet
