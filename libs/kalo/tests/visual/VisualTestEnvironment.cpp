// Visual photos and preloaded images are tested in a process of their own: its registry holds an
// image type with embedded photos and voice comments, and its visual-type list a type limited to
// extensions, as the vendor registration appends them. Both must be in place before the first
// lookup of the process.
#include "kalo/tests/support/TestTypes.h"
#include "kalo/tests/visual/PhotoType.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/VisualType.h"

#include <gtest/gtest.h>

namespace
{
class VisualTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        quarnet::test::RegisterTestTypes(true);
        quarnet::RegisterObject(&quarnet::test::PhotoType());
        quarnet::GetVisualTypes().push_back(&quarnet::test::TestVisualType());
    }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new VisualTestEnvironment);
} // namespace
