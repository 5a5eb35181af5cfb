#pragma once
// The realtime framework's factory of camera links and devices: the programs hand it their names
// and the modules it must leave out, let it finish its installation, and free its resources at exit.
// The calls are recorded (CallTrace.h); the framework's links come with their own work.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class RealtimeFactory
{
public:
    static RealtimeFactory& Instance();

    void SetAppNames(const CString& company, const CString& product);
    void DisableModules(const std::vector<CString>& modules);
    void InstallRun();
    void FreeResources();

    const CString& GetCompanyName() const { return m_company; }
    const CString& GetProductName() const { return m_product; }
    const std::vector<CString>& GetDisabledModules() const { return m_disabled; }

private:
    RealtimeFactory() = default;
    CString m_company;
    CString m_product;
    std::vector<CString> m_disabled;
};
} // namespace quarnet
