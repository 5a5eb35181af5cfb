// A client of the analysis program that starts it, hides it and ends without letting go of its
// object (as a client that crashed would). Prints the program's process id.
#include "korvalis_interop/KorvalisApplication.h"

#include "com/Activation.h"
#include "com/Remote.h"
#include "win/Exception.h"

#include <cstdio>
#include <unistd.h>

int main()
{
    CoInitialize(nullptr);
    quarnet::CRefcountPtr<quarnet::KorvalisApplication> app;
    try
    {
        quarnet::KorvalisApplication::CreateInstance(app);
        app->SetVisible(0);
        std::printf("%u\n", static_cast<unsigned>(quarnet::com::ProcessOfWindow(app->GetMainWnd())));
    }
    catch (...)
    {
        std::printf("0\n");
    }
    std::fflush(stdout);
    _exit(0);
}
