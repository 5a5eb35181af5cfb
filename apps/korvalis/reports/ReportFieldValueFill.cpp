/*
 * Turns the picture a document currently shows into report rows, each an image number, field id,
 * object index, caption and formatted text. One fill gathers notations, picture data, correction
 * parameters, camera, comments and then the analysis objects, taking field ids from the shared
 * field sets. Data that is missing mostly yields no row instead of an empty one. The frame
 * functions repeat that fill for several images by making the document show one after another, so
 * they change its state. They work from a list of held images taken beforehand, because showing an
 * image can shift positions in the set.
 */
#include "korvalis/reports/ReportFieldValueFill.h"

#include "basalt/OleDate.h"
#include "basalt/PropImpl.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TValue.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/reports/ReportFieldSchemes.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/NotationConverter.h"
#include "ovlogic_desk/NotationsReportFieldBuilder.h"
#include "skandor_logic/ReportFieldValues.h"
#include "win/Exception.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace quarnet
{
namespace
{
// Hot spots are numbered from 0x3FFFFFFF, cold ones from 0x5FFFFFFE; the report interleaves them.
constexpr int kFirstHot = AnaPointObj::kFirstHotIndex;
constexpr int kFirstCold = AnaPointObj::kFirstColdIndex;

// Goes through T2S, not T2SU, so no thermogram is needed; the -1 asks for the default precision,
// as in FormatTemperatureValue.
CString PlainTemperature(double value)
{
    return T2S(e_PixelTemperature, value, -1);
}

// The item's text when the set has one under the tag.
std::optional<CString> ItemText(const CCorrectParameterSet* set, const char* tag)
{
    // A null set counts as a missing item, so callers can pass on whatever the document or object
    // returned.
    if (!set)
        return std::nullopt;
    // A negative index means the tag was not found, and it must not reach GetSubProp.
    const int index = CPropCompositeImpl<IPropComposite>::FindSubProp(set, tag);
    const IProp* item = index >= 0 ? set->GetSubProp(index) : nullptr;
    if (!item)
        return std::nullopt;
    return item->GetDisplayValue();
}

// Adds one row for each parameter that has both a field and an item in the set. An empty
// captionText leaves the field's own caption; otherwise the object's name goes in front, so a spot
// named "Sp1" gets "Sp1 " followed by the field caption.
void AddTemperatureParams(int imageNumber, const TemperatureParamsFieldSet& fields, const CCorrectParameterSet* set,
                          const CString& captionText, int objectIndex, CReportFieldValueCollection& values)
{
    // Pairs each field with the tag its value is looked up by. A new parameter needs its member in
    // TemperatureParamsFieldSet and a line here.
    const std::pair<const CReportFieldTraits*, const char*> places[] = {
        {fields.emissivity, CCorrectParameterSet::tag_emissivity},
        {fields.ambient, CCorrectParameterSet::tag_ambient},
        {fields.correctionMode, CCorrectParameterSet::tag_correction_mode},
        {fields.transmission, CCorrectParameterSet::tag_transmission},
        {fields.distance, CCorrectParameterSet::tag_distance},
        {fields.humidity, CCorrectParameterSet::tag_rel_humidity},
        {fields.atmosphere, CCorrectParameterSet::tag_atmosphere_temp},
        {fields.extOpticsTemperature, CCorrectParameterSet::tag_extopt_temperature},
        {fields.extOpticsTransmission, CCorrectParameterSet::tag_extopt_transmission},
    };
    for (const auto& [field, tag] : places)
    {
        if (!field) // the external-optics places have no field
            continue;
        const std::optional<CString> text = ItemText(set, tag);
        // A parameter the set lacks gets no row at all, which differs from a row with an empty
        // text.
        if (!text)
            continue;
        const CString caption = captionText.IsEmpty() ? field->GetCaption() : captionText + " " + field->GetCaption();
        values.AddFieldValue(imageNumber, field->GetId(), objectIndex, caption, *text);
    }
}

// The notations of the document in the current form; nothing when they cannot be converted.
std::optional<Notation::CNotationSchemaPersistent> ConvertedNotations(ThermoDoc* document)
{
    Notation::CNotationSchemaPersistent converted;
    try
    {
        CNotationConverter::ConvertThenToNow(document->GetLegacyNotations(), converted);
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer, and MFC exceptions caught this way are released with
        // Delete, not with the delete operator.
        e->Delete();
        return std::nullopt;
    }
    return converted;
}

// A spot object supplies its own value. A point object of another class falls back to the maximum
// of its extent, so the caller need not tell the classes apart.
double SpotValue(AnaObject* object)
{
    if (auto* spot = dynamic_cast<AnaPointObj*>(object))
        return spot->GetValue();
    double minimum = 0, maximum = 0, average = 0;
    object->GetMinMaxAvg(minimum, maximum, average);
    return maximum;
}

double MaximumOf(AnaObject* object)
{
    double minimum = 0, maximum = 0, average = 0;
    object->GetMinMaxAvg(minimum, maximum, average);
    return maximum;
}

// Adds the rows read from the picture itself, all under object index 0. The caller must pass a
// picture that is neither null nor empty; its thermogram may still be null, and the rows that
// depend on it are then left out.
void AddImageValues(int imageNumber, ThermoPicture* picture, const ReportFieldSets& sets,
                    CReportFieldValueCollection& values)
{
    const ImageFieldSet& image = sets.image;
    CThermo* thermo = picture->GetThermo();
    // These rows use the field's long caption, while the correction parameters of the same image
    // use the short one.
    auto add = [&](const CReportFieldTraits* field, const CString& text)
    { values.AddFieldValue(imageNumber, field->GetId(), 0, field->GetLongCaption(), text); };
    if (thermo)
    {
        double minimum = 0, maximum = 0;
        thermo->CalculateMinMax(minimum, maximum, 0);
        add(image.max, PlainTemperature(maximum));
        add(image.min, PlainTemperature(minimum));
    }
    // The displayed range comes from the palette scale and not from the pixels, so these two rows
    // appear even without a thermogram and can differ from the maximum and minimum above.
    double low = 0, high = 0;
    picture->GetPalScale().GetRangeMinMax(low, high);
    add(image.displayMax, PlainTemperature(high));
    add(image.displayMin, PlainTemperature(low));

    CString path = picture->GetPath();
    // ReverseFind gives -1 when the character is absent, so the larger result is the last
    // separator of either kind. For "C:\a/b.jpg" the results are 2 and 4, and the name starts at
    // 5; with no separator the whole path is used.
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    add(image.fileName, slash >= 0 ? path.Mid(slash + 1) : path);
    CString size;
    size.Format("%dx%d", picture->GetWidth(), picture->GetHeight());
    add(image.size, size);
    // The presence bits tell which members of the thermogram were filled in. Date and time share
    // one bit, so they appear or are missing together.
    if (thermo && (thermo->m_presence & CThermo::pfDateTime))
    {
        add(image.date, FormatOleDate(&thermo->m_dateTime));
        add(image.time, FormatOleTime(&thermo->m_dateTime));
    }
    if (thermo && (thermo->m_presence & CThermo::pfSensitivity))
    {
        CString text;
        text.Format("%g", thermo->m_sensitivity);
        add(image.sensitivity, text);
    }
    if (thermo && (thermo->m_presence & CThermo::pfMessage))
        add(image.message, CString(thermo->m_message));
}
} // namespace

CString FormatTemperatureValue(const CThermo* thermo, double value)
{
    return T2SU(thermo, value, -1, 1);
}

// A null object is allowed and is formatted with a null thermogram.
CString FormatObjectTemperature(const AnaObject* object, double value)
{
    return FormatTemperatureValue(object ? object->GetThermo() : nullptr, value);
}

// Adds rows for the picture the document shows at the time of the call and does not change the
// frame. A null document adds nothing. The field sets must have been built with the same ids as
// the scheme the report uses, which is why they come from the shared instance.
void FillImageFieldValues(int imageNumber, ThermoDoc* document, CReportFieldValueCollection& values)
{
    if (!document)
        return;
    const ReportFieldSets& sets = GetReportFieldSets();

    // 1. Notations.
    if (std::optional<Notation::CNotationSchemaPersistent> notations = ConvertedNotations(document))
        CNotationsReportFieldBuilder::CompileFieldValues(imageNumber, *notations, values);

    // 2. The picture's own values.
    ThermoPicture* picture = document->GetPicture();
    const bool havePicture = picture && !picture->IsEmpty();
    if (havePicture)
        AddImageValues(imageNumber, picture, sets, values);

    // 3, 4. The image's correction parameters and dew point.
    const CCorrectParameterSet* imageSet = document->GetCorrectParameterSet(nullptr);
    // The empty caption and index 0 mark these as the image's own parameters, in contrast to those
    // of the analysis objects below.
    AddTemperatureParams(imageNumber, sets.image.params, imageSet, CString(), 0, values);
    if (std::optional<CString> dew = ItemText(imageSet, CCorrectParameterSet::tag_dew_point))
        values.AddFieldValue(imageNumber, sets.image.dewPoint->GetId(), 0, sets.image.dewPoint->GetLongCaption(), *dew);

    // 5. Camera.
    values.AddFieldValue(imageNumber, sets.camera.unit->GetId(), 0, sets.camera.unit->GetCaption(),
                         TempUnitConv().GetUnitString());
    // The unit row above does not depend on a picture, but the camera name needs the thermogram
    // and a known type for its id; without either the row is left out.
    if (havePicture)
    {
        CThermo* thermo = picture->GetThermo();
        CKaloType* type = thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
        if (type)
            values.AddFieldValue(imageNumber, sets.camera.camera->GetId(), 0, sets.camera.camera->GetCaption(),
                                 type->GetCameraName(thermo));
    }

    // 6. Comments.
    values.AddFieldValue(imageNumber, sets.comments.comments->GetId(), 0, sets.comments.comments->GetCaption(),
                         document->GetNotationsText());

    // The list is a local copy of raw pointers used by all the object passes below; it does not
    // own the objects.
    const std::vector<AnaObject*> objects = document->GetAnalysisObjects()->GetObjects();
    // 7. Spots, hot and cold ones included.
    for (AnaObject* object : objects)
    {
        // There is no test of the index here, so a hot or cold spot gets rows in this pass under
        // its own large number and again in the next pass under a small one.
        if (!IsPointObject(object))
            continue;
        const CString name = GetObjectCaption(object, true);
        AddTemperatureParams(imageNumber, sets.spot.params, object->GetCorrectionParameters(), name, object->GetIndex(),
                             values);
        values.AddFieldValue(imageNumber, sets.spot.value->GetId(), object->GetIndex(), name,
                             FormatObjectTemperature(object, SpotValue(object)));
    }
    // 8. Hot and cold spots under their interleaved index.
    for (AnaObject* object : objects)
    {
        // Ordinary spots are numbered below the first hot index, so this leaves just the hot and
        // cold ones.
        if (!IsPointObject(object) || object->GetIndex() < kFirstHot)
            continue;
        const int number = object->GetIndex();
        // Hot spots take the even places and cold ones the odd: 0x3FFFFFFF gives 0, 0x5FFFFFFE
        // gives 1, 0x40000000 gives 2 and 0x5FFFFFFF gives 3. The two families therefore never
        // share an index.
        const int index = number < kFirstCold ? 2 * (number - kFirstHot) : 2 * (number - kFirstCold) + 1;
        const CString name = GetObjectCaption(object, true);
        AddTemperatureParams(imageNumber, sets.extremeSpot.params, object->GetCorrectionParameters(), name, index,
                             values);
        values.AddFieldValue(imageNumber, sets.extremeSpot.value->GetId(), index, name,
                             FormatObjectTemperature(object, SpotValue(object)));
    }
    // 9, 10. Lines and areas.
    for (const auto& [family, fields] : {std::pair{&IsLineObject, &sets.line}, std::pair{&IsAreaObject, &sets.area}})
    {
        // The outer loop runs the whole object list once per family, so the rows of all lines come
        // before those of the areas.
        for (AnaObject* object : objects)
        {
            if (!family(object))
                continue;
            const CString name = GetObjectCaption(object, true);
            AddTemperatureParams(imageNumber, fields->params, object->GetCorrectionParameters(), name,
                                 object->GetIndex(), values);
            // One call yields the three figures, which are then written as three rows whose
            // captions join the object's name and the field's caption.
            double minimum = 0, maximum = 0, average = 0;
            object->GetMinMaxAvg(minimum, maximum, average);
            for (const auto& [field, value] :
                 {std::pair{fields->max.operator->(), maximum}, std::pair{fields->average.operator->(), average},
                  std::pair{fields->min.operator->(), minimum}})
                values.AddFieldValue(imageNumber, field->GetId(), object->GetIndex(), name + " " + field->GetCaption(),
                                     FormatObjectTemperature(object, value));
        }
    }
    // 11. Object pairs, ordered by type and number of the first object, then of the second.
    std::vector<std::pair<AnaObject*, AnaObject*>> pairs;
    // A pair is recorded from the side of the object that holds the link, and null links are
    // skipped. If two objects link to each other, both orders are kept as separate pairs.
    for (AnaObject* object : objects)
        for (AnaObject* linked : object->GetLinkedObjects())
            if (linked)
                pairs.emplace_back(object, linked);
    // The position after sorting becomes the row's object index, so the order must not depend on
    // how the objects happen to be stored. Tuples compare from left to right: the first object's
    // type decides, then its number, then the second object's type and number.
    std::stable_sort(
        pairs.begin(), pairs.end(),
        [](const auto& a, const auto& b)
        {
            return std::make_tuple(a.first->GetType(), a.first->GetIndex(), a.second->GetType(), a.second->GetIndex()) <
                   std::make_tuple(b.first->GetType(), b.first->GetIndex(), b.second->GetType(), b.second->GetIndex());
        });
    // The index k also counts pairs that are skipped below, so indexes can have gaps: with three
    // pairs and no maximum for the middle one, the rows get 0 and 2.
    for (size_t k = 0; k < pairs.size(); ++k)
    {
        AnaObject* first = pairs[k].first;
        AnaObject* second = pairs[k].second;
        // The maximum stands for the object whatever its kind, so a line or an area can be paired
        // with a spot.
        const double firstMax = MaximumOf(first);
        const double secondMax = MaximumOf(second);
        // Without both maxima there is no difference to report: the invalid marker is no
        // temperature, and a difference made with it would be a made-up reading.
        if (IsInvalidTemperature(firstMax) || IsInvalidTemperature(secondMax))
            continue;
        CString caption;
        // Format takes variable arguments, so the strings are passed as plain character pointers.
        // The temporaries live until the end of the statement.
        caption.Format("%s - %s", first->GetName(false).GetString(), second->GetName(false).GetString());
        values.AddFieldValue(imageNumber, sets.delta.difference->GetId(), static_cast<int>(k), caption,
                             FormatTemperatureValue(first->GetThermo(), firstMax - secondMax));
    }
}

// The result holds counted references, so an image stays valid even if the set drops it while the
// frame is being made. A null document or set gives an empty list, and positions without an image
// are passed over.
ReportFrameImages GetReportFrameImages(ThermoDoc* document, int first, int count)
{
    ReportFrameImages images;
    ImageSequence* set = document ? document->GetImageSequence() : nullptr;
    for (int i = 0; set && i < count; ++i)
        if (CPreloadImage* image = set->GetFrame(first + i))
            images.emplace_back(image);
    return images;
}

bool ShowReportFrameImage(ThermoDoc* document, CPreloadImage* image, int hint)
{
    if (!document || !image)
        return false;
    // Returning early avoids selecting the frame again when the image is already on show.
    if (document->GetFramePreloadImage() == image)
        return true;
    ImageSequence* set = document->GetImageSequence();
    int index = -1;
    // The hint is the position the image had when the list was made. If images 4, 5 and 6 were
    // listed and 5 was dropped, image 6 now sits at 5; the hint 6 misses and the search from the
    // start finds it.
    if (set->GetFrame(hint) == image)
        index = hint;
    else
        for (int i = 0; i < set->GetFrameCount() && index < 0; ++i)
            if (set->GetFrame(i) == image)
                index = i;
    // Showing an image that cannot be read drops it from the set and shows another one.
    return index >= 0 && document->SelectFrame(index) && document->GetFramePreloadImage() == image;
}

void AddUnreadableImageValue(int imageNumber, CPreloadImage* image, CReportFieldValueCollection& values)
{
    if (!image)
        return;
    const CReportFieldTraits* field = GetReportFieldSets().image.fileName;
    values.AddFieldValue(imageNumber, field->GetId(), 0, field->GetLongCaption(),
                         image->GetFileName() + " (cannot be read)");
}

// The image number of a row is the position in images, not in the set, so it stays the same when
// the set shrinks. The parameter first serves just to work out the hint for each image.
void FillFrameFieldValues(ThermoDoc* document, const ReportFrameImages& images, int first,
                          CReportFieldValueCollection& values)
{
    if (!document)
        return;
    // The image on show first, without a change of frame.
    CPreloadImage* shown = document->GetFramePreloadImage();
    // This pass must come before the next one, which changes what the document shows. If the image
    // on show is not part of the frame, nothing is added here.
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i] == shown)
            FillImageFieldValues(static_cast<int>(i), document, values);
    for (size_t i = 0; i < images.size(); ++i)
    {
        // Compares with the image that was on show at the start, not the current one, so its rows
        // are not added a second time.
        if (images[i] == shown)
            continue;
        if (ShowReportFrameImage(document, images[i], first + static_cast<int>(i)))
            FillImageFieldValues(static_cast<int>(i), document, values);
        else
            AddUnreadableImageValue(static_cast<int>(i), images[i], values);
    }
}

void FillFrameFieldValues(ThermoDoc* document, int first, int count, CReportFieldValueCollection& values)
{
    // The list is fetched once, before any image is shown, so later drops from the set cannot
    // change which images belong to the frame.
    FillFrameFieldValues(document, GetReportFrameImages(document, first, count), first, values);
}

// Uses the same conversion as the field values; when it fails, or without a document, the table is
// left as it was passed in.
void FillNotationsTableData(int imageNumber, ThermoDoc* document, CNotationsTableData& table)
{
    if (!document)
        return;
    if (std::optional<Notation::CNotationSchemaPersistent> notations = ConvertedNotations(document))
        CNotationsReportFieldBuilder::CompileNotationsTableData(imageNumber, *notations, table);
}
} // namespace quarnet
