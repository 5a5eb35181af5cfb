#pragma once
// The application object's private state, shared by its implementation files.
#include "afx/WinApp.h"

#include <string>
#include <vector>

struct CWinApp::Impl
{
    std::vector<std::string> args;
    CString appName;
    CString registryKey;
    CString profileName;
    // The start only registered or unregistered the program: nothing is saved at its exit.
    bool registrationOnly = false;
};
