/*
 * Builds the catalogue of fields that a report can show, with their ids, tags, translated captions
 * and sample values. The Make functions create the fields of one kind of object, append them to a
 * group and also keep them in a typed set, so that other code can reach a field by member instead
 * of by id. BuildReportFieldSets joins the groups into one scheme and picks the fields for its
 * image and analysis information lists; GetReportFieldSets keeps the result. Notations take a
 * separate path: a legacy template is converted to the present schema, from which the caller's
 * scheme is filled.
 */
#include "korvalis/reports/ReportFieldSchemes.h"

#include "afx/WinApp.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/shell/MainFrame.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/NotationConverter.h"
#include "ovlogic_desk/NotationsReportFieldBuilder.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
// Only creates the field; the caller must still append it to a group, or it will be in the set but
// not in the scheme. The returned pointer holds the reference.
CRefcountPtr<CReportFieldTraits> Field(const char* id, e_ReportFieldIndexType type, const CString& objectTag,
                                       const CString& valueTag, const CString& prefix, const CString& caption,
                                       const CString& description, const CString& sample, double width)
{
    return new CReportFieldTraits(id, type, objectTag, valueTag, prefix, caption, description, sample, width);
}

CString T(const char* key, const char* text)
{
    // The lookup happens while the sets are built, so the captions stay in the language that was
    // loaded at that moment.
    return TranslateText(key, text);
}

// One copy of the temperature parameters group for an object kind.
TemperatureParamsFieldSet MakeTemperatureParams(const CString& idPrefix, const CString& captionPrefix,
                                                e_ReportFieldIndexType type, const CString& objectTag)
{
    // The prefix keeps the ids of the copies apart: "IMG_" with "EMIS" gives IMG_EMIS, and "LN_"
    // gives LN_EMIS. The value tag "emis" is the same in each copy, where the object tag and the
    // index type tell whose emissivity is meant.
    TemperatureParamsFieldSet set;
    // The group has to exist before the first call of make, which appends to it.
    set.group = new CReportFieldGroup(T("QV000490", "Temperature params"), CString());
    auto make = [&](const char* suffix, const char* valueTag, const CString& caption, const CString& description,
                    const char* sample)
    {
        // Creating and appending in one step makes the order of the calls below the order of the
        // fields in the group.
        CRefcountPtr<CReportFieldTraits> field = new CReportFieldTraits(
            idPrefix + suffix, type, objectTag, valueTag, captionPrefix, caption, description, sample, 1.0);
        set.group->AppendField(field);
        return field;
    };
    set.emissivity =
        make("EMIS", "emis", T("ID011", "Emissivity"),
             T("IR024", "The fraction of the ideal blackbody spectrum energy a real body actually emits."), "1.0");
    set.ambient = make("AMB", "amb", T("IR026", "Ambient temp."), T("IR027", "Temperature of the background."), "20.0");
    set.correctionMode =
        make("CMODE", "cmode", T("IR039", "Correction mode"), T("IR040", "Environment correction mode."), "Sample");
    set.transmission =
        make("TRANS", "tau", T("IR028", "Transmission"), T("IR029", "Atmospheric transmissivity coefficient."), "1.0");
    set.distance = make("DIST", "dist", T("IR030", "Distance"), T("IR031", "Distance to the object (meters)."), "3.0");
    set.humidity = make("HUM", "hum", T("IR032", "Rel. humidity"), T("IR033", "Relative humidity (%)."), "50%");
    set.atmosphere =
        make("ATM", "atm", T("IR034", "Atmosphere temp."), T("IR035", "Temperature of the atmosphere."), "20.0");
    return set;
}

// Gives today's date as the sample of the image date field, in the form FormatOleDate produces. It
// is taken when the sets are built and does not move on afterwards.
CString NowDateText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    double date = 0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return FormatOleDate(&date);
}

CString NowTimeText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // An OLE date counts days and keeps the time of day in its fraction, so 18:00 is .75. That is
    // why the full date and time go in, although only the time is formatted.
    double date = 0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return FormatOleTime(&date);
}

