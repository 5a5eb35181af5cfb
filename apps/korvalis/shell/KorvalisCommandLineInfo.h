#pragma once
// The command line of the analysis program: the framework's forms (a file to open, print, DDE,
// register, unregister, embedding, automation) and the flags "Install" and "Debug". Only the last
// flag decides: before each flag is parsed, Install and Debug are set to whether that flag is
// theirs (letter case ignored), so any other flag clears both. Debug has no further effect.

#include "afx/WinApp.h"

namespace quarnet
{
class CKorvalisCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    int m_bInstall = 0;
    int m_bDebug = 0;
};
} // namespace quarnet
