// Report tags for automation clients: the percent-sign frame, the image information tags, named
// spots, areas and lines with the fallback to the family's one object, the note, and the
// thermogram's correction state around the scale tags.
#include "korvalis/reports/MsoTagReplacer.h"

#include "basalt/OleDate.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace quarnet
{
namespace
{
using testing::GradientImage;

// Puts up a document showing a 40 by 30 gradient image whose date, emissivity, sensitivity and
// message are fixed, so that the tests can name the expected texts. The helpers add a spot, area
// or line to that document and calculate it at once, because the tests read its values for
// comparison. The temporary root is declared before the document, so it is made first and outlives
// it.
struct TagDoc
{
    TagDoc()
    {
        EXPECT_TRUE(doc.ShowLiveImage(GradientImage::Make(40, 30), 1));
        CThermo* thermo = doc.GetThermo();
        // The half day is noon in an OLE date, so the date and time tags both have something to
        // show. The presence flag below goes with the value.
        thermo->m_dateTime = 45000.5;
        thermo->m_presence |= CThermo::pfDateTime;
        thermo->m_emissivity = 0.95;
        thermo->m_sensitivity = 0.05;
        std::strcpy(thermo->m_message, "Pump 4");
    }
    CThermo* Thermo() { return doc.GetThermo(); }
    AnaPointObj* Spot(int x, int y)
    {
        auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), -1, POINT{x, y});
        doc.GetAnalysisObjects()->AddObject(spot);
        spot->Calculate(Thermo());
        return spot;
    }
    AnaHistObj* Area(const CRect& rect)
    {
        auto* area = new AnaHistObj(doc.GetAnaObjectOwner(), -1, e_HistRect, rect);
        area->UpdateGeometry(Thermo()->GetImageRect());
        doc.GetAnalysisObjects()->AddObject(area);
        area->Calculate(Thermo());
        return area;
    }
    // The rectangle given to the constructor is only a placeholder: the end points set next decide
    // where the line runs, and the geometry has to follow them before the values are calculated.
    AnaProfObj* Line(POINT a, POINT b)
    {
        auto* line = new AnaProfObj(doc.GetAnaObjectOwner(), -1, e_ProfLine, CRect(0, 0, 1, 1));
        line->SetEndPoints(a, b);
        line->UpdateGeometry(Thermo()->GetImageRect());
        line->Calculate(Thermo());
        doc.GetAnalysisObjects()->AddObject(line);
        return line;
    }

    test::ScopedQuarnetRoot root;
    ThermoDoc doc;
};

// Only the tag is passed, so the replacer finds the current document by itself. A tag it cannot
// resolve comes back unchanged, which is why many checks compare a tag with itself.
std::string Replace(const char* tag)
{
    return CMsoTagReplacer::Instance().ReplaceTags(tag).GetString();
}

std::string Text(const CString& text)
{
    return text.GetString();
}

// Reads an object's three values in one go; the object must have been calculated before.
struct MinMaxAvg
{
    double low = 0, high = 0, mean = 0;
    explicit MinMaxAvg(AnaObject* object) { object->GetMinMaxAvg(low, high, mean); }
};
} // namespace

