// The entry of the plug-in RtlSynthetic: its one export and its registration as an extension
// module of the base library.
#include "basalt/ExtentionModule.h"
#include "rtl_synthetic/SourceFactoryPattern.h"

quarnet::CExtentionModuleEntry g_rtlSyntheticModule("RtlSynthetic.dll");

extern "C" __attribute__((visibility("default"))) int RTLGetSourceFactory(quarnet::ThermoImageSourceFactory** factory)
{
    static quarnet::CSourceFactoryPattern instance;
    if (!factory)
        return 0;
    *factory = &instance;
    return 1;
}