ImageFieldSet MakeImageSet()
{
    ImageFieldSet set;
    // The parameters come first because their group is appended as a subgroup of the image group
    // below.
    set.params = MakeTemperatureParams("IMG_", CString(), e_ReportFieldIndexImage, "Image");
    set.group = new CReportFieldGroup(T("QV000234", "Image"), CString());
    set.group->AppendSubgroup(set.params.group);
    // These fields are indexed by image, unlike those of lines, areas and deltas, which are
    // indexed by object.
    const auto type = e_ReportFieldIndexImage;
    const CString image = T("QV000234", "Image");
    set.fileName = Field("IMG_FILENAME", type, "Filename", "", "", T("S0087", "Filename"),
                         T("S0087-1", "Name of the file where image data is saved."), "Sample", 3.0);
    set.size = Field("IMG_SIZE", type, "ImageSize", "", image, T("OV0241", "Size"),
                     T("OV0231-1", "Image dimensions in pixels."), "320x240", 3.0);
    set.date = Field("IMG_DATE", type, "Date", "", "", T("OV0232", "Date /camera"),
                     T("OV0413", "Date when the image was created (from image meta-data)."), NowDateText(), 3.0);
    set.time = Field("IMG_TIME", type, "Time", "", "", T("OV0233", "Time /camera"),
                     T("OV0414", "Time when the image was created (from image meta-data)."), NowTimeText(), 3.0);
    set.sensitivity =
        Field("IMG_SENS", type, "Sensitivity", "", "", T("S0094", "Sensitivity"),
              T("S0094-1", "Smallest temperature difference that can be stored by the file format."), "0.01", 1.0);
    set.message = Field("IMG_MESSAGE", type, "ImageMessage", "", "", T("S0095", "Message"),
                        T("OV0415", "Text comment (from image meta-data)."), "Sample", 4.0);
    set.dewPoint = Field("IMG_DEW", type, "DewPoint", "", "", T("QV000319", "Dew point"),
                         T("QV000320", "Temperature at which water condense on a body surface. Depends on the air "
                                       "humidity and temperature."),
                         "20.0", 1.0);
    set.max = Field("IMG_MAX", type, "Max", "", image, T("S0055", "Max"),
                    T("QV001244", "Maximum temperature in the image."), "100.0", 1.0);
    set.min = Field("IMG_MIN", type, "Min", "", image, T("S0053", "Min"),
                    T("QV001245", "Minimum temperature in the image."), "100.0", 1.0);
    set.displayMax = Field("IMG_TSMAX", type, "DisplayMax", "", "", T("QV000458", "Displayed range max"),
                           T("QV000459", "Upper limit value of the displayed temperature range."), "100.0", 1.0);
    set.displayMin = Field("IMG_TSMIN", type, "DisplayMin", "", "", T("QV000456", "Displayed range min"),
                           T("QV000457", "Lower limit value of the displayed temperature range."), "100.0", 1.0);
    // This list sets the order in the group and is the only place where the fields made above join
    // it: a new image field must be added here as well. The plain pointers are good for the loop
    // because the set holds the references.
    for (CReportFieldTraits* field :
         {set.fileName.operator->(), set.size.operator->(), set.date.operator->(), set.time.operator->(),
          set.sensitivity.operator->(), set.message.operator->(), set.dewPoint.operator->(), set.max.operator->(),
          set.min.operator->(), set.displayMax.operator->(), set.displayMin.operator->()})
        set.group->AppendField(field);
    return set;
}

CameraFieldSet MakeCameraSet()
{
    CameraFieldSet set;
    set.group = new CReportFieldGroup(T("QV000232", "Camera"), CString());
    set.camera = Field("CAMERA", e_ReportFieldIndexImage, "CameraModel", "", "", T("R0083", "Camera name"),
                       T("R0083-1", "Infrared camera model."), "Sample", 3.0);
    // The degree sign comes from a call, so the sentence is put together at run time and passed to
    // TranslateText as one string with its key inside, not as a key and a text.
    const CString unitDescription = TranslateText(CString("**(R0081_Temperature unit sign): ") + win::DegreeSign() +
                                                  "C, " + win::DegreeSign() + "F or K.");
    set.unit = Field("U", e_ReportFieldIndexImage, "U", "", "", T("R0081", "Temperature unit sign"), unitDescription,
                     "K", 1.0);
    set.group->AppendField(set.camera);
    set.group->AppendField(set.unit);
    return set;
}