TEST(MsoTagReplacer, OnlyTextsFramedByPercentSignsAreTagsAndOnlyWithADocument)
{
    // This loop has to run before the document below is made: even the note tag, which later gives
    // an empty text, stays as written here.
    for (const char* tag : {"%IMAGE_DATE%", "%U%", "%NOTE%", "%SPOT VALUE A%"})
        EXPECT_EQ(tag, Replace(tag)) << "without a document";
    TagDoc f;
    const std::string date = Text(FormatOleDate(&f.Thermo()->m_dateTime));
    EXPECT_EQ(date, Replace("%image_date%"));
    EXPECT_EQ(date, Replace("% IMAGE_DATE %"));
    EXPECT_EQ(date, Replace("%\tImage_Date %"));
    // Half frames, empty frames and unknown names stay as they are. So does the image tag written
    // with a blank for its underscore, though blanks next to the percent signs were accepted
    // above.
    for (const char* unchanged :
         {"IMAGE_DATE", "%IMAGE_DATE", "IMAGE_DATE%", "%", "", "%%", "% %", "%IMAGE DATE%", "%UNKNOWN%", "%I%"})
        EXPECT_EQ(unchanged, Replace(unchanged));

    EXPECT_EQ(Text(FormatOleTime(&f.Thermo()->m_dateTime)), Replace("%IMAGE_TIME%"));
    EXPECT_EQ(Text(TempUnitConv().GetUnitString()), Replace("%u%"));
    EXPECT_EQ("gradient.irsu", Replace("%IMAGE_FILENAME%"));
    EXPECT_EQ("0.95", Replace("%IMAGE_EMIS%"));
    EXPECT_EQ("0.05", Replace("%IMAGE_SENSITIVITY%"));
    EXPECT_EQ("Pump 4", Replace("%IMAGE_MESSAGE%"));
    EXPECT_EQ(Text(T2S(f.Thermo(), f.Thermo()->m_ambient)), Replace("%IMAGE_AMBIENT%"));
    EXPECT_EQ("", Replace("%NOTE%"));

    // A note source, when one is attached.
    struct Note : CMsoTagReplacer::INoteSource
    {
        CString GetNote() override { return "checked"; }
    } note;
    CMsoTagReplacer::Instance().SetNoteSource(&note);
    EXPECT_EQ("checked", Replace("%note%"));
    // The replacer is one shared instance holding a pointer to a local object, so the source is
    // detached before that object goes out of scope.
    CMsoTagReplacer::Instance().SetNoteSource(nullptr);
    EXPECT_EQ("", Replace("%NOTE%"));
}

