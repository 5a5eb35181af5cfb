#include "korvalis/shell/WindowLayer.h"

#include "afx/Wnd.h"
#include "kalo/core/WindowLayer.h"
#include "win/WaveDevice.h"

namespace quarnet
{
void InstallKorvalisIntoWindowLayer()
{
    InstallKaloIntoWindowLayer();
    quarnet::win::SetWaveWindowPoster(&::PostMessage);
}
} // namespace quarnet
