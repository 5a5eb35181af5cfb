// The values of a report frame: what each image, object and object pair adds, in which units,
// and what missing data leaves out.
#include "korvalis/reports/ReportFieldValueFill.h"

#include "afx/WinApp.h"
#include "basalt/PropImpl.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/reports/ReportFieldSchemes.h"
#include "ovlogic/LegacyNotations.h"
#include "skandor_logic/ReportFieldValues.h"
#include "testsupport/TempRoot.h"
#include "win/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnet
{
namespace
{
// A 4 x 3 linear frame (raw / 10 Kelvin) whose optional fields the test chooses.
class ReportImage : public testing::TestImage
{
public:
    ReportImage(const CString& name, uint32_t presence, bool loadable = true)
        : TestImage(name, 0, "sequence", loadable), m_presence(presence)
    {
    }
    static CRefcountPtr<CPreloadImage> Make(const CString& name, uint32_t presence, bool loadable = true)
    {
        return CRefcountPtr<CPreloadImage>(new ReportImage(name, presence, loadable));
    }
    // Lets the base class load first, then replaces the type and pixels and adds the optional
    // data. A 0 from the base or from the allocation ends it before any pixel or optional value is
    // written.
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_typeId = test::kLinearTypeId;
        if (!thermo->AllocRawData())
            return 0;
        // Rows are stepped by the buffer's own width, which may be greater than the four pixels
        // filled here; using 4 instead would slant the picture in such a buffer.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        // A ramp in steps of one Kelvin: the first pixel is 2900, the last, at x = 3 and y = 2, is
        // 2900 + 10 * 11 = 3010. With ten raw counts to a Kelvin that is 290.0 to 301.0 K.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = static_cast<WORD>(2900 + 10 * (x + 4 * y));
        // Wider than the pixels on both sides, so the IMG_MIN and IMG_MAX texts show that they
        // come from the pixels: 2000 would read as 200 K, or -73.15 degrees Celsius, not as 16.9.
        thermo->m_rawMin = 2000;
        thermo->m_rawMax = 4000;
        // The bits are added to those the base class set. The date, sensitivity and message below
        // are written whether or not their bits are on, so a test with no bits proves that the
        // fill goes by the bits and not by the values.
        thermo->m_presence |= m_presence;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        thermo->m_dateTime = 45000.5; // 15 March 2023, noon
        thermo->m_sensitivity = 0.05;
        std::strcpy(thermo->m_message, "Pump 4");
        return 1;
    }
    CString GetPath(int* isFile = nullptr) override
    {
        if (isFile)
            *isFile = 1;
        return "/data/site/" + GetFileName();
    }

private:
    uint32_t m_presence;
};

// Three bits for four fields, as the date bit stands behind both IMG_DATE and IMG_TIME.
constexpr uint32_t kAllOptional = CThermo::pfDateTime | CThermo::pfSensitivity | CThermo::pfMessage;

// An object whose measurements and name the test sets.
class FakeObject : public AnaObject
{
public:
    // Takes the type before the index, while the base constructor wants the index first. The
    // rectangle is a dummy, because the measurements come from the numbers given here and not from
    // pixels under the object.
    FakeObject(AnaObjectOwner* owner, int type, int index, double minimum, double maximum, double average)
        : AnaObject(owner, index, type, CRect(0, 0, 1, 1)), m_min(minimum), m_max(maximum), m_avg(average)
    {
    }
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override
    {
        minimum = m_min;
        maximum = m_max;
        average = m_avg;
    }
    // An empty name makes the fill fall back to the type's caption, which the unnamed spot tests.
    CString GetName(bool withMark) const override { return named ? AnaObject::GetName(withMark) : CString(); }
    // Each object is a category of its own, so the list keeps the numbers the test gives.
    std::pair<int, int> GetCategory() const override { return {GetType(), GetIndex()}; }
    bool named = true;

private:
    double m_min, m_max, m_avg;
};

// Members are built in the order declared, so the folder and the application exist before the
// document and outlive it. The test types are registered in the constructor's body, ahead of any
// frame that Show loads.
struct ReportDoc
{
    ReportDoc() { test::RegisterTestTypes(); }

    void Show(uint32_t presence = kAllOptional)
    {
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrames({ReportImage::Make("a.irsu", presence)}, 1));
        ASSERT_EQ(1, doc.SelectFrame(0));
    }
    FakeObject* Add(int type, int index, double minimum, double maximum, double average = 0)
    {
        auto* object = new FakeObject(doc.GetAnaObjectOwner(), type, index, minimum, maximum, average);
        doc.GetAnalysisObjects()->AddObject(object);
        return object;
    }
    // Every call fills a new collection, so what an earlier fill found cannot hide a value that is
    // now missing.
    CRefcountPtr<CReportFieldValueCollection> Fill(int imageNumber = 0)
    {
        CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
        FillImageFieldValues(imageNumber, &doc, *values);
        return values;
    }

    test::ScopedQuarnetRoot root;
    CWinApp app{"ReportFieldValueFillTest"};
    ThermoDoc doc;
};

