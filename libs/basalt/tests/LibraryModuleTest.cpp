// Library modules: functions looked up through the shared handle, the library loaded until the
// last reference goes.
#include "basalt/LibraryModule.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(LibraryModule, LooksUpExportsAndFreesWithTheLastReference)
{
    HMODULE handle = LoadLibraryEx(BASALT_TEST_MODULE_PATH, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(nullptr, handle);
    {
        CRefcountPtr<LibraryModule> module = new SystemLibraryModule(handle);
        CRefcountPtr<LibraryModule> shared = module;
        module = nullptr;
        // Still loaded while one reference remains.
        typedef int (*Answer)();
        Answer answer = reinterpret_cast<Answer>(shared->GetProcAddress("VendorAnswer"));
        ASSERT_NE(nullptr, answer);
        EXPECT_EQ(42, answer());
        EXPECT_EQ(nullptr, shared->GetProcAddress("NoSuchFunction"));
        EXPECT_EQ(nullptr, shared->GetProcAddress(nullptr));
        EXPECT_NE(nullptr, GetModuleHandle(BASALT_TEST_MODULE_PATH));
    }
    EXPECT_EQ(nullptr, GetModuleHandle(BASALT_TEST_MODULE_PATH));
}