CommentsFieldSet MakeCommentsSet()
{
    // A single field in a group of its own, so that the scheme can list the comments beside the
    // image and camera groups.
    CommentsFieldSet set;
    set.group = new CReportFieldGroup(T("OV0218", "Comments"), CString());
    set.comments = Field("COMMENTS", e_ReportFieldIndexImage, "", "", "", T("OV0218", "Comments"),
                         T("OV0218-1", "Text comments saved with the image."), "Sample", 10.0);
    set.group->AppendField(set.comments);
    return set;
}

// Serves ordinary and hot/cold spots, which differ in id prefix, index type, group caption and the
// id of the value field. The value id is passed whole, "SPT_VAL" or "ESPT_VAL", and is not built
// from the prefix, so the two arguments must be kept in step.
SpotFieldSet MakeSpotSet(const char* prefix, e_ReportFieldIndexType type, const CString& groupCaption,
                         const char* valueId)
{
    SpotFieldSet set;
    const CString spot = T("OV0299", "Spot");
    // Both kinds of spot share the object tag "*" and the caption prefix "Spot"; the index type
    // and the ids keep them apart.
    set.params = MakeTemperatureParams(prefix, spot, type, "*");
    set.group = new CReportFieldGroup(groupCaption, CString());
    set.group->AppendSubgroup(set.params.group);
    set.value = Field(valueId, type, "*", "", spot, T("ID010", "Value"),
                      T("QV000464", "Temperature value at the spot."), "100.0", 1.0);
    set.group->AppendField(set.value);
    return set;
}

// Serves lines and areas, which offer the same three readings. The texts come in the order
// maximum, average, minimum, followed by their translation keys in the same order. As all six are
// plain character pointers, the compiler does not notice a swap, which would put the wrong
// description on a field.
ExtentFieldSet MakeExtentSet(const char* prefix, const CString& kind, const char* objectTag, const char* maxText,
                             const char* avrText, const char* minText, const char* maxKey, const char* avrKey,
                             const char* minKey)
{
    ExtentFieldSet set;
    // The kind serves as caption prefix here and as caption of the group below. For a line, the
    // object tag "L" goes into the parameters as well as into the three readings.
    set.params = MakeTemperatureParams(prefix, kind, e_ReportFieldIndexObject, objectTag);
    set.group = new CReportFieldGroup(kind, CString());
    set.group->AppendSubgroup(set.params.group);
    const CString id = prefix;
    // Builds the id from the prefix, so "AR_" with "MAX" gives AR_MAX with object tag "A" and
    // value tag "max", and appends the field at once.
    auto make = [&](const char* suffix, const char* valueTag, const CString& caption, const CString& description)
    {
        CRefcountPtr<CReportFieldTraits> field = new CReportFieldTraits(
            id + suffix, e_ReportFieldIndexObject, objectTag, valueTag, kind, caption, description, "100.0", 1.0);
        set.group->AppendField(field);
        return field;
    };
    set.max = make("MAX", "max", T("S0055", "Max"), T(maxKey, maxText));
    set.average = make("AVR", "avr", T("S0054", "Avg"), T(avrKey, avrText));
    set.min = make("MIN", "min", T("S0053", "Min"), T(minKey, minText));
    return set;
}

// A difference between two objects has no emissivity or distance of its own, so this set has no
// temperature parameters subgroup.
DeltaFieldSet MakeDeltaSet()
{
    DeltaFieldSet set;
    const CString delta = T("QV000460-2", "Delta");
    set.group = new CReportFieldGroup(delta, CString());
    set.difference = Field("CNX_DIF", e_ReportFieldIndexObject, "Delta", "", delta, T("S0097", "Value"),
                           T("QV000460-3", "Two objects temperature difference."), "100.0", 1.0);
    set.group->AppendField(set.difference);
    return set;
}

