// The organiser: the application object is built during static construction; the program runs
// while InitInstance allows it.

#include "olvex/OlvexApp.h"

namespace
{
quarnet::COlvexApp theApp;
} // namespace

int main(int argc, char** argv)
{
    theApp.SetCommandLine(argc, argv);
    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    return theApp.Run();
}
