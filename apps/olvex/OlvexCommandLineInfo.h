#pragma once
// The organiser's command line: the framework's forms and the flags "KillSplash" (no splash
// window), "Install" (registration, which needs administrator rights) and "Extra" (the organiser
// library's extended mode), each compared without regard to case. Every parameter also goes through
// the framework's own parsing.

#include "afx/WinApp.h"

namespace quarnet
{
class COlvexCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    BOOL m_bKillSplash = FALSE;
    BOOL m_bInstall = FALSE;
    BOOL m_bExtra = FALSE;
};
} // namespace quarnet
