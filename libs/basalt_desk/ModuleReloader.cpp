#include "basalt_desk/ModuleReloader.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
CModuleReloader::~CModuleReloader()
{
    if (m_active)
        TraceCall("CModuleReloader: restart elevated not available");
}

void CModuleReloader::Activate()
{
    m_active = true;
    TraceCall("CModuleReloader::Activate");
}
} // namespace quarnet
