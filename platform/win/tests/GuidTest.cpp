/*
 * Checks GUIDs as text and as fresh random values. Formatting gives upper case with braces, while
 * parsing takes either case and works with or without the braces. Text that is refused must leave
 * the caller's GUID untouched.
 */
#include "win/Guid.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
DEFINE_GUID(kSample, 0x6B29FC40, 0xCA47, 0x1067, 0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA);

TEST(GuidTest, TextFormRoundTrips)
{
    EXPECT_EQ(quarnet::win::GuidToString(kSample), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    GUID g{};
    ASSERT_TRUE(quarnet::win::GuidFromString("{6b29fc40-ca47-1067-b31d-00dd010662da}", g));
    EXPECT_EQ(g, kSample);
    GUID h{};
    ASSERT_TRUE(quarnet::win::GuidFromString("6B29FC40-CA47-1067-B31D-00DD010662DA", h));
    EXPECT_TRUE(IsEqualGUID(h, kSample));
}

TEST(GuidTest, RefusesMalformedText)
{
    // The last row has the right total length and only valid characters, so it is caught by the
    // dash positions alone.
    const char* bad[] = {
        "",
        "{6B29FC40-CA47-1067-B31D-00DD010662DA",   // no closing brace
        "{6B29FC40-CA47-1067-B31D-00DD010662DX}",  // not a hex digit
        "{6B29FC40+CA47-1067-B31D-00DD010662DA}",  // wrong separator
        "{6B29FC40-CA47-1067-B31D-00DD010662DA}x", // trailing text
        "{6B29FC4-CA47-1067-B31D-00DD010662DAA}",  // groups shifted
    };
    for (const char* text : bad)
    {
        // Filled beforehand, so a parser that stores groups before it has seen the whole text is
        // found out.
        GUID g = kSample;
        EXPECT_FALSE(quarnet::win::GuidFromString(text, g)) << text;
        EXPECT_EQ(g, kSample) << "left unchanged: " << text;
    }
    GUID g{};
    EXPECT_FALSE(quarnet::win::GuidFromString(nullptr, g));
}

TEST(GuidTest, NewGuidsAreRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the standard variant.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(quarnet::win::GuidToString(g).str());
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}
} // namespace
