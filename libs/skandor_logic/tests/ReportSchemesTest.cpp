// Schemes, values and cliparts cross process boundaries as text: what goes out must come back
// the same, and forged texts must be refused without harm to what the receiver held.
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
// Builds the scheme the tests start from: group Spot holds field SPT_VAL and a subgroup with field
// SPT_EMIS. The rows for image and analysis info take the same trait objects as the tree, so a
// change made through one pointer shows in both places. Each call makes new objects, so two
// schemes from here share nothing.
CRefcountPtr<CReportFieldScheme> SmallScheme()
{
    CRefcountPtr<CReportFieldGroup> params = new CReportFieldGroup("Temperature params", "");
    CRefcountPtr<CReportFieldTraits> emis = new CReportFieldTraits("SPT_EMIS", e_ReportFieldIndexSpot, "*", "emis",
                                                                   "Spot", "Emissivity", "The fraction", "1.0", 1.0);
    params->AppendField(emis);
    CRefcountPtr<CReportFieldGroup> spot = new CReportFieldGroup("Spot", "");
    spot->AppendSubgroup(params);
    // The description carries braces, backslashes, quotes and a line break, characters the text
    // form could take for its own marks. The empty value tag and the width 2.5 check that an empty
    // string and a fraction survive as well.
    CRefcountPtr<CReportFieldTraits> value = new CReportFieldTraits(
        "SPT_VAL", e_ReportFieldIndexSpot, "*", "", "Spot", "Value", "Braces {} and \\ \"quotes\"\n", "100.0", 2.5);
    spot->AppendField(value);
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    scheme->AppendGroup(spot);
    scheme->AppendImageInfoField(emis);
    scheme->AppendAnalysisInfoField(value);
    return scheme;
}
} // namespace

// Writes a scheme, reads it into an empty one and compares field by field. The ASSERT lines guard
// the indexing after them: with no group read, GetGroups()[0] would be out of range.
TEST(ReportFieldScheme, TextFormKeepsEveryTraitGroupAndRow)
{
    CRefcountPtr<CReportFieldScheme> scheme = SmallScheme();
    CReportFieldScheme back;
    ASSERT_TRUE(back.FromText(scheme->ToText())) << scheme->ToText().GetString();
    ASSERT_EQ(1u, back.GetGroups().size());
    const CReportFieldGroup& spot = *back.GetGroups()[0];
    EXPECT_EQ("Spot", spot.GetCaption());
    ASSERT_EQ(1u, spot.GetSubgroups().size());
    ASSERT_EQ(1u, spot.GetFields().size());
    const CReportFieldTraits& value = *spot.GetFields()[0];
    EXPECT_EQ("SPT_VAL", value.GetId());
    EXPECT_EQ(e_ReportFieldIndexSpot, value.GetIndexType());
    EXPECT_EQ("*", value.GetObjectTag());
    EXPECT_EQ("", value.GetValueTag());
    // The long caption is put together from the group caption "Spot" and the field caption "Value"
    // with a space between, so it proves that both parts came back.
    EXPECT_EQ("Spot Value", value.GetLongCaption());
    EXPECT_EQ("Braces {} and \\ \"quotes\"\n", value.GetDescription());
    EXPECT_EQ("100.0", value.GetSampleValue());
    EXPECT_DOUBLE_EQ(2.5, value.GetPreferredWidth());
    ASSERT_NE(nullptr, back.FindField("SPT_EMIS"));
    EXPECT_EQ("emis", back.FindField("SPT_EMIS")->GetValueTag());
    // The info rows are given trait objects but are read as a list of field ids, so the comparison
    // is with the id and not with the object.
    EXPECT_EQ(std::vector<CString>{"SPT_EMIS"}, back.GetImageInfoFields());
    EXPECT_EQ(std::vector<CString>{"SPT_VAL"}, back.GetAnalysisInfoFields());
}

