// The global field scheme: its groups, fields and table rows as templates and the value fill rely
// on, built once; and the notations field schemes of images.
#include "korvalis/reports/ReportFieldSchemes.h"

#include "basalt/OleDate.h"
#include "ovlogic/LegacyNotations.h"
#include "win/CodePage.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace quarnet
{
namespace
{
// Lists the group's own fields in their stored order and leaves subgroups out, so the temperature
// fields under Image have to be asked of the subgroup itself.
std::vector<CString> FieldIds(const CReportFieldGroup& group)
{
    std::vector<CString> ids;
    for (const auto& field : group.GetFields())
        ids.push_back(field->GetId());
    return ids;
}

// Walks depth first, a group's subgroups before its own fields, and appends without clearing, so
// one vector can gather the ids of several top-level groups in turn.
void CollectIds(const CReportFieldGroup& group, std::vector<CString>& ids)
{
    for (const auto& sub : group.GetSubgroups())
        CollectIds(*sub, ids);
    for (const auto& field : group.GetFields())
        ids.push_back(field->GetId());
}
} // namespace

TEST(ReportFieldSchemes, TheGlobalSchemeHasItsEightGroupsFieldsAndRows)
{
    const ReportFieldSets& sets = GetReportFieldSets();
    const CReportFieldScheme& scheme = *sets.scheme;
    std::vector<CString> captions;
    for (const auto& group : scheme.GetGroups())
        captions.push_back(group->GetCaption());
    // The order counts as well as the names, since the checks below reach the groups by position:
    // 0 is Image, 1 Camera, 2 Comments, 5 Line and 7 Delta.
    EXPECT_EQ((std::vector<CString>{"Image", "Camera", "Comments", "Spot", "Hot/Cold Spot", "Line", "Area", "Delta"}),
              captions);

    const CReportFieldGroup& image = *scheme.GetGroups()[0];
    // An assertion, not an expectation, because the next lines take the subgroup at index 0 and
    // must not run on an empty list.
    ASSERT_EQ(1u, image.GetSubgroups().size());
    EXPECT_EQ("Temperature params", image.GetSubgroups()[0]->GetCaption());
    EXPECT_EQ((std::vector<CString>{"IMG_EMIS", "IMG_AMB", "IMG_CMODE", "IMG_TRANS", "IMG_DIST", "IMG_HUM", "IMG_ATM"}),
              FieldIds(*image.GetSubgroups()[0]));
    EXPECT_EQ((std::vector<CString>{"IMG_FILENAME", "IMG_SIZE", "IMG_DATE", "IMG_TIME", "IMG_SENS", "IMG_MESSAGE",
                                    "IMG_DEW", "IMG_MAX", "IMG_MIN", "IMG_TSMAX", "IMG_TSMIN"}),
              FieldIds(image));
    EXPECT_EQ((std::vector<CString>{"CAMERA", "U"}), FieldIds(*scheme.GetGroups()[1]));
    EXPECT_EQ((std::vector<CString>{"COMMENTS"}), FieldIds(*scheme.GetGroups()[2]));
    EXPECT_EQ((std::vector<CString>{"LN_MAX", "LN_AVR", "LN_MIN"}), FieldIds(*scheme.GetGroups()[5]));
    EXPECT_EQ((std::vector<CString>{"CNX_DIF"}), FieldIds(*scheme.GetGroups()[7]));

    // Every parameter copy has humidity and atmosphere, none an external-optics field.
    std::vector<CString> all;
    for (const auto& group : scheme.GetGroups())
        CollectIds(*group, all);
    // A set drops repeats, so the two sizes agree only when no id occurs twice in the whole
    // scheme; a lookup by id then has one possible answer.
    EXPECT_EQ(all.size(), std::set<CString>(all.begin(), all.end()).size()) << "ids are unique";
    for (const char* prefix : {"IMG_", "SPT_", "ESPT_", "LN_", "AR_"})
        for (const char* suffix : {"HUM", "ATM"})
            EXPECT_NE(nullptr, scheme.FindField(CString(prefix) + suffix)) << prefix << suffix;
    // CString::Find gives -1 for text that is not there, so both results must be negative for an
    // id to pass.
    for (const CString& id : all)
        EXPECT_TRUE(id.Find("EXT") < 0 && id.Find("OPT") < 0) << id.GetString();
    EXPECT_EQ(nullptr, sets.image.params.extOpticsTemperature.operator->());
    EXPECT_EQ(nullptr, sets.area.params.extOpticsTransmission.operator->());

    // The rows have an order of their own that cuts across the groups: CAMERA, from the second
    // group, stands between two Image fields, and IMG_EMIS and IMG_AMB come from the subgroup.
    EXPECT_EQ((std::vector<CString>{"IMG_FILENAME", "CAMERA", "IMG_SIZE", "IMG_DATE", "IMG_TIME", "IMG_EMIS", "IMG_AMB",
                                    "IMG_MAX", "IMG_MIN", "IMG_TSMAX", "IMG_TSMIN", "IMG_MESSAGE"}),
              scheme.GetImageInfoFields());
    EXPECT_EQ((std::vector<CString>{"SPT_VAL", "LN_MAX", "AR_MAX", "CNX_DIF"}), scheme.GetAnalysisInfoFields());

    // The traits of a few fields as templates see them.
    const CReportFieldTraits* spot = scheme.FindField("ESPT_AMB");
    ASSERT_NE(nullptr, spot);
    EXPECT_EQ(e_ReportFieldIndexExtremeSpot, spot->GetIndexType());
    EXPECT_EQ("*", spot->GetObjectTag());
    EXPECT_EQ("amb", spot->GetValueTag());
    EXPECT_EQ("Spot Ambient temp.", spot->GetLongCaption());
    const CReportFieldTraits* lineMax = scheme.FindField("LN_MAX");
    EXPECT_EQ(e_ReportFieldIndexObject, lineMax->GetIndexType());
    EXPECT_EQ("L", lineMax->GetObjectTag());
    EXPECT_EQ("Line Max", lineMax->GetLongCaption());
    EXPECT_EQ("Image Size", scheme.FindField("IMG_SIZE")->GetLongCaption());
    EXPECT_EQ("Filename", scheme.FindField("IMG_FILENAME")->GetLongCaption());
    EXPECT_DOUBLE_EQ(10.0, scheme.FindField("COMMENTS")->GetPreferredWidth());
    EXPECT_EQ("50%", scheme.FindField("SPT_HUM")->GetSampleValue());
    // Only this part of the description is looked for, so the words around it may change; the sign
    // is taken from win::DegreeSign() instead of being typed into the source.
    const CString unitText = CString(win::DegreeSign()) + "C, " + win::DegreeSign() + "F or K.";
    EXPECT_GE(scheme.FindField("U")->GetDescription().Find(unitText), 0)
        << scheme.FindField("U")->GetDescription().GetString();
}

TEST(ReportFieldSchemes, OneObjectForEveryCallerAndThread)
{
    const ReportFieldSets* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes the one array element its lambda refers to, and the array outlives the
    // threads; as the slots are read only after the joins, no lock is needed.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &GetReportFieldSets(); });
    for (auto& t : threads)
        t.join();
    for (const ReportFieldSets* sets : seen)
        EXPECT_EQ(&GetReportFieldSets(), sets);
    EXPECT_EQ(GetReportFieldSets().scheme.operator->(), GetReportFieldSets().scheme.operator->());
}

TEST(ReportFieldSchemes, NotationsGiveAFieldPerItemAndUnconvertibleOnesNone)
{
    CLegacyNotations notations;
    notations.SetFieldValue("Building", "Hall 3");
    notations.SetFieldValue("Inspector", "");
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    // The 1 reports success and is no count of fields: two items went in and two fields come out.
    ASSERT_EQ(1, BuildNotationFieldScheme(notations, *scheme));
    ASSERT_EQ(1u, scheme->GetGroups().size());
    ASSERT_EQ(2u, scheme->GetGroups()[0]->GetFields().size());
    EXPECT_EQ("Hall 3", scheme->FindField("NTN_Building")->GetSampleValue());

    CLegacyNotations nameless;
    nameless.SetFieldValue("", "x");
    CRefcountPtr<CReportFieldScheme> none = new CReportFieldScheme;
    // A set that cannot be converted gives 0 and leaves the scheme without a group, not with a
    // partly filled one.
    EXPECT_EQ(0, BuildNotationFieldScheme(nameless, *none));
    EXPECT_TRUE(none->IsEmpty());

    // Without a main frame there is no briefcase to ask.
    EXPECT_EQ(0, BuildImageNotationFieldScheme("/nowhere/a.irsu", *none));
}
} // namespace quarnet
