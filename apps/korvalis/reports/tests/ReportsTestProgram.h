#pragma once
// The program started offscreen for a reports test: the test image types registered, no project
// left from an earlier test, the program's start run and the screen at 96 dots an inch.

#include "basalt/ScreenDPIInfo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/KorvalisApp.h"

namespace quarnet::test
{
// False when the program did not start.
inline bool StartReportsTestProgram(KorvalisApp& app)
{
    RegisterTestTypes();
    ProjectManager::ReleaseInstance();
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    const bool started = app.InitInstance() != FALSE;
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    return started;
}
} // namespace quarnet::test
