// A folder's measurement list: one measurement per path, found by path after removals, and whether
// any of them has unsaved changes.
#include "ovlogic/Measurement.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(MeasurementList, OnePerPathFoundAfterRemovals)
{
    MeasurementList list;
    const CMeasurementPtr a = list.Add("/d/a.irsu");
    EXPECT_EQ(list.Add("/d/a.irsu"), a);
    const CMeasurementPtr b = list.Add("/d/b.irsu");
    const CMeasurementPtr c = list.Add("/d/c.irsu");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.Find("/d/A.irsu")) << "paths compare exactly";
    EXPECT_TRUE(list.Remove("/d/a.irsu"));
    EXPECT_FALSE(list.Remove("/d/a.irsu"));
    EXPECT_EQ(list.Find("/d/b.irsu"), b);
    EXPECT_EQ(list.Find("/d/c.irsu"), c);
    EXPECT_FALSE(list.Find("/d/a.irsu"));

    EXPECT_FALSE(list.IsModified());
    c->SetModified(TRUE);
    EXPECT_TRUE(list.IsModified());
    list.Assign({c});
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.Find("/d/b.irsu"));
    EXPECT_EQ(list.Find("/d/c.irsu"), c);
    list.Clear();
    EXPECT_FALSE(list.Find("/d/c.irsu"));
}
