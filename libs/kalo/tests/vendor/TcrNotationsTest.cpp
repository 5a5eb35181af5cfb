// TC2 annotations XML: categories, selection modes, property values, the byte scanner's rules,
// and the message text built from annotations.
#include "kalo/formats/tcr/TCRNotations.h"
#include "kalo/formats/tcr/TCRMessage.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet::test
{
namespace
{

struct Parsed
{
    CRefcountPtr<tcr::CTCRNotations> notations{new tcr::CTCRNotations()};
    int categories = 0;
    int properties = 0;
};

// Runs both loaders on one in-memory file. The XML is copied first because CMemFile wants a
// writable BYTE pointer. Each loader must leave the file back at position 0, otherwise the
// property pass would start behind the categories and miss data.
Parsed Parse(const std::string& xml)
{
    Parsed p;
    std::string copy = xml;
    CMemFile file(reinterpret_cast<BYTE*>(copy.data()), static_cast<UINT>(copy.size()));
    p.categories = p.notations->LoadCategories(file);
    EXPECT_EQ(file.GetPosition(), 0u);
    p.properties = p.notations->LoadPropertyValues(file);
    EXPECT_EQ(file.GetPosition(), 0u);
    return p;
}

TEST(TcrNotations, CategoryWithManyValues)
{
    // The stray text, the unknown element and the padding blanks are all put there to be ignored:
    // the name and the items are expected trimmed.
    Parsed p = Parse("<?xml version=\"1.0\"?><annotations> text <anncat><name>  Wall  </name>"
                     "<select>MANY</select><it>a</it><unknown>x</unknown><it> b </it></anncat></annotations>");
    EXPECT_EQ(p.categories, 1);
    CString name, value;
    int kind = 0;
    ASSERT_TRUE(p.notations->GetItem(0, &name, &kind));
    EXPECT_STREQ(name, "Wall");
    EXPECT_EQ(kind, 1);
    // Index 1 is "b" and not "x", since the unknown element between the two items takes up no
    // index.
    ASSERT_TRUE(p.notations->GetItemValue(0, 1, &value, &kind));
    EXPECT_STREQ(value, "b");
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(p.notations->GetItemValue(0, 2, &value, &kind));
    EXPECT_FALSE(p.notations->GetItem(1, &name, &kind));
    EXPECT_FALSE(p.notations->IsEmpty());
}

TEST(TcrNotations, SelectionModesAndFailedCategories)
{
    // The four start tags cover "1" (kind 2), an unsupported "2", a tag with an attribute, and a
    // category with no select element. Three categories remain, so "R&amp;D" sits at index 2 and
    // not 3.
    Parsed p = Parse("<annotations><anncat><name>One</name><select>1</select><it>x</it></anncat>"
                     "<anncat><name>Bad</name><select>2</select><it>lost</it></anncat>"
                     "<anncat id=\"7\"><name>Hidden</name></anncat>"
                     "<anncat><name>R&amp;D</name></anncat></annotations>");
    CString name;
    int kind = 0;
    ASSERT_TRUE(p.notations->GetItem(0, &name, &kind));
    EXPECT_EQ(kind, 2);
    // The failed category keeps its name; its later items are lost.
    ASSERT_TRUE(p.notations->GetItem(1, &name, &kind));
    EXPECT_STREQ(name, "Bad");
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(p.notations->GetItemValue(1, 0, nullptr, nullptr));
    // The start tag with an attribute is not one, and the ampersand's reference stays as written.
    ASSERT_EQ(p.notations->GetCategories().size(), 3u);
    ASSERT_TRUE(p.notations->GetItem(2, &name, &kind));
    EXPECT_STREQ(name, "R&amp;D");
}

TEST(TcrNotations, EmptyAndCutData)
{
    // Empty data and a category outside the annotations element both leave the object empty. Data
    // cut off inside a category gives result 0, yet the name read before the cut is kept.
    EXPECT_TRUE(Parse("").notations->IsEmpty());
    EXPECT_TRUE(Parse("<anncat><name>x</name></anncat>").notations->IsEmpty());
    Parsed cut = Parse("<annotations><anncat><name>Part</name><it>v");
    EXPECT_EQ(cut.categories, 0);
    CString name;
    ASSERT_TRUE(cut.notations->GetItem(0, &name, nullptr));
    EXPECT_STREQ(name, "Part");
}

TEST(TcrNotations, PropertyValuesMakeTheCommentText)
{
    const std::string label = tcr::CTCRNotations::kLabelKey, content = tcr::CTCRNotations::kContentKey;
    struct Case
    {
        // The first two cases show that a label is put before the content with ": " and that
        // content alone stands without it. Blank label and content give result 0, and an unclosed
        // value runs to the end of the data.
        std::string xml;
        int result;
        const char* text;
    } cases[] = {
        {"<p><k>" + label + "</k><PropertyValueNode>Room</PropertyValueNode></p><p>" + content +
             "<PropertyValueNode> North wall </PropertyValueNode></p>",
         1, "Room: North wall"},
        {"<p>" + content + "<PropertyValueNode>Only</PropertyValueNode></p>", 1, "Only"},
        {"<p>" + label + "<PropertyValueNode></PropertyValueNode>" + content +
             "<PropertyValueNode>  </PropertyValueNode></p>",
         0, ""},
        {"<p>" + content + "<PropertyValueNode>rest of the data", 1, "rest of the data"},
    };
    for (const Case& c : cases)
    {
        Parsed p = Parse("<annotations></annotations>" + c.xml);
        // An empty annotations element still gives 1, so this result is not a count of the
        // categories found.
        EXPECT_EQ(p.categories, 1);
        EXPECT_EQ(p.properties, c.result) << c.xml;
        EXPECT_STREQ(p.notations->GetText(), c.text);
        EXPECT_EQ(p.notations->IsEmpty() ? 1 : 0, c.result ? 0 : 1);
    }
}

TEST(TcrNotations, ScannerTakesTheFirstTagOfTheListThatCompletes)
{
    // The "<x>" at bytes 3 to 5 also ends with "x>", so both tags complete at byte 5 and the
    // position moves to 6. The comparison is between pointers: the scanner must hand back the very
    // pointer from the list.
    std::string data = "abc<x><xy>";
    CMemFile file(reinterpret_cast<BYTE*>(data.data()), static_cast<UINT>(data.size()));
    const char* tagX = "<x>";
    const char* tagY = "x>";
    CString text;
    // Both complete on the same byte: the earlier in the list wins.
    EXPECT_EQ(tcr::ScanToTag(file, {tagX, tagY}, &text), tagX);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(file.GetPosition(), 6u);
    // A failed scan returns null but still delivers everything it passed over, here the four bytes
    // left after position 6.
    EXPECT_EQ(tcr::ScanToTag(file, {"<z>"}, &text), nullptr);
    EXPECT_STREQ(text, "<xy>");
}

TEST(TcrNotations, MessageText)
{
    // Text that has been set wins over the item "a". Without such text the items of all categories
    // are joined with "; ", and the category without items adds no empty part.
    Parsed withText = Parse("<annotations><anncat><name>n</name><it>a</it></anncat></annotations>");
    withText.notations->SetText("Wall damp");
    EXPECT_STREQ(tcr::BuildNotationsMessage(*withText.notations), "Wall damp");

    Parsed values = Parse("<annotations><anncat><it>a</it><it>b</it></anncat><anncat><name>e</name></anncat>"
                          "<anncat><it>c</it></anncat></annotations>");
    EXPECT_STREQ(tcr::BuildNotationsMessage(*values.notations), "a; b; c");
    EXPECT_STREQ(tcr::BuildNotationsMessage(*Parse("").notations), "");
}

} // namespace
} // namespace quarnet::test
