// The main of every test program: Qt runs offscreen, and the process gets a temporary
// QUARNET_ROOT of its own unless the caller chose one, so no test touches a user's files.
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<quarnet::test::ScopedQuarnetRoot> root;
    if (!std::getenv("QUARNET_ROOT"))
        root = std::make_unique<quarnet::test::ScopedQuarnetRoot>();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
