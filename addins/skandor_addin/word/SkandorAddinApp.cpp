#include "SkandorAddinApp.h"

#include "basalt/LanguageManager.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/ProgramLogger.h"
#include "basalt/RunLaterQueue.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "skandor_logic/SkandorLogic.h"

#include <exception>

namespace quarnet
{
namespace
{
HINSTANCE g_errorModule = nullptr;
constexpr const char* kInitScope = "quarnet::CSkandorAddinApp::InitInstance";
} // namespace

CString FormatAddinVersion(DWORD version)
{
    CString text;
    text.Format("%u.%u.%u", unsigned(version >> 24), unsigned((version >> 16) & 0xFF), unsigned(version & 0xFFFF));
    return text;
}

void SetComErrorModule(HINSTANCE module)
{
    g_errorModule = module;
}

void HandleComError(HRESULT hr, IErrorInfo* errorInfo)
{
    CDumpComErrorHandler::DumpAndRaiseComError(g_errorModule, hr, errorInfo);
}

CSkandorAddinApp::CSkandorAddinApp(CAtlModule* atlModule, HINSTANCE instance)
    : m_atlModule(atlModule), m_instance(instance)
{
}

BOOL CSkandorAddinApp::InitInstance()
{
    // The library joins the base library's extension modules, so its resources and texts are
    // found from the other modules of the process.
    UserDllInitExtentionModules(m_extention, m_instance);
    m_pszRegistryKey = "Vantrel";

    // The language is chosen once per process: when another module (or an earlier start of this
    // one) already made a language active, it stays.
    try
    {
        CLanguageManager& languages = CLanguageManager::Instance();
        if (languages.GetActiveLanguage() == languages.GetDefaultLanguage())
        {
            const CString stored = CLanguageManagerSettings::instance().Load();
            if (!stored.IsEmpty() && !languages.SetActiveLanguage(stored))
                CProgramLogger(kInitScope).Log("The language \"%s\" is not installed.", stored.GetString());
        }
    }
    catch (const std::exception& e)
    {
        CProgramLogger(kInitScope).Log("The language could not be chosen: %s", e.what());
    }

    try
    {
        SkandorLogicInit(m_atlModule);
    }
    catch (const std::exception& e)
    {
        CProgramLogger(kInitScope).Log("The report logic could not be started: %s", e.what());
    }
    return TRUE;
}

int CSkandorAddinApp::ExitInstance()
{
    CRunLaterQueue::Dispose();
    m_extention.Term();
    return 0;
}

CString CSkandorAddinApp::GetProfileKey() const
{
    if (m_pszRegistryKey == nullptr)
        return CString();
    return CString("Software\\") + m_pszRegistryKey + "\\" + m_pszAppName;
}
} // namespace quarnet
