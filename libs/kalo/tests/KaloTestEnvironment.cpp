// The process-wide state of the imaging library is built once: the type cache at the first type
// lookup, the dead-pixel map list at the first map lookup. This environment sets both up before any
// test runs, under the temporary QUARNET_ROOT that the test main gives the process.
#include "kalo/core/DeadPixelMap.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/ByteBuilder.h"
#include "win/FileSystem.h"
#include "win/Folders.h"

#include <gtest/gtest.h>

namespace
{
class KaloTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::test::RegisterTestTypes();
        // The map of camera "AB12" under a name cased unlike the serial number: run (9, 12) of row 0.
        const CString folder = quarnet::win::ToNativePath(quarnet::GetDeadPixelMapFolder());
        ASSERT_TRUE(quarnet::win::CreateFolderTree(folder));
        quarnet::test::ByteBuilder b;
        b.Raw(quarnet::test::DeadPixelMapFile("AB12", {1, 0, 1, 9, 12}));
        b.WriteFile(std::string(folder.GetString()) + "/ab12.Dpm");
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new KaloTestEnvironment);
} // namespace
