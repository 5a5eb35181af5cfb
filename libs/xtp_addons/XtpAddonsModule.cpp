// The library as an extension module of the base library: registered under its file name when it is
// loaded, so that the base library finds its resources and texts, and unregistered when it goes.
#include "basalt/ExtentionModule.h"
#include "win/Module.h"

#include <cstdio>

namespace
{
// Built before the entry object below (same translation unit, declared first).
quarnet::CExtentionModule g_xtpAddonsModule;

struct ModuleEntry
{
    ModuleEntry()
    {
        HINSTANCE self = quarnet::win::ModuleOfAddress(&g_xtpAddonsModule);
        // A shared object cannot refuse to load from here; a failed registration is reported and the
        // library stays unregistered.
        if (!g_xtpAddonsModule.Init("xtp_addons.dll", self))
            std::fprintf(stderr, "xtp_addons: could not register as an extension module\n");
    }
    ~ModuleEntry() { g_xtpAddonsModule.Term(); }
};
ModuleEntry g_entry;
} // namespace
