#pragma once
// The whole content of the registry hives as text, to compare before and after.

#include "win/Registry.h"

#include <string>

namespace quarnet::test
{
std::string RegistrySnapshot();
// The directory of the test program (where the test servers are built).
std::string TestProgramFolder();
} // namespace quarnet::test
