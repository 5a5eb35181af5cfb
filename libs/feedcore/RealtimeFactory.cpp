#include "feedcore/RealtimeFactory.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
RealtimeFactory& RealtimeFactory::Instance()
{
    static RealtimeFactory* factory = new RealtimeFactory; // used until the very end of the exit
    return *factory;
}

void RealtimeFactory::SetAppNames(const CString& company, const CString& product)
{
    m_company = company;
    m_product = product;
    TraceCall("SetAppNames " + company + " " + product);
}

void RealtimeFactory::DisableModules(const std::vector<CString>& modules)
{
    m_disabled = modules;
    CString entry = "DisableModules";
    for (const CString& m : modules)
        entry += " " + m;
    TraceCall(entry);
}

void RealtimeFactory::InstallRun()
{
    TraceCall("InstallRun");
}

void RealtimeFactory::FreeResources()
{
    TraceCall("RealtimeFactory::FreeResources");
}
} // namespace quarnet
