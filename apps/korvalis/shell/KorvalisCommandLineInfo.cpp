/*
 * Recognises the program's two own flags and then passes each parameter on to the framework's
 * parser, these two flags included.
 */
#include "korvalis/shell/KorvalisCommandLineInfo.h"

namespace quarnet
{
void CKorvalisCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag && pszParam)
    {
        const CString flag(pszParam);
        m_bInstall = flag.CompareNoCase("Install") == 0;
        m_bDebug = flag.CompareNoCase("Debug") == 0;
    }
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}
} // namespace quarnet
