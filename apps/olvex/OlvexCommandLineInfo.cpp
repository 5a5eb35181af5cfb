#include "olvex/OlvexCommandLineInfo.h"

#include "afx/Ole.h"

namespace quarnet
{
void COlvexCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag && pszParam)
    {
        const CString flag(pszParam);
        if (flag.CompareNoCase("KillSplash") == 0)
            m_bKillSplash = TRUE;
        else if (flag.CompareNoCase("Install") == 0)
            m_bInstall = TRUE;
        else if (flag.CompareNoCase("Extra") == 0)
            m_bExtra = TRUE;
    }
    CCommandLineInfo::ParseParam(pszParam ? pszParam : "", bFlag, bLast);
    if (bLast)
    {
        if (m_bKillSplash)
            m_bShowSplash = FALSE;
        // A start through DDE shows the window as a start by the user does.
        if (m_nShellCommand == FileDDE)
            AfxOleSetUserCtrl(TRUE);
    }
}
} // namespace quarnet
