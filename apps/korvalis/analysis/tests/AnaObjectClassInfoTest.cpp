/*
 * Checks the tables that link object type ids to keys, base types, prefixes and captions, the text
 * form of object ids, and the registry of class descriptions. The first two groups are plain
 * lookups. The registry is shared state that refers to the caller's own objects, so its test
 * removes what it registered before those objects go out of scope.
 */
#include "korvalis/analysis/AnaObjectClassInfo.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// The smallest description the registry can hold: a key and an id to be found by. Create returns
// null, as the registry test never makes an object.
class FakeInfo : public AnaObjectClassInfo
{
public:
    FakeInfo(const char* key, int type) : m_key(key), m_type(type) {}
    CString GetName() const override { return m_key; }
    int GetType() const override { return m_type; }
    AnaObjectFamilyFilter GetFamilyFilter() const override { return nullptr; }
    AnaObject* Create(AnaObjectOwner*, int) const override { return nullptr; }

private:
    CString m_key;
    int m_type;
};
} // namespace

TEST(AnaObjectTypes, KeysAndIds)
{
    struct Case
    {
        int id;
        const char* key;
        int base;
        const char* prefix;
    };
    // An id without an entry, such as 7, 21 or 99, has the key "None", an empty prefix and itself
    // as base. Id 0 is a real entry whose key is "none" in lower case. Subtypes share a base and
    // its prefix: 6 belongs to 3, 14 to 12.
    const Case cases[] = {{0, "none", 0, "I"},
                          {1, "point", 1, ""},
                          {2, "profile_cross", 3, "L"},
                          {6, "profile_vertical", 3, "L"},
                          {7, "None", 7, ""},
                          {8, "histogram_rect", 8, "A"},
                          {11, "histogram_polygon", 8, "A"},
                          {14, "ruler_vertical", 12, "R"},
                          {16, "measure_angle", 15, "M"},
                          {20, "draw_text", 17, "D"},
                          {21, "None", 21, ""},
                          {22, "label", 22, ""},
                          {23, "reference", 23, ""},
                          {99, "None", 99, ""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetObjectTypeKey(c.id), c.key) << c.id;
        EXPECT_EQ(GetAnaObjectBaseType(c.id), c.base) << c.id;
        EXPECT_EQ(GetObjectTypePrefix(c.id), c.prefix) << c.id;
        // "None" stands for several ids, so it cannot be turned back into one. The comparison
        // respects case, so "none" is still checked.
        if (CString(c.key) != "None")
        {
            EXPECT_EQ(GetObjectTypeFromKey(c.key), c.id) << c.key;
        }
    }
    EXPECT_EQ(GetObjectTypeFromKey("Point"), 0); // keys match exactly
    EXPECT_EQ(GetObjectTypeCaption(0), "Image");
    EXPECT_EQ(GetObjectTypeCaption(23), "Reference Temperature");
    EXPECT_EQ(GetObjectTypeCaption(21), "");
    EXPECT_EQ(GetKindPluralCaption(1), "Spots");
    EXPECT_EQ(GetKindPluralCaption(3), "");
}

TEST(AnaObjectTypes, IdText)
{
    EXPECT_EQ(AnaObjectIdToString({8, 2}), "histogram_rect.2");
    // Bad parts fall back to 0 separately: "label.abc" keeps its type and "bogus.4" its index.
    // Without a dot the whole text is refused, so even the known key "point" gives type 0.
    const AnaObjectId label = AnaObjectIdFromString("label.abc");
    EXPECT_EQ(label.type, 22);
    EXPECT_EQ(label.index, 0);
    const AnaObjectId unknown = AnaObjectIdFromString("bogus.4");
    EXPECT_EQ(unknown.type, 0);
    EXPECT_EQ(unknown.index, 4);
    const AnaObjectId none = AnaObjectIdFromString("point");
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.index, 0);
}

TEST(AnaObjectClassRegistry, ReplacesByKeyAndIdAndFindsSafely)
{
    FakeInfo first("test_shape", 90), second("test_shape", 90), other("other_shape", 91);
    RegisterAnaObjectClass(&first);
    RegisterAnaObjectClass(&other);
    EXPECT_EQ(FindAnaObjectClass("test_shape"), &first);
    // The same key and id again replace the earlier entry in both lookups.
    RegisterAnaObjectClass(&second);
    EXPECT_EQ(FindAnaObjectClass("test_shape"), &second);
    EXPECT_EQ(FindAnaObjectClassById(90), &second);
    EXPECT_EQ(FindAnaObjectClass("Test_shape"), nullptr);
    // Unregistering the replaced entry leaves its successor.
    UnregisterAnaObjectClass(&first);
    EXPECT_EQ(FindAnaObjectClassById(90), &second);
    UnregisterAnaObjectClass(&second);
    UnregisterAnaObjectClass(&other);
    EXPECT_EQ(FindAnaObjectClassById(90), nullptr);
    // FindSafe never needs a null check here: for an unknown id it gives an empty description with
    // type 0.
    const AnaObjectClassInfo* safe = AnaObjectClassInfo::FindSafe(90);
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->GetType(), 0);
    EXPECT_EQ(safe->GetName(), "");
    EXPECT_EQ(safe->Create(nullptr, 0), nullptr);
}