// A missing entry gives a marker text, so a failed comparison names the problem instead of
// dereferencing null. The index comes before the image here, the other way round from Find:
// Value(v, "IMG_SIZE", 0, 2) asks for image 2.
CString Value(const CReportFieldValueCollection& values, const char* id, int index = 0, int image = 0)
{
    const CReportFieldIndexedValue* value = values.Find(image, id, index);
    return value ? value->GetValue().GetValue() : CString("<none>");
}

CString Caption(const CReportFieldValueCollection& values, const char* id, int index = 0, int image = 0)
{
    const CReportFieldIndexedValue* value = values.Find(image, id, index);
    return value ? value->GetValue().GetCaption() : CString("<none>");
}

CString Celsius(const char* number)
{
    return CString(number) + win::DegreeSign() + "C";
}
} // namespace

TEST(ReportFieldValueFill, TheImageGivesItsDataCameraUnitAndComments)
{
    ReportDoc f;
    f.Show();
    f.doc.SetNotationsText("Checked twice");
    // The image number is only the key under which the entries are filed: the document has one
    // frame, at index 0, and its values still go under 2.
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill(2);
    const CReportFieldValueCollection& v = *values;
    EXPECT_EQ("a.irsu", Value(v, "IMG_FILENAME", 0, 2));
    EXPECT_EQ("Filename", Caption(v, "IMG_FILENAME", 0, 2));
    EXPECT_EQ("4x3", Value(v, "IMG_SIZE", 0, 2));
    EXPECT_EQ("Image Size", Caption(v, "IMG_SIZE", 0, 2));
    EXPECT_EQ("Pump 4", Value(v, "IMG_MESSAGE", 0, 2));
    EXPECT_EQ("0.05", Value(v, "IMG_SENS", 0, 2));
    EXPECT_EQ("12:00:00", Value(v, "IMG_TIME", 0, 2));
    EXPECT_NE("<none>", Value(v, "IMG_DATE", 0, 2));
    // Raw 2900 .. 3010 read as tenths of a Kelvin, shown in Celsius without a unit sign.
    EXPECT_EQ("16.9", Value(v, "IMG_MIN", 0, 2));
    // Worked out, 3010 raw is 301.0 K, less 273.15 is 27.85 and shows as 27.9; the lowest pixel
    // gives 290.0 - 273.15 = 16.85, shown as 16.9.
    EXPECT_EQ("27.9", Value(v, "IMG_MAX", 0, 2));
    EXPECT_EQ("Image Max", Caption(v, "IMG_MAX", 0, 2));
    EXPECT_NE("<none>", Value(v, "IMG_TSMAX", 0, 2));
    EXPECT_EQ(CString(win::DegreeSign()) + "C", Value(v, "U", 0, 2));
    EXPECT_EQ("Temperature unit sign", Caption(v, "U", 0, 2));
    EXPECT_EQ("Checked twice", Value(v, "COMMENTS", 0, 2));
    EXPECT_EQ(nullptr, v.Find(0, "IMG_SIZE", 0)) << "everything goes under the image number given";
}