// Each call cuts the word it returns off the front of the text, and a run of separators counts as
// one gap: ")[" parts VALUE from SP1 and "]__" parts SP1 from x. Once the text is used up the
// result is empty.
TEST(MsoTagReplacer, WordsSplitAtBlanksBracketsAndUnderscores)
{
    CString text = "  SPOT(VALUE)[SP1]__x";
    EXPECT_EQ("SPOT", Text(CMsoTagReplacer::NextWord(text)));
    EXPECT_EQ("VALUE", Text(CMsoTagReplacer::NextWord(text)));
    EXPECT_EQ("SP1", Text(CMsoTagReplacer::NextWord(text)));
    EXPECT_EQ("x", Text(CMsoTagReplacer::NextWord(text)));
    EXPECT_EQ("", Text(CMsoTagReplacer::NextWord(text)));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(MsoTagReplacer, SpotsAreFoundByNameOrAsTheFamilysOnlyOne)
{
    TagDoc f;
    EXPECT_EQ("%SPOT VALUE A%", Replace("%SPOT VALUE A%")) << "no spot";
    AnaPointObj* a = f.Spot(1, 1);
    const std::string valueA = Text(T2SU(f.Thermo(), a->GetValue(), -1, 1));
    // With a single spot even the name "xyz" leads to it, so these spellings prove the splitting
    // of the tag and the fallback, not the match by name.
    for (const char* tag : {"%SPOT_VALUE_SP1%", "%SPOT VALUE SP1%", "%SPOT(VALUE)[SP1]%", "%spot value xyz%",
                            "%SPOT VALUE%", "%SPOT VALUE A%"})
        EXPECT_EQ(valueA, Replace(tag)) << tag;
    EXPECT_EQ(Text(Emissivity2S(f.Thermo()->m_emissivity)), Replace("%SPOT EMIS A%"));
    EXPECT_EQ("%SPOT TEMP A%", Replace("%SPOT TEMP A%"));

    AnaPointObj* b = f.Spot(30, 20);
    const std::string valueB = Text(T2SU(f.Thermo(), b->GetValue(), -1, 1));
    // If both spots showed the same text, the checks below could not tell which one was chosen.
    ASSERT_NE(valueA, valueB);
    EXPECT_EQ("%SPOT VALUE XYZ%", Replace("%SPOT VALUE XYZ%")) << "two spots and none of the name";
    EXPECT_EQ(valueB, Replace("%SPOT VALUE B%"));
    EXPECT_EQ(valueA, Replace("%SPOT VALUE%")) << "no name asked: the first";
}

TEST(MsoTagReplacer, AreasAndLinesGiveTheirMinimumMaximumAverageAndEmissivity)
{
    TagDoc f;
    AnaHistObj* area = f.Area(CRect(2, 2, 20, 20));
    const MinMaxAvg values(area);
    const std::string average = Text(T2SU(f.Thermo(), values.mean, -1, 1));
    EXPECT_EQ(average, Replace("%AREA AVR AR1%"));
    EXPECT_EQ(average, Replace("%area avg ar1%"));
    EXPECT_EQ(Text(T2SU(f.Thermo(), values.low, -1, 1)), Replace("%AREA MIN AR1%"));
    EXPECT_EQ(Text(T2SU(f.Thermo(), values.high, -1, 1)), Replace("%AREA_MAX_1%"));
    EXPECT_EQ("0.95", Replace("%AREA EMIS AR1%"));
    EXPECT_EQ("%AREA MEAN AR1%", Replace("%AREA MEAN AR1%"));
    EXPECT_EQ("%LINE MAX L1%", Replace("%LINE MAX L1%")) << "no line";

    AnaProfObj* line = f.Line({0, 5}, {30, 25});
    const MinMaxAvg lineValues(line);
    EXPECT_EQ(Text(T2SU(f.Thermo(), lineValues.high, -1, 1)), Replace("%LINE MAX L1%"));
    EXPECT_NE(Replace("%LINE MIN%"), Replace("%LINE MAX%"));
    f.Area(CRect(5, 5, 25, 25));
    EXPECT_EQ("%AREA AVG XYZ%", Replace("%AREA AVG XYZ%")) << "two areas and none of the name";
    // With two areas the fallback is out of play, so here the bare number really is matched as a
    // name; the same short form above could have succeeded through the only area.
    EXPECT_EQ(average, Replace("%AREA AVG 1%")) << "the first area's name";
}

TEST(MsoTagReplacer, ScaleTagsUseTheDocumentsCorrectionAndLeaveTheThermogramsOwn)
{
    TagDoc f;
    CThermo* thermo = f.Thermo();
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    // The thermogram keeps 0.9 while the document's filter gets 0.5, so it shows which of the two
    // is in force at any moment.
    thermo->m_emissivity = 0.9;
    CCorrectParameterSet set(thermo, CString());
    ASSERT_TRUE(set.SetEmissivity(0.5, thermo, nullptr));
    CRefcountPtr<AnaFilterEmissivity> correction = AnaFilterEmissivity::ClassInfo::Instance().CreateFor(thermo);
    correction->SetCorrectParameters(thermo, set);
    // The image's correction: the one of the chain.
    f.doc.GetFilterList()->RemoveAll();
    f.doc.GetFilterList()->Add(correction);

    std::string low, high;
    {
        // The scope puts the document's correction on the thermogram for the length of this block.
        // The expected texts are taken inside it, and its end brings 0.9 back before the replacer
        // is asked, so the replacer has to apply the correction itself.
        std::unique_ptr<ThermoCorrectionScope> scope;
        GetDocumentCorrectionParameters(scope, thermo, &f.doc);
        ASSERT_EQ(0.5, thermo->m_emissivity);
        low = Text(T2S(thermo, thermo->I2T(thermo->m_displayMin)));
        high = Text(T2S(thermo, thermo->I2T(thermo->m_displayMax)));
    }
    EXPECT_EQ(low, Replace("%IMAGE_SCALEMIN%"));
    EXPECT_EQ(high, Replace("%IMAGE_SCALEMAX%"));
    EXPECT_EQ(0.9, thermo->m_emissivity) << "the thermogram's own correction comes back";
}
} // namespace quarnet
