// A small module that the module-loading tests load by path.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int WinTestModuleAnswer()
{
    return 42;
}

// An address inside this module, to find the module from.
extern "C" __attribute__((visibility("default"))) const void* WinTestModuleAddress()
{
    return reinterpret_cast<const void*>(&WinTestModuleAnswer);
}

// Uses the C library, so that a lookup of one of its names through this module has something to find.
extern "C" __attribute__((visibility("default"))) void* WinTestModuleAllocate()
{
    return std::malloc(1);
}