TEST(ReportFieldValueFill, MissingDateSensitivityAndMessageGiveNoEntries)
{
    ReportDoc f;
    f.Show(0);
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill();
    for (const char* id : {"IMG_DATE", "IMG_TIME", "IMG_SENS", "IMG_MESSAGE"})
        EXPECT_EQ(nullptr, values->Find(0, id, 0)) << id;
    EXPECT_EQ("4x3", Value(*values, "IMG_SIZE"));

    // A document without a picture still names the unit and its (empty) comments, nothing else.
    ReportDoc empty;
    CRefcountPtr<CReportFieldValueCollection> bare = empty.Fill();
    EXPECT_EQ(nullptr, bare->Find(0, "IMG_FILENAME", 0));
    EXPECT_EQ(nullptr, bare->Find(0, "CAMERA", 0));
    // An entry with no text is still an entry, so Find tells an empty comment from a value that
    // was left out.
    EXPECT_NE(nullptr, bare->Find(0, "U", 0));
    EXPECT_NE(nullptr, bare->Find(0, "COMMENTS", 0));
}

TEST(ReportFieldValueFill, SpotsHotColdSpotsLinesAndAreasGetTheirIndicesAndCaptions)
{
    ReportDoc f;
    f.Show();
    f.Add(1, 0, 0, 21.5);
    // This index and the next two mark automatic spots. The first is also checked under SPT_VAL by
    // its own index, and all three get a small one under ESPT_VAL, which does not follow their
    // size: 1073741823 becomes 0, 1610612734 becomes 1 and 1073741824 becomes 2.
    f.Add(1, 1073741823, 0, 30.0);
    f.Add(1, 1610612734, 0, 10.0);
    f.Add(1, 1073741824, 0, 29.0);
    FakeObject* unnamed = f.Add(1, 5, 0, 22.0);
    unnamed->named = false;
    f.Add(3, 0, 15.0, 25.0, 20.0);
    f.Add(8, 1, 16.0, 26.0, 21.0);
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill();
    const CReportFieldValueCollection& v = *values;

    EXPECT_EQ(Celsius("21.5"), Value(v, "SPT_VAL", 0));
    EXPECT_EQ("Spot 1", Caption(v, "SPT_VAL", 0));
    EXPECT_EQ("Spot", Caption(v, "SPT_VAL", 5)) << "an unnamed spot is captioned with its type caption alone";
    EXPECT_EQ(Celsius("30.0"), Value(v, "SPT_VAL", 1073741823)) << "hot and cold spots are spots too";

    EXPECT_EQ(Celsius("30.0"), Value(v, "ESPT_VAL", 0));
    EXPECT_EQ(Celsius("10.0"), Value(v, "ESPT_VAL", 1));
    EXPECT_EQ(Celsius("29.0"), Value(v, "ESPT_VAL", 2));
    EXPECT_EQ(3u, v.FindAll(0, "ESPT_VAL").size()) << "only the automatic spots";

    EXPECT_EQ(Celsius("25.0"), Value(v, "LN_MAX", 0));
    EXPECT_EQ(Celsius("20.0"), Value(v, "LN_AVR", 0));
    EXPECT_EQ(Celsius("15.0"), Value(v, "LN_MIN", 0));
    EXPECT_EQ("Line 1 Max", Caption(v, "LN_MAX", 0));
    EXPECT_EQ("Line 1 Avg", Caption(v, "LN_AVR", 0));
    EXPECT_EQ(Celsius("26.0"), Value(v, "AR_MAX", 1));
    EXPECT_EQ("Area 2 Min", Caption(v, "AR_MIN", 1));
}