// The dialogs open on a field by its id or on the first field the tree shows; a field that needs no
// image keeps that through the text form, and the others read as needing one.
TEST(ReportFieldScheme, FieldsAreFoundByIdFirstInTreeOrderAndKeepTheirImageNeed)
{
    CRefcountPtr<CReportFieldScheme> scheme = SmallScheme();
    CRefcountPtr<CReportFieldTraits> found;
    EXPECT_FALSE(scheme->FindFieldById("NONE", found));
    // A failed search must leave the output pointer empty. The cast picks the raw pointer for the
    // comparison.
    EXPECT_EQ(nullptr, static_cast<CReportFieldTraits*>(found));
    ASSERT_TRUE(scheme->FindFieldById("SPT_EMIS", found));
    EXPECT_EQ(CString("SPT_EMIS"), found->GetId());
    ASSERT_NE(nullptr, scheme->GetFirstField());
    EXPECT_EQ(CString("SPT_VAL"), scheme->GetFirstField()->GetId()) << "a group's fields before its subgroups'";
    CReportFieldScheme onlySubgroups;
    CRefcountPtr<CReportFieldGroup> outer = new CReportFieldGroup("Outer", "");
    // A group without fields stands before the filled one on both levels, so the search for the
    // first field has to step over empty groups instead of stopping at the first it meets.
    outer->AppendSubgroup(new CReportFieldGroup("Empty", ""));
    // The subgroup is the very object the first scheme holds; reference counting lets both trees
    // keep it.
    outer->AppendSubgroup(scheme->GetGroups()[0]->GetSubgroups()[0]);
    onlySubgroups.AppendGroup(new CReportFieldGroup("Nothing", ""));
    onlySubgroups.AppendGroup(outer);
    ASSERT_NE(nullptr, onlySubgroups.GetFirstField());
    EXPECT_EQ(CString("SPT_EMIS"), onlySubgroups.GetFirstField()->GetId());
    EXPECT_EQ(nullptr, CReportFieldScheme().GetFirstField());

    EXPECT_TRUE(found->NeedsIrIndex()) << "the default";
    // The pointer found is the scheme's own field, not a copy, which is why setting it here
    // changes what scheme->ToText() writes below.
    found->SetNeedsIrIndex(false);
    CReportFieldScheme back;
    ASSERT_TRUE(back.FromText(scheme->ToText()));
    EXPECT_FALSE(back.FindField("SPT_EMIS")->NeedsIrIndex());
    EXPECT_TRUE(back.FindField("SPT_VAL")->NeedsIrIndex());
}

TEST(ReportFieldScheme, ForgedTextsAreRefusedAndLeaveTheSchemeAsItWas)
{
    // The text opens the scheme and 200 groups inside it and closes none of them.
    CString deep = "field_scheme {";
    for (int i = 0; i < 200; ++i)
        deep += " group {";
    const char* const forged[] = {
        "",
        "field_scheme int {3}",
        "something_else { }",
        "field_scheme { group { field { id string {} } } }",                     // no id
        "field_scheme { group { field { id string {X} index_type int {7} } } }", // unknown index type
        "field_scheme { group { field { id string {X} width double {nan} } } }", // no usable width
        "field_scheme { group { caption int {1} } }",                            // wrong kind
        "field_scheme { image_info { id string {unterminated ",
    };
    for (const char* text : forged)
    {
        // A new scheme for each text keeps the cases apart: a text wrongly accepted would
        // otherwise change the starting state of the next.
        CRefcountPtr<CReportFieldScheme> scheme = SmallScheme();
        // Comparing the whole text form shows a partial change too, such as a group appended
        // before the reader met the fault.
        const CString before = scheme->ToText();
        EXPECT_FALSE(scheme->FromText(text)) << text;
        EXPECT_EQ(before, scheme->ToText()) << text;
    }
    CRefcountPtr<CReportFieldScheme> scheme = SmallScheme();
    EXPECT_FALSE(scheme->FromText(deep)) << "groups nested without end";
    EXPECT_EQ(1u, scheme->GetGroups().size());
}

// Both schemes come from the same helper and so carry equal ids. The groups are put side by side,
// 1 + 1 = 2, while the id SPT_EMIS, present in both image rows, is kept once. A null scheme counts
// as an empty one on either side.
TEST(ReportFieldScheme, UnionHoldsBothGroupsAndRowsOnce)
{
    CRefcountPtr<CReportFieldScheme> a = SmallScheme();
    CRefcountPtr<CReportFieldScheme> b = SmallScheme();
    CRefcountPtr<CReportFieldScheme> both = UnionSchemes(a, b);
    EXPECT_EQ(2u, both->GetGroups().size());
    EXPECT_EQ(1u, both->GetImageInfoFields().size());
    EXPECT_EQ(1u, UnionSchemes(nullptr, b)->GetGroups().size());
    EXPECT_TRUE(UnionSchemes(nullptr, nullptr)->IsEmpty());
}

