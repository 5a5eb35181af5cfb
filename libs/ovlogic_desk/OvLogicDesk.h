#pragma once
// The start-up services of the organiser library: its initialisation with the program's
// user-information sink, the drawing styles of its windows and the report parser of organiser
// folders. Their inner working lies with the maker: here they record their calls (CallTrace.h) and
// keep what later calls ask for.

#include "win/Types.h"

namespace quarnet
{
class IUserInfo;
class COvShell;

// extra: the extended mode asked for on the command line or with Shift held at start.
void OvLogicDeskInit(IUserInfo* userInfo, BOOL extra);
BOOL IsOvLogicDeskInitialized();
IUserInfo* GetOvLogicDeskUserInfo();

// The drawing styles of the organiser's windows (fonts and colours), set up once.
class COvGdiStyler
{
public:
    static COvGdiStyler& instance();
    void Initialize();
    bool IsInitialized() const { return m_initialized; }

private:
    COvGdiStyler() = default;
    bool m_initialized = false;
};

// The parser that reads report data out of organiser folders, installed for the shell it serves.
class COvReportParser
{
public:
    static void Install(IUserInfo* userInfo, COvShell* shell);
    static COvShell* GetInstalledShell();
    // The shell goes: the parser serves no shell until the next installation.
    static void Remove(COvShell* shell);
};
} // namespace quarnet