ReportFieldSets BuildReportFieldSets()
{
    ReportFieldSets sets;
    // The sets must be filled before the scheme is put together, since the loops below read their
    // group and field pointers.
    sets.image = MakeImageSet();
    sets.camera = MakeCameraSet();
    sets.comments = MakeCommentsSet();
    sets.spot = MakeSpotSet("SPT_", e_ReportFieldIndexSpot, T("OV0299", "Spot"), "SPT_VAL");
    sets.extremeSpot = MakeSpotSet("ESPT_", e_ReportFieldIndexExtremeSpot, T("QV002962", "Hot/Cold Spot"), "ESPT_VAL");
    sets.line = MakeExtentSet("LN_", T("S0040", "Line"), "L", "Maximum temperature on the line.",
                              "Average of line pixels temperatures.", "Minimum temperature on the line.", "QV000469",
                              "QV000470", "QV000468");
    sets.area = MakeExtentSet("AR_", T("S0058", "Area"), "A", "Maximum temperature in the area.",
                              "Average of area pixels temperatures.", "Minimum temperature in the area.", "QV000472",
                              "QV000473", "QV000471");
    sets.delta = MakeDeltaSet();

    sets.scheme = new CReportFieldScheme;
    // The parameter groups are missing from this list because they are already subgroups of the
    // image, spot, line and area groups.
    for (CReportFieldGroup* group :
         {sets.image.group.operator->(), sets.camera.group.operator->(), sets.comments.group.operator->(),
          sets.spot.group.operator->(), sets.extremeSpot.group.operator->(), sets.line.group.operator->(),
          sets.area.group.operator->(), sets.delta.group.operator->()})
        sets.scheme->AppendGroup(group);
    // A selection of fields that are in their groups already; the same objects are listed a second
    // time, not copied. Sensitivity, dew point and the temperature unit are left out of it.
    for (CReportFieldTraits* field :
         {sets.image.fileName.operator->(), sets.camera.camera.operator->(), sets.image.size.operator->(),
          sets.image.date.operator->(), sets.image.time.operator->(), sets.image.params.emissivity.operator->(),
          sets.image.params.ambient.operator->(), sets.image.max.operator->(), sets.image.min.operator->(),
          sets.image.displayMax.operator->(), sets.image.displayMin.operator->(), sets.image.message.operator->()})
        sets.scheme->AppendImageInfoField(field);
    // One leading value for each kind: the spot's reading, the maximum of a line or area and the
    // difference of a delta. Hot/cold spots are not in this list.
    for (CReportFieldTraits* field : {sets.spot.value.operator->(), sets.line.max.operator->(),
                                      sets.area.max.operator->(), sets.delta.difference.operator->()})
        sets.scheme->AppendAnalysisInfoField(field);
    return sets;
}
} // namespace

// Returns the same sets on each call, so references to them and their fields stay valid while the
// program runs. A later change of language does not reach the captions.
const ReportFieldSets& GetReportFieldSets()
{
    // Built on the first request; the language must be loaded by then.
    static const ReportFieldSets sets = BuildReportFieldSets();
    return sets;
}

// Returns 1 when the scheme was filled and 0 when the conversion threw an MFC exception. The
// conversion goes into a local schema first, so in that case the caller's scheme has not been
// touched. Other kinds of exception, and those thrown while the scheme is filled, go on to the
// caller.
int BuildNotationFieldScheme(const CLegacyNotations& notations, CReportFieldScheme& scheme)
{
    Notation::CNotationSchemaPersistent converted;
    try
    {
        CNotationConverter::ConvertThenToNow(notations, converted);
    }
    catch (CException* e)
    {
        // MFC exceptions are thrown as pointers and must be released by their own Delete, which
        // knows whether the object lives on the heap.
        e->Delete();
        return 0;
    }
    CNotationsReportFieldBuilder::CreateFieldScheme(converted, scheme);
    return 1;
}

// Looks up the notations template for the image path in the main window's briefcase and builds the
// scheme from it. Returns 0 and leaves the scheme alone when there is no main window of that type
// or no briefcase.
int BuildImageNotationFieldScheme(const CString& imagePath, CReportFieldScheme& scheme)
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    NotationsBriefcase* briefcase = main ? main->GetNotationsBriefcase() : nullptr;
    if (!briefcase)
        return 0;
    return BuildNotationFieldScheme(briefcase->FindNotationsTemplate(imagePath), scheme);
}
} // namespace quarnet
