// Report field names and the lookups of field values: a name parsed and rebuilt is the same text,
// names are found inside longer texts, and values are found, filtered and merged by image.
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldValues.h"

#include <gtest/gtest.h>

namespace quarnet
{
TEST(ReportFieldNameBuilder, CanonicalNamesParseAndRebuildToTheSameText)
{
    struct Case
    {
        const char* name;
        int image;
        const char* key;
        e_ReportFieldIndexType type;
        int value;
    };
    // The part after the key picks the index type by its letter, s for spot, o for object and x
    // for extreme spot, followed by the value: "[3:HOT:x10]" is image 3, key HOT, extreme spot 10.
    // Without that part the index is of type image with value 0.
    const Case cases[] = {
        {"[0:IMG_DATE]", 0, "IMG_DATE", e_ReportFieldIndexImage, 0},
        {"[1:SPT_VAL:s2]", 1, "SPT_VAL", e_ReportFieldIndexSpot, 2},
        {"[-1:Formula 1]", -1, "Formula 1", e_ReportFieldIndexImage, 0},
        {"[12:AREA_MAX:o0]", 12, "AREA_MAX", e_ReportFieldIndexObject, 0},
        {"[3:HOT:x10]", 3, "HOT", e_ReportFieldIndexExtremeSpot, 10},
    };
    for (const Case& c : cases)
    {
        int image = 99;
        CString key;
        CReportFieldIndex index;
        ASSERT_TRUE(CReportFieldNameBuilder::ParseFieldName(c.name, image, key, index)) << c.name;
        EXPECT_EQ(c.image, image) << c.name;
        EXPECT_EQ(CString(c.key), key) << c.name;
        EXPECT_EQ(c.type, index.GetType()) << c.name;
        EXPECT_EQ(c.value, index.GetValue()) << c.name;
        EXPECT_EQ(CString(c.name), CReportFieldNameBuilder::CreateFieldName(image, key, index)) << c.name;
        EXPECT_TRUE(CReportFieldNameBuilder::IsLookLikeFieldName(c.name)) << c.name;
    }
}

TEST(ReportFieldNameBuilder, NonCanonicalOrMalformedNamesAreRefusedAndLeaveTheOutsAlone)
{
    // Numbers have to be in the one form CreateFieldName writes, without leading zeros, a plus
    // sign or "-0", and -1 is the lowest image. The key must not be empty or hold a quote, nothing
    // may stand outside the brackets, and 99999999999 is refused because it exceeds a 32-bit int.
    for (const char* bad : {"",
                            "[]",
                            "[0:]",
                            "[:KEY]",
                            "[00:KEY]",
                            "[+1:KEY]",
                            "[-0:KEY]",
                            "[-2:KEY]",
                            "[0:KEY:]",
                            "[0:KEY:s]",
                            "[0:KEY:s01]",
                            "[0:KEY:s-1]",
                            "[0:KEY:q1]",
                            "[0:KEY:s1:s2]",
                            "[0:K\"Y]",
                            "0:KEY",
                            "[0:KEY] ",
                            " [0:KEY]",
                            "[99999999999:KEY]",
                            "[0:KEY:s99999999999]"})
    {
        // The outs are filled beforehand because a name such as "[0:KEY:q1]" goes wrong after a
        // valid image and key; those must not be stored until the whole name is accepted.
        int image = 7;
        CString key = "kept";
        CReportFieldIndex index(e_ReportFieldIndexSpot, 5);
        EXPECT_FALSE(CReportFieldNameBuilder::ParseFieldName(bad, image, key, index)) << bad;
        EXPECT_EQ(7, image);
        EXPECT_EQ(CString("kept"), key);
        EXPECT_EQ(CReportFieldIndex(e_ReportFieldIndexSpot, 5), index);
        EXPECT_FALSE(CReportFieldNameBuilder::IsLookLikeFieldName(bad)) << bad;
    }
    // Names that could not be read back are never made.
    EXPECT_EQ(CString(), CReportFieldNameBuilder::CreateFieldName(0, "", CReportFieldIndex()));
    // A "]" in the key would close the name early, -2 is below the lowest image, and an index of
    // -1 would give "s-1", which the parser refuses.
    EXPECT_EQ(CString(), CReportFieldNameBuilder::CreateFieldName(0, "A]B", CReportFieldIndex()));
    EXPECT_EQ(CString(), CReportFieldNameBuilder::CreateFieldName(-2, "A", CReportFieldIndex()));
    EXPECT_EQ(CString(),
              CReportFieldNameBuilder::CreateFieldName(0, "A", CReportFieldIndex(e_ReportFieldIndexSpot, -1)));
}

TEST(ReportFieldNameBuilder, FindsTheFirstNameInsideALongerText)
{
    CString name = "none";
    EXPECT_TRUE(CReportFieldNameBuilder::FindFieldName("QUOTE \"[1:SPT_VAL:s2]\"", name));
    EXPECT_EQ(CString("[1:SPT_VAL:s2]"), name);
    // Brackets that hold no name are passed over.
    EXPECT_TRUE(CReportFieldNameBuilder::FindFieldName("a [b] [[0:X] [1:Y]", name));
    // "[b]" has no colon, and the first bracket of "[[0:X]" does not open a name, so the search
    // goes on from the next bracket and finds "[0:X]", which wins over the later "[1:Y]".
    EXPECT_EQ(CString("[0:X]"), name);
    name = "none";
    EXPECT_FALSE(CReportFieldNameBuilder::FindFieldName("QUOTE \"plain text\" [unclosed", name));
    EXPECT_FALSE(CReportFieldNameBuilder::FindFieldName("", name));
    EXPECT_EQ(CString("none"), name);
}

TEST(ReportFieldValueLookups, FrameWideEntriesAnswerEveryImageAndImageMinusOneAcceptsAll)
{
    CReportFieldValueCollection values;
    values.AddFieldValue(0, "SPT_VAL", 1, "Spot 1", "20.0");
    values.AddFieldValue(1, "SPT_VAL", 1, "Spot 1", "30.0");
    values.AddFieldValue(-1, "F1", 0, "F1", "50.0");

    CReportFieldValue found;
    ASSERT_TRUE(values.FindFieldValue(1, "SPT_VAL", 1, found));
    EXPECT_EQ(CString("30.0"), found.GetValue());
    // Image -1 in a request takes an entry of whatever image, and the one added first wins, hence
    // 20.0 from image 0.
    ASSERT_TRUE(values.FindFieldValue(-1, "SPT_VAL", 1, found));
    EXPECT_EQ(CString("20.0"), found.GetValue());
    // Image 3 has no entries of its own; the one stored under -1 answers for it.
    ASSERT_TRUE(values.FindFieldValue(3, "F1", 0, found));
    EXPECT_EQ(CString("50.0"), found.GetValue());
    found = CReportFieldValue("kept", "kept");
    EXPECT_FALSE(values.FindFieldValue(0, "SPT_VAL", 2, found));
    EXPECT_FALSE(values.FindFieldValue(2, "SPT_VAL", 1, found));
    EXPECT_EQ(CString("kept"), found.GetValue());

    // The list starts with three stale entries to show that it is replaced and not added to: 2
    // entries remain, not 5. Unlike FindFieldValue, a search without a match changes its out,
    // leaving the list empty.
    std::vector<CReportFieldIndexedValue> list(3, CReportFieldIndexedValue(0, "old", 0, CReportFieldValue()));
    EXPECT_TRUE(values.FindFieldValues(-1, "SPT_VAL", list));
    EXPECT_EQ(2u, list.size());
    EXPECT_FALSE(values.FindFieldValues(0, "NONE", list));
    EXPECT_TRUE(list.empty());
}

TEST(ReportFieldValueLookups, FilterKeepsOneImageAndMergeRenumbersWithoutDoublingFrameWideEntries)
{
    CReportFieldValueCollection values;
    values.AddFieldValue(0, "A", 0, "A", "a0");
    values.AddFieldValue(1, "A", 0, "A", "a1");
    values.AddFieldValue(-1, "F", 0, "F", "f");

    // The first argument selects the image and the second gives the new number, where -1 keeps the
    // old one. The frame-wide entry is not taken along when one image is selected.
    CRefcountPtr<CReportFieldValueCollection> one = values.Filter(1, -1);
    ASSERT_EQ(1u, one->GetValues().size());
    EXPECT_EQ(1, one->GetValues()[0].GetImageNumber());
    EXPECT_EQ(CString("a1"), one->GetValues()[0].GetValue().GetValue());
    CRefcountPtr<CReportFieldValueCollection> moved = values.Filter(1, 0);
    ASSERT_EQ(1u, moved->GetValues().size());
    EXPECT_EQ(0, moved->GetValues()[0].GetImageNumber());
    EXPECT_EQ(3u, values.Filter(-1, -1)->GetValues().size());

    CReportFieldValueCollection merged;
    // One renumbered entry, 3 from the first full merge and 2 from the second, where the
    // frame-wide F is already present, make 6.
    merged.Merge(moved, 2);
    merged.Merge(&values, -1);
    merged.Merge(&values, -1);
    // Image entries come twice, the frame-wide one once.
    ASSERT_EQ(6u, merged.GetValues().size());
    EXPECT_EQ(2, merged.GetValues()[0].GetImageNumber());
    int frameWide = 0;
    for (const CReportFieldIndexedValue& v : merged.GetValues())
        frameWide += v.GetImageNumber() == -1 ? 1 : 0;
    EXPECT_EQ(1, frameWide);
    merged.Merge(nullptr, 0);
    // Merging a collection into itself must not walk over the entries it is adding. Of the 6
    // entries, 5 belong to an image and are added again, while the frame-wide one stays single,
    // which makes 11.
    merged.Merge(&merged, 5);
    EXPECT_EQ(11u, merged.GetValues().size());
}

TEST(ReportFieldValueLookups, StylesAndFrameWideEntriesSurviveTheTextForm)
{
    CReportFieldValueCollection values;
    CReportFieldValue styled("F", "12.5");
    styled.SetHasStyle(true);
    styled.SetColor(0x0000FF);
    styled.SetBold(false);
    values.AddFieldValue(-1, "F", 0, styled);
    values.AddFieldValue(0, "A", 1, "A", "plain");
    CReportFieldValueCollection back;
    ASSERT_TRUE(back.FromText(values.ToText())) << values.ToText().GetString();
    EXPECT_EQ(values.GetValues(), back.GetValues());
}

TEST(NotationsTableDataFilter, KeepsOrMovesTheRowsOfOneImage)
{
    CNotationsTableData data;
    data.Add(0, "Place", "Hall");
    data.Add(1, "Place", "Roof");
    CRefcountPtr<CNotationsTableData> one = data.Filter(1, -1);
    ASSERT_EQ(1u, one->GetAll().size());
    EXPECT_EQ(CString("Roof"), one->GetImageData(1).rows.at(0).second);
    CRefcountPtr<CNotationsTableData> moved = data.Filter(1, 0);
    EXPECT_EQ(CString("Roof"), moved->GetImageData(0).rows.at(0).second);
    // With -1 selected and 0 as the new number, the rows of both images end up together under
    // image 0.
    CRefcountPtr<CNotationsTableData> all = data.Filter(-1, 0);
    EXPECT_EQ(2u, all->GetImageData(0).rows.size());
    EXPECT_TRUE(data.Filter(5, -1)->GetAll().empty());
}

TEST(NotationsTableData, CommentsAndSeveralValuesTravelAsText)
{
    CNotationsTableData data;
    // Two values make one row and are joined by a line break, as the check of "a\nb" below shows.
    data.Add(2, "Object", std::vector<CString>{"a", "b"});
    data.SetComments(2, "Notes", {"one", "two"});
    // An image with a comments caption but no comments counts as present, and this must survive
    // the text form.
    data.SetComments(5, "Remarks", {});
    CNotationsTableData back;
    ASSERT_TRUE(back.FromText(data.ToText()));
    ASSERT_TRUE(back.HasImageData(2));
    const NotationsTableOneImageData image = back.GetImageData(2);
    ASSERT_EQ(1u, image.rows.size());
    EXPECT_EQ(CString("a\nb"), image.rows[0].second);
    EXPECT_EQ(CString("Notes"), image.commentsCaption);
    EXPECT_EQ((std::vector<CString>{"one", "two"}), image.comments);
    EXPECT_TRUE(back.HasImageData(5));
    EXPECT_FALSE(back.HasImageData(3));

    CRefcountPtr<CNotationsTableData> moved = data.Filter(2, 0);
    EXPECT_EQ((std::vector<CString>{"one", "two"}), moved->GetImageData(0).comments);
}
} // namespace quarnet