TEST(ReportFieldValueFill, PairsAreOrderedAndOnesWithoutBothMaximaAreLeftOut)
{
    ReportDoc f;
    f.Show();
    // The maxima decide the results: a pair's value is the first object's maximum less the
    // second's, so spot A to spot B gives 30 - 25 = 5, the way back gives -5, and the area to spot
    // A gives 40 - 30 = 10.
    FakeObject* area = f.Add(8, 0, 0, 40.0);
    FakeObject* spotB = f.Add(1, 1, 0, 25.0);
    FakeObject* spotA = f.Add(1, 0, 0, 30.0);
    FakeObject* blind = f.Add(1, 2, 0, InvalidTemperature());
    // Linked in an order unlike the report's: by type, then number of the first object.
    ASSERT_TRUE(area->SetLinked(spotA, true));
    // A link has a direction: A to B and B to A are set separately and make two pairs.
    ASSERT_TRUE(spotB->SetLinked(spotA, true));
    ASSERT_TRUE(spotA->SetLinked(blind, true));
    ASSERT_TRUE(spotA->SetLinked(spotB, true));
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill();
    const std::vector<CReportFieldIndexedValue> pairs = values->FindAll(0, "CNX_DIF");
    ASSERT_EQ(3u, pairs.size());
    // Positions, spots being type 1 and areas 8: (A, B) 0, (A, blind) 1, (B, A) 2, (area, A) 3; the
    // pair with the invalid maximum keeps its position but has no entry.
    EXPECT_EQ(0, pairs[0].GetObjectIndex());
    EXPECT_EQ("1 - 2", pairs[0].GetValue().GetCaption()) << "the two objects' names";
    EXPECT_EQ(Celsius("5.0"), pairs[0].GetValue().GetValue());
    EXPECT_EQ(2, pairs[1].GetObjectIndex());
    EXPECT_EQ(Celsius("-5.0"), pairs[1].GetValue().GetValue());
    EXPECT_EQ(3, pairs[2].GetObjectIndex());
    EXPECT_EQ(Celsius("10.0"), pairs[2].GetValue().GetValue());
    for (const auto& pair : pairs)
        EXPECT_EQ(-1, pair.GetValue().GetValue().Find("-27")) << pair.GetValue().GetValue().GetString();
}

TEST(ReportFieldValueFill, CorrectionParametersGiveTheItemsTheSetHasUnderTheObjectsCaption)
{
    ReportDoc f;
    f.Show();
    f.Add(1, 0, 0, 20.0);
    CCorrectParameterSet* set = f.doc.GetCorrectParameterSet();
    ASSERT_NE(nullptr, set);
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill();
    const CReportFieldValueCollection& v = *values;
    int found = 0;
    // Each pair joins the ending of a field id with the tag of the set's item. Which items the set
    // has is asked at run time, so a missing one is checked for the absence of its field and the
    // loop needs no fixed list.
    for (const auto& [id, tag] :
         {std::pair{"EMIS", CCorrectParameterSet::tag_emissivity}, std::pair{"AMB", CCorrectParameterSet::tag_ambient},
          std::pair{"CMODE", CCorrectParameterSet::tag_correction_mode},
          std::pair{"TRANS", CCorrectParameterSet::tag_transmission},
          std::pair{"DIST", CCorrectParameterSet::tag_distance},
          std::pair{"HUM", CCorrectParameterSet::tag_rel_humidity},
          std::pair{"ATM", CCorrectParameterSet::tag_atmosphere_temp}})
    {
        const CString imageId = CString("IMG_") + id;
        const int index = CPropCompositeImpl<IPropComposite>::FindSubProp(set, tag);
        if (index < 0)
        {
            EXPECT_EQ(nullptr, v.Find(0, imageId, 0)) << id << ": no item, no entry";
            continue;
        }
        ++found;
        // The expected text is the item's own display text, so the check holds for whatever
        // default values and units the set has.
        const CString text = set->GetSubProp(index)->GetDisplayValue();
        EXPECT_EQ(text, Value(v, imageId.GetString())) << id;
        EXPECT_EQ(text, Value(v, (CString("SPT_") + id).GetString(), 0)) << id;
    }
    // Without this the loop could pass by finding no item at all.
    EXPECT_GT(found, 0);
    if (CPropCompositeImpl<IPropComposite>::FindSubProp(set, CCorrectParameterSet::tag_emissivity) >= 0)
    {
        EXPECT_EQ("Emissivity", Caption(v, "IMG_EMIS"));
        EXPECT_EQ("Spot 1 Emissivity", Caption(v, "SPT_EMIS", 0));
    }
}

