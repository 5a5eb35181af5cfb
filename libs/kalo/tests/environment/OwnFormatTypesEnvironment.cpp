// The imaging library caches its type list at the first type lookup, so every type the tests use
// is registered before the first test: the test types, the library's own stream formats and the
// composition and grey-scale types, as the program has them all from its start. Otherwise the
// first test to register decides for the whole run, and a test that saves a universal file or
// shows a composition fails once a test that registered the test types alone ran before it.
#include "kalo/tests/support/OwnFormatFiles.h"

#include <gtest/gtest.h>

namespace
{
class TypesEnvironment : public testing::Environment
{
public:
    void SetUp() override { quarnet::test::RegisterOwnFormatTypes(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TypesEnvironment);
} // namespace
