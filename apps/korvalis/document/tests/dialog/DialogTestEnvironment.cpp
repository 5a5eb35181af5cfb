// The imaging library caches its type list at the first type lookup, so every type must be
// registered before any test looks one up: the test types together with the library's own stream
// formats (universal, super frame), as the program has them all from its start. Without this the
// first fixture to register decides for the whole process, and a test that saves a universal file
// fails once a test that registered the test types alone ran before it.
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

namespace
{
class DialogTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterTestTypes(true); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new DialogTestEnvironment);
} // namespace