TEST(ReportFieldValueFill, FahrenheitMovesEveryTemperatureAndTheUnitButNotTheSamples)
{
    test::TemperatureSettingsScope fahrenheit("F");
    ReportDoc f;
    f.Show();
    // The numbers of the fake objects are taken as already in the unit on show, so 70.0 stays
    // 70.0, while the image's minimum is worked out from raw data and does get converted.
    f.Add(1, 0, 0, 70.0);
    f.Add(3, 0, 50.0, 80.0, 60.0);
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill();
    const CString degreeF = CString(win::DegreeSign()) + "F";
    EXPECT_EQ(degreeF, Value(*values, "U"));
    EXPECT_EQ("70.0" + degreeF, Value(*values, "SPT_VAL"));
    EXPECT_EQ("80.0" + degreeF, Value(*values, "LN_MAX"));
    // 290 K is 62.3 °F.
    EXPECT_EQ("62.3", Value(*values, "IMG_MIN"));
    EXPECT_EQ("100.0", GetReportFieldSets().scheme->FindField("SPT_VAL")->GetSampleValue());
}

TEST(ReportFieldValueFill, AFrameFillsTheCurrentImageFirstAndNamesOneThatCannotBeShown)
{
    ReportDoc f;
    ASSERT_TRUE(f.doc.GetImageSequence()->AppendFrames(
        {ReportImage::Make("f0.irsu", 0), ReportImage::Make("f1.irsu", 0, false), ReportImage::Make("f2.irsu", 0)}, 1));
    ASSERT_EQ(1, f.doc.SelectFrame(2));
    // An unsaved change keeps the unreadable frame in the sequence, where it cannot be selected.
    f.doc.SetModifiedFlag(TRUE);

    // A frame that runs past the sequence's end stops there.
    CRefcountPtr<CReportFieldValueCollection> tail = new CReportFieldValueCollection;
    // Image numbers count from the first frame asked for, so document frame 2 is filed under 0. Of
    // the five frames wanted only this one exists in a sequence of three.
    FillFrameFieldValues(&f.doc, 2, 5, *tail);
    EXPECT_EQ("f2.irsu", Value(*tail, "IMG_FILENAME", 0, 0));
    EXPECT_EQ(1u, tail->FindAll(0, "IMG_FILENAME").size());
    EXPECT_TRUE(tail->FindAll(1, "IMG_FILENAME").empty());
    EXPECT_EQ(2, f.doc.GetCurrentFrameIndex());

    CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
    // The fill takes frame 2 first as it is already on show, then 0, then 1, which cannot be
    // selected; hence the document ends on frame 0, and the image numbers still equal the frame
    // indices.
    FillFrameFieldValues(&f.doc, 0, 3, *values);
    EXPECT_EQ("f2.irsu", Value(*values, "IMG_FILENAME", 0, 2)) << "the current image, filled first";
    EXPECT_EQ("f0.irsu", Value(*values, "IMG_FILENAME", 0, 0));
    EXPECT_EQ("f1.irsu (cannot be read)", Value(*values, "IMG_FILENAME", 0, 1)) << "no other image's values";
    EXPECT_EQ(nullptr, values->Find(1, "IMG_MAX", 0));
    EXPECT_EQ(0, f.doc.GetCurrentFrameIndex()) << "left on the last frame shown";
}

TEST(ReportFieldValueFill, NotationsGiveValuesAndRowsAndUnconvertibleOnesNothing)
{
    ReportDoc f;
    f.Show();
    CLegacyNotations& notations = f.doc.GetLegacyNotations();
    notations.SetFieldValue("Building", "Hall 3");
    CRefcountPtr<CReportFieldValueCollection> values = f.Fill(1);
    EXPECT_EQ("Hall 3", Value(*values, "NTN_Building", 0, 1));
    CRefcountPtr<CNotationsTableData> table = new CNotationsTableData;
    FillNotationsTableData(1, &f.doc, *table);
    ASSERT_EQ(1u, table->GetImageData(1).rows.size());
    EXPECT_EQ("Building", table->GetImageData(1).rows[0].first);

    // One unconvertible item drops the notations as a whole: Building, which worked a moment ago,
    // goes too.
    notations.SetFieldValue("", "nameless");
    CRefcountPtr<CReportFieldValueCollection> after = f.Fill(1);
    EXPECT_EQ(nullptr, after->Find(1, "NTN_Building", 0)) << "no notation values";
    EXPECT_EQ("4x3", Value(*after, "IMG_SIZE", 0, 1)) << "the rest is filled all the same";
    CRefcountPtr<CNotationsTableData> none = new CNotationsTableData;
    FillNotationsTableData(1, &f.doc, *none);
    EXPECT_TRUE(none->GetAll().empty());
}
} // namespace quarnet
