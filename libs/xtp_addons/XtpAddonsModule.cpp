// The library as an extension module of the base library: registered under its file name when it is
// loaded, so that the base library finds its resources and texts, and unregistered when it goes.
#include "basalt/ExtentionModule.h"

namespace
{
quarnet::CExtentionModuleEntry g_xtpAddonsModule("xtp_addons.dll");
} // namespace
