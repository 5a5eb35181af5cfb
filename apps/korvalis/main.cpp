// The analysis program: the message bus first, then the program's drawing styler and the
// application object, all built during static construction; the program runs while InitInstance
// allows it.

#include "korvalis/document/GraphicRepository.h"
#include "korvalis/shell/AppMessageHub.h"
#include "korvalis/shell/KorvalisApp.h"

namespace
{
// The hub outlives the application object, which is built right after it.
struct HubFirst
{
    HubFirst() { quarnet::AppMessageHub::Instance(); }
} g_hubFirst;

// Named here so that the linker keeps the styler's object file: nothing else in the program refers
// to it, and an object file of a static library that nobody refers to never runs its installation.
quarnet::GraphicRepository* const g_styler = quarnet::GraphicRepository::Install();

quarnet::KorvalisApp theApp;
} // namespace

int main(int argc, char** argv)
{
    theApp.SetCommandLine(argc, argv);
    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    return theApp.Run();
}
