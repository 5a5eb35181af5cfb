#include "korvalis/shell/WindowLayer.h"

#include "afx/Wnd.h"
#include "kalo/core/WindowLayer.h"
#include "win/AlsaWave.h"
#include "win/WaveDevice.h"

namespace quarnet
{
void InstallKorvalisIntoWindowLayer()
{
    InstallKaloIntoWindowLayer();
    quarnet::win::SetWaveWindowPoster(&::PostMessage);
    // The machine's sound devices when it has any; without them recording finds no device.
    quarnet::win::InstallSystemWaveBackend();
}
} // namespace quarnet
