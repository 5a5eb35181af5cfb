// The entry of the plug-in RtlAvioUsb: its one export and its registration as an extension module
// of the base library.
#include "basalt/ExtentionModule.h"
#include "rtl_avio_usb/SourceFactoryNecAvioR.h"

quarnet::CExtentionModuleEntry g_rtlAvioUsbModule("RtlAvioUsb.dll");

extern "C" __attribute__((visibility("default"))) int RTLGetSourceFactory(quarnet::ThermoImageSourceFactory** factory)
{
    static quarnet::CSourceFactoryNecAvioR instance;
    if (!factory)
        return 0;
    *factory = &instance;
    return 1;
}