TEST(ReportFieldValues, ValuesAndNotationRowsReadBackFromText)
{
    CReportFieldValueCollection values;
    values.AddFieldValue(0, "SPT_VAL", 1, "Spot 1", "21.5 °C");
    values.AddFieldValue(2, "IMG_MESSAGE", 0, CReportFieldValue("Message", "a {b}\tc\\"));
    CReportFieldValueCollection more;
    more.AddFieldValues(values);
    // Adding a collection to itself doubles it, 2 + 2 = 4, so equal entries are kept. The source
    // grows while it is being read, which the method has to cope with.
    more.AddFieldValues(more);
    ASSERT_EQ(4u, more.GetValues().size());

    CReportFieldValueCollection back;
    ASSERT_TRUE(back.FromText(values.ToText()));
    EXPECT_EQ(values.GetValues(), back.GetValues());
    ASSERT_NE(nullptr, back.Find(2, "IMG_MESSAGE", 0));
    EXPECT_EQ("a {b}\tc\\", back.Find(2, "IMG_MESSAGE", 0)->GetValue().GetValue());
    // A value is found by image, field id and index together: SPT_VAL was stored for image 0 with
    // index 1, so index 0 finds nothing.
    EXPECT_EQ(nullptr, back.Find(0, "SPT_VAL", 0));

    CNotationsTableData table;
    table.Add(1, "Building", "Hall 3");
    table.Add(1, "Floor", "");
    // Image 0 is added after image 1, so the rows must be found by their image number and not by
    // the order of adding.
    table.Add(0, "Building", "Hall 1");
    CNotationsTableData tableBack;
    ASSERT_TRUE(tableBack.FromText(table.ToText()));
    ASSERT_EQ(2u, tableBack.GetImageData(1).rows.size());
    EXPECT_EQ("Floor", tableBack.GetImageData(1).rows[1].first);
    EXPECT_EQ("Hall 1", tableBack.GetImageData(0).rows[0].second);
    // Asking for an image that has no rows gives an empty table and is no error.
    EXPECT_TRUE(tableBack.GetImageData(5).rows.empty());

    // Entries that name no image or no field are refused; the collection keeps what it held.
    for (const char* forged :
         {"field_values { value { field string {X} } }", "field_values { value { image int {0} } }",
          "field_values { value { image int {", "notations_table { row { image int {-1} } }"})
    {
        EXPECT_FALSE(back.FromText(forged) && tableBack.FromText(forged)) << forged;
    }
    EXPECT_EQ(2u, back.GetValues().size());
    EXPECT_EQ(2u, tableBack.GetImageData(1).rows.size());
}

TEST(ReportClipartScheme, TextFormAndLookUpById)
{
    CReportClipartScheme scheme;
    scheme.Append(new CReportClipartTraits("Infrared", "Infrared Image", "Infrared image and temperature scale.",
                                           0x00CCFF, 0x0066CC, SIZE{408, 240}, 0, 31));
    // The second clipart has options 4 and allowed options 15, two different numbers, so a reader
    // that swapped them would be noticed. Its description is empty to cover that case.
    scheme.Append(new CReportClipartTraits("Visual", "Visual Image", "", 0xFFCC99, 0xFF0000, SIZE{320, 240}, 4, 15));
    CReportClipartScheme back;
    ASSERT_TRUE(back.FromText(scheme.ToText()));
    ASSERT_EQ(2u, back.GetCliparts().size());
    CReportClipartTraits* infrared = back.FindClipartById("Infrared");
    ASSERT_NE(nullptr, infrared);
    EXPECT_EQ(0x00CCFFu, infrared->GetFirstColor());
    EXPECT_EQ(408, infrared->GetDefaultSize().cx);
    EXPECT_EQ(240, infrared->GetDefaultSize().cy);
    EXPECT_EQ(31u, infrared->GetAllowedOptions());
    EXPECT_EQ(4u, back.FindClipartById("Visual")->GetOptions());
    // The look-up tells upper from lower case: "infrared" is not "Infrared".
    EXPECT_EQ(nullptr, back.FindClipartById("infrared"));

    // A negative width and a missing id both refuse the whole text, and the two cliparts read
    // before stay in place.
    EXPECT_FALSE(back.FromText("clipart_scheme { clipart { id string {A} width int {-5} } }"));
    EXPECT_FALSE(back.FromText("clipart_scheme { clipart { caption string {A} } }"));
    EXPECT_EQ(2u, back.GetCliparts().size());

    CRefcountPtr<CReportPolicyScheme> policy = CReportPolicyScheme::Create();
    CRefcountPtr<CReportPolicyScheme> other = CReportPolicyScheme::Create();
    EXPECT_TRUE(other->FromText(policy->ToText()));
    // The policy's own text is accepted, but the same kind of text is refused when frame_editing
    // comes as a string.
    EXPECT_FALSE(other->FromText("policy_scheme { frame_editing string {x} }"));
}
} // namespace quarnet
