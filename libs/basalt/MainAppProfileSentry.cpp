/*
 * Swaps the application's profile name for a copy without the instance suffix and puts the saved
 * pointer back on destruction.
 */
#include "basalt/MainAppProfileSentry.h"

#include "afx/WinApp.h"
#include "basalt/ProgramMultiInstance.h"

#include <cstring>

namespace quarnet
{
MainAppProfileSentry::MainAppProfileSentry()
{
    CWinApp* app = AfxGetApp();
    const ProgramMultiInstance* instances = ProgramMultiInstance::Current();
    if (!app || !instances || !app->m_pszProfileName)
        return;
    const CString suffix = instances->GetInstanceSuffix();
    const size_t length = std::strlen(app->m_pszProfileName);
    const size_t suffixLength = static_cast<size_t>(suffix.GetLength());
    if (suffixLength == 0 || length <= suffixLength ||
        std::strcmp(app->m_pszProfileName + length - suffixLength, suffix.GetString()) != 0)
        return;
    // A 10-character name with a 2-character suffix takes 9 bytes: the 8 characters kept and the
    // terminator.
    m_main = new char[length - suffixLength + 1];
    std::memcpy(m_main, app->m_pszProfileName, length - suffixLength);
    m_main[length - suffixLength] = '\0';
    m_app = app;
    m_saved = app->m_pszProfileName;
    app->m_pszProfileName = m_main;
}

MainAppProfileSentry::~MainAppProfileSentry()
{
    // The saved pointer goes back before the copy is freed, so the application never points at
    // freed memory.
    if (m_app)
        m_app->m_pszProfileName = m_saved;
    delete[] m_main;
}
} // namespace quarnet
