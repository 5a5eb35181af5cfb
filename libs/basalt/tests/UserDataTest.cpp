/*
 * Checks who owns the blocks put into a container by counting the live ones after each step:
 * storing, replacing, removing, copying and destroying must each change the count by exactly the
 * blocks concerned.
 */
#include "basalt/UserData.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
struct Block : IUserData
{
    Block(int& alive, int value = 0) : alive(alive), value(value) { ++alive; }
    ~Block() override { --alive; }
    IUserData* Clone() const override { return new Block(alive, value); }
    // A reference, so clones made by the container count in the same variable as the originals.
    int& alive;
    int value;
};
} // namespace

TEST(UserDataContainer, OwnsReplacesAndDeletesOnce)
{
    int alive = 0;
    {
        CUserDataContainer c;
        auto* first = new Block(alive, 1);
        c.SetData("fmt", first);
        c.SetData("fmt", first); // the same object again is kept, not deleted
        EXPECT_EQ(c.GetData("fmt"), first);
        EXPECT_EQ(alive, 1);

        c.SetData("FMT", new Block(alive, 2)); // names are case-sensitive
        EXPECT_EQ(static_cast<Block*>(c.GetData("FMT"))->value, 2);
        EXPECT_EQ(alive, 2);

        c.SetData("fmt", new Block(alive, 3)); // replacing deletes the old block
        EXPECT_EQ(alive, 2);
        // Storing null under an unknown name adds nothing, while under a known name, as further
        // down, it deletes the block.
        c.SetData("absent", nullptr);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(c.GetData("absent"), nullptr);

        CUserDataContainer copy(c); // a copied holder gets its own blocks
        // The container holds fmt and FMT, and the copy clones both: 2 + 2.
        EXPECT_EQ(alive, 4);
        EXPECT_NE(copy.GetData("fmt"), c.GetData("fmt"));
        EXPECT_EQ(static_cast<Block*>(copy.GetData("fmt"))->value, 3);

        c.SetData("FMT", nullptr);
        // Only the original's FMT goes. The copy still has its own, which leaves three.
        EXPECT_EQ(alive, 3);
    }
    EXPECT_EQ(alive, 0) << "destroying the containers deletes every block exactly once";
}
