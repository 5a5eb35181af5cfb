// The analysis program: the message bus first, then the application object, both built during
// static construction; the program runs while InitInstance allows it.

#include "korvalis/shell/AppMessageHub.h"
#include "korvalis/shell/KorvalisApp.h"

namespace
{
// The hub outlives the application object, which is built right after it.
struct HubFirst
{
    HubFirst() { quarnet::AppMessageHub::Instance(); }
} g_hubFirst;

quarnet::KorvalisApp theApp;
} // namespace

int main(int argc, char** argv)
{
    theApp.SetCommandLine(argc, argv);
    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    return theApp.Run();
}
