/*
 * Reads measurements from the sources of a thermal image: spots, lines, areas, the difference of
 * two objects, groups of one object kind, image metadata and automation conditions. A source name
 * is a kind word followed by an object part, as in "All Lines"; the kind word is matched in its
 * internal or translated form, and the object part selects what to bind. Binding comes first,
 * because IsMeasurementValid and GetValue answer from the bound state, and object sources read
 * values that Refresh copied at bind time. Deltas and groups compute nothing from pixels
 * themselves but combine the GetValue results of the sources they get from the image. Measurement
 * numbers are shared by the sources, and several raw measurements sit 10 above their temperature
 * counterparts.
 */
#include "korvalis/probes/ThermoProbes.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ProbedThermoDoc.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <strings.h>

namespace quarnet
{
namespace
{
// The comparison ignores case, so names typed or saved as "all lines" and "All Lines" select the
// same source.
bool SameText(const CString& a, const CString& b)
{
    return strcasecmp(a.GetString(), b.GetString()) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A missing image counts as temperatures, so a source built without one offers the temperature
// measurements and not the raw ones.
bool HasTemperatures(const CThermo* thermo)
{
    return thermo == nullptr || thermo->IsTemperatureSelected();
}

bool InRange(int measurement)
{
    return measurement >= 0 && measurement < e_ThermoProbeMeasurementCount;
}

// The decimal number of the whole text; false for anything else.
bool ReadNumber(const CString& text, long long& number)
{
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    if (begin == end)
        return false;
    const auto result = std::from_chars(begin, end, number);
    // Both tests are needed: the error code catches overflow and text without digits, while the
    // end pointer rejects trailing characters. "12" gives 12, "12a" and " 12" fail. A minus sign
    // is accepted, so callers check the range themselves.
    return result.ec == std::errc() && result.ptr == end;
}
} // namespace

// The smallest positive denormal double marks a value that was not computed. Unlike NaN it
// compares equal to itself, so plain == finds it, and it must be tested before any arithmetic,
// which would turn it into an ordinary looking number.
double ThermoProbeUnsetValue()
{
    return std::numeric_limits<double>::denorm_min();
}

// Splits at the first blank or tab only, so the object part may contain blanks itself. " Spot  My
// point " gives first "Spot" and rest "My point". The whole name loses its leading blanks but
// keeps the trailing ones.
void SplitSourceName(const CString& name, CString& whole, CString& first, CString& rest)
{
    whole = name;
    whole.TrimLeft();
    int at = -1;
    for (int i = 0; i < whole.GetLength(); ++i)
        if (IsBlank(whole[i]))
        {
            at = i;
            break;
        }
    // A name of one word is all kind word; the rest is emptied because the caller's string may
    // still hold an earlier result.
    if (at < 0)
    {
        first = whole;
        rest.Empty();
        return;
    }
    first = whole.Left(at);
    rest = whole.Mid(at + 1);
    rest.Trim();
}

// The blank goes in only between two non-empty parts, so a source without an object shows its bare
// kind word with nothing trailing.
CString JoinSourceName(const CString& kindPart, const CString& objectPart)
{
    if (objectPart.IsEmpty())
        return kindPart;
    if (kindPart.IsEmpty())
        return objectPart;
    return kindPart + " " + objectPart;
}

// Turns a temperature measurement into its raw counterpart: 0 to 5 move up by 10, so 3 becomes 13,
// while 17 and 18 move by 2 to 19 and 20. Other numbers, such as 6 and 7, do not depend on the
// unit and stay as they are.
int MapMeasurementForUnit(int measurement)
{
    if (measurement >= 0 && measurement <= 5)
        return measurement + 10;
    if (measurement == 17 || measurement == 18)
        return measurement + 2;
    return measurement;
}

// ---- kind words ----

CString ThermoProbeObjectBase::GetInternalName() const
{
    return InternalName(m_kind);
}

CString ThermoProbeObjectBase::GetKindDisplayName() const
{
    return TranslateText(m_key, m_text);
}

// The display word is written only on a match, and the pointer may be null when the caller just
// wants the test. MatchDisplayName is the mirror image for translated words.
bool ThermoProbeObjectBase::MatchInternalName(const CString& word, CString* display) const
{
    if (!SameText(word, GetInternalName()))
        return false;
    if (display)
        *display = GetKindDisplayName();
    return true;
}

bool ThermoProbeObjectBase::MatchDisplayName(const CString& word, CString* internal) const
{
    if (!SameText(word, GetKindDisplayName()))
        return false;
    if (internal)
        *internal = GetInternalName();
    return true;
}

// Object names are the same in both forms by default, so they pass through unchanged and this
// cannot fail. The group source overrides the pair because its object parts are words that get
// translated.
bool ThermoProbeObjectBase::ObjectNameToDisplay(const CString& part, CString& display) const
{
    display = part;
    return true;
}

bool ThermoProbeObjectBase::ObjectNameToInternal(const CString& part, CString& internal) const
{
    internal = part;
    return true;
}

// ---- object sources ----

ThermoProbeObjectSource::ThermoProbeObjectSource(e_ThermoProbeType kind, const char* key, const char* text,
                                                 CThermo* thermo)
    : ThermoProbeObjectBase(kind, key, text), m_thermo(thermo), m_temperatures(HasTemperatures(thermo))
{
}

CString ThermoProbeObjectSource::GetDisplayName() const
{
    if (!m_object)
        return GetKindDisplayName();
    return JoinSourceName(GetKindDisplayName(), GetObjectName());
}

CString ThermoProbeObjectSource::GetObjectName() const
{
    return m_object ? quarnet::GetObjectName(m_object) : CString();
}

// Computes the object on this source's image and then copies the results through Refresh. Without
// an image or an object it returns early and the earlier binding stays in place.
void ThermoProbeObjectSource::Bind(AnaObject* object, AnaFilterList* imageFilters, bool mode,
                                   FilterOutsideAccess* access)
{
    if (!m_thermo || !object)
        return;
    m_object = object;
    // An object with its own filter list is computed through those filters, together with the
    // image's; otherwise it is calculated directly on the image. Either way the object's values
    // must be up to date before Refresh reads them.
    if (AnaFilterList* own = object->GetFilterList())
        own->ApplyToObjectValues(*object, imageFilters, mode, *m_thermo, access);
    else
        object->Calculate(m_thermo);
    Refresh();
}

ThermoProbeObjectSpot::ThermoProbeObjectSpot(CThermo* thermo)
    : ThermoProbeObjectSource(e_ThermoProbeTypeSpot, "OV0299", "Spot", thermo)
{
}

int ThermoProbeObjectSpot::GetDefaultMeasurement() const
{
    return Temperatures() ? e_ThermoProbeValue : e_ThermoProbeRawValue;
}

// Only the one default measurement is offered for a spot, although GetValue answers a few more
// numbers for the benefit of groups.
bool ThermoProbeObjectSpot::IsMeasurementValid(int measurement) const
{
    return measurement == GetDefaultMeasurement();
}

// Offsets 0 to 3 all give the single spot value, since minimum, maximum and average of one point
// are the same. A group of points relies on this when it asks its members for measurement 1, 2 or
// 3, or 11 to 13 in raw mode. On failure the output is left untouched.
bool ThermoProbeObjectSpot::GetValue(int measurement, double& value) const
{
    const int m = measurement - (Temperatures() ? 0 : 10);
    // A spot outside the image, or not computed, has no value to give.
    if (!m_object || m < 0 || m > 3 || AnaPointObj::IsUnset(m_value))
        return false;
    value = m_value;
    return true;
}

void ThermoProbeObjectSpot::Refresh()
{
    const auto* spot = dynamic_cast<const AnaPointObj*>(m_object);
    // An object that is no point gets the unset mark, which GetValue then refuses to hand out.
    m_value = spot ? spot->GetValue() : ThermoProbeUnsetValue();
}

ThermoProbeObjectLine::ThermoProbeObjectLine(CThermo* thermo)
    : ThermoProbeObjectSource(e_ThermoProbeTypeLine, "S0040", "Line", thermo)
{
}

int ThermoProbeObjectLine::GetDefaultMeasurement() const
{
    return Temperatures() ? e_ThermoProbeMax : e_ThermoProbeRawMax;
}

bool ThermoProbeObjectLine::IsMeasurementValid(int measurement) const
{
    // Peaks and valleys are counts without a unit, so they are tested before the shift of 10 that
    // separates raw from temperature measurements.
    if (measurement == e_ThermoProbePeaks || measurement == e_ThermoProbeValleys)
        return true;
    const int m = measurement - (Temperatures() ? 0 : 10);
    return m >= 1 && m <= 4;
}

bool ThermoProbeObjectLine::GetValue(int measurement, double& value) const
{
    if (m_object)
    {
        if (measurement == e_ThermoProbePeaks || measurement == e_ThermoProbeValleys)
        {
            value = measurement == e_ThermoProbePeaks ? m_peaks : m_valleys;
            return true;
        }
        // Brings raw and temperature numbers to the same cases: with raw values 12 becomes 2, the
        // maximum. A number of the other unit falls outside 1 to 4 and fails, so the two units
        // cannot be mixed up.
        switch (measurement - (Temperatures() ? 0 : 10))
        {
        case 1:
            value = m_min;
            return true;
        case 2:
            value = m_max;
            return true;
        case 3:
            value = m_avg;
            return true;
        case 4:
            // The largest deviation from the average on either side. With minimum 20, average 24
            // and maximum 35 it is max(4, 11) = 11.
            value = std::max(m_avg - m_min, m_max - m_avg);
            return true;
        default:
            break;
        }
    }
    value = 0;
    return false;
}

void ThermoProbeObjectLine::Refresh()
{
    // Everything is zeroed first so that values of an earlier object cannot survive; peaks and
    // valleys stay 0 when the object is not a profile.
    m_min = m_max = m_avg = 0;
    m_peaks = m_valleys = 0;
    if (!m_object)
        return;
    m_object->GetMinMaxAvg(m_min, m_max, m_avg);
    if (const auto* line = dynamic_cast<const AnaProfObj*>(m_object))
        line->GetPeaksValleys(&m_peaks, &m_valleys);
}

ThermoProbeObjectArea::ThermoProbeObjectArea(CThermo* thermo)
    : ThermoProbeObjectSource(e_ThermoProbeTypeArea, "S0058", "Area", thermo)
{
}

int ThermoProbeObjectArea::GetDefaultMeasurement() const
{
    return Temperatures() ? e_ThermoProbeMax : e_ThermoProbeRawMax;
}

bool ThermoProbeObjectArea::IsMeasurementValid(int measurement) const
{
    if (measurement == e_ThermoProbeHistogramCount || measurement == e_ThermoProbeHistogramPercent)
        return true;
    const int m = measurement - (Temperatures() ? 0 : 10);
    return m >= 1 && m <= 5;
}

bool ThermoProbeObjectArea::GetValue(int measurement, double& value) const
{
    // The validity test up front confines the shifted number to 1 to 5, which is why the default
    // case below can stand for 5, the standard deviation.
    if (m_object && IsMeasurementValid(measurement))
    {
        if (measurement == e_ThermoProbeHistogramCount)
            value = m_count;
        else if (measurement == e_ThermoProbeHistogramPercent)
            value = m_percent;
        else
            switch (measurement - (Temperatures() ? 0 : 10))
            {
            case 1:
                value = m_min;
                break;
            case 2:
                value = m_max;
                break;
            case 3:
                value = m_avg;
                break;
            case 4:
                // An area without counted pixels keeps its unset minimum.
                value = m_min == ThermoProbeUnsetValue() ? m_min : std::max(m_avg - m_min, m_max - m_avg);
                break;
            default:
                value = m_std;
                break;
            }
        return true;
    }
    value = 0;
    return false;
}

// Copies the figures from the area's histogram, so the histogram must have been computed before;
// Bind sees to that order. The relative area is a fraction and becomes a percentage here: 0.25 is
// kept as 25.
void ThermoProbeObjectArea::Refresh()
{
    m_min = m_max = m_avg = m_std = m_count = m_percent = 0;
    const auto* area = dynamic_cast<const AnaHistObj*>(m_object);
    if (!area)
        return;
    const CHistogram& histogram = area->GetHistogram();
    histogram.GetMinMaxValueUnchecked(m_min, m_max, m_avg);
    m_std = histogram.m_stdDev;
    m_count = static_cast<double>(histogram.m_regionPixels);
    m_percent = area->GetRelativeArea() * 100.0;
}

// ---- delta ----

ThermoProbeDelta::ThermoProbeDelta(CThermo* thermo)
    : ThermoProbeObjectBase(e_ThermoProbeTypeDelta, "QV000460-2", "Delta"), m_spot(thermo), m_line(thermo),
      m_area(thermo)
{
}

// Drops both parts and both objects together. Each way of binding starts here, so a name that
// fails to resolve leaves an unbound delta and not half of the previous one.
void ThermoProbeDelta::Clear()
{
    m_first = m_second = nullptr;
    m_firstPart = m_secondPart = nullptr;
    m_firstCaption.Empty();
    m_secondCaption.Empty();
}

namespace
{
// The two trimmed captions of "first-second", both non-empty.
bool SplitCaptions(const CString& objectPart, CString& first, CString& second)
{
    // The first dash separates the captions, so the first caption cannot contain one, while the
    // second can: "L1-my-line" gives "L1" and "my-line".
    const int dash = objectPart.Find('-');
    if (dash < 0)
        return false;
    first = objectPart.Left(dash);
    second = objectPart.Mid(dash + 1);
    first.Trim();
    second.Trim();
    return !first.IsEmpty() && !second.IsEmpty();
}
} // namespace

// Looks both captions up among the given objects. If the text does not split or either object is
// not found, the delta stays cleared and GetValue returns false.
void ThermoProbeDelta::Bind(const CString& objectPart, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image)
{
    Clear();
    CString first, second;
    if (!SplitCaptions(objectPart, first, second))
        return;
    AnaObject* a = FindObjectByShortCaption(objects, first);
    AnaObject* b = FindObjectByShortCaption(objects, second);
    if (a && b)
        BindPair(a, b, image);
}

void ThermoProbeDelta::BindPair(AnaObject* first, AnaObject* second, ProbedThermoDoc* image)
{
    Clear();
    m_first = first;
    m_second = second;
    m_firstCaption = GetObjectCaption(first, false);
    m_secondCaption = GetObjectCaption(second, false);
    // The first part's source is copied before the second is bound: with shared kind sources the
    // second bind would rebind the first.
    if (image && first && second)
    {
        m_firstPart = image->GetObjectProbe(first);
        m_secondPart = image->GetObjectProbe(second);
    }
}

// Works out the kinds of the two parts from their captions alone, without objects or an image. The
// parts then point to this delta's own spot, line and area sources, which is enough to answer
// which measurements are valid and which is the default. The parts must not outlive the delta.
bool ThermoProbeDelta::ResolveKinds(const CString& objectPart)
{
    Clear();
    CString captions[2];
    const int dash = objectPart.Find('-');
    if (dash < 0)
        return false;
    captions[0] = objectPart.Left(dash);
    captions[1] = objectPart.Mid(dash + 1);
    const ThermoProbe* parts[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
    {
        CString& caption = captions[i];
        caption.Trim();
        if (caption.IsEmpty())
            return false;
        // The cast to unsigned char is required because toupper is undefined for negative values,
        // which a plain char can hold for non-ASCII text.
        const char prefix = static_cast<char>(toupper(static_cast<unsigned char>(caption[0])));
        // A leading A or L counts only when more text follows, so "A1-L2" is an area and a line,
        // whereas a caption of just "A" is taken as a spot, as is any other prefix.
        if (prefix == 'A' && caption.GetLength() > 1)
            parts[i] = &m_area;
        else if (prefix == 'L' && caption.GetLength() > 1)
            parts[i] = &m_line;
        else
            parts[i] = &m_spot;
    }
    m_firstPart = parts[0];
    m_secondPart = parts[1];
    return true;
}

int ThermoProbeDelta::GetDefaultMeasurement() const
{
    if (!m_firstPart || !m_secondPart)
        return 0;
    const int a = m_firstPart->GetDefaultMeasurement();
    if (a == m_secondPart->GetDefaultMeasurement())
        return a;
    // With different defaults, the lowest measurement valid for both parts is chosen. The 0
    // returned when there is none is also a measurement number, so IsMeasurementValid has to
    // confirm it.
    for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
        if (IsMeasurementValid(m))
            return m;
    return 0;
}

bool ThermoProbeDelta::IsMeasurementValid(int measurement) const
{
    return m_firstPart && m_secondPart && m_firstPart->IsMeasurementValid(measurement) &&
           m_secondPart->IsMeasurementValid(measurement);
}

// The result is signed and follows the order of the name: first minus second. Maxima of 50 and 42
// give 8, the swapped name gives -8. If either part has no value, there is no difference and the
// output is 0.
bool ThermoProbeDelta::GetValue(int measurement, double& value) const
{
    double a = 0, b = 0;
    if (!m_firstPart || !m_secondPart || !m_firstPart->GetValue(measurement, a) ||
        !m_secondPart->GetValue(measurement, b))
    {
        value = 0;
        return false;
    }
    value = a - b;
    return true;
}

CString ThermoProbeDelta::GetDisplayName() const
{
    if (!m_first || !m_second)
        return GetKindDisplayName();
    return JoinSourceName(GetKindDisplayName(), GetObjectName());
}

CString ThermoProbeDelta::GetObjectName() const
{
    if (!m_first && !m_second)
        return CString();
    return GetObjectCaption(m_first, false) + "-" + GetObjectCaption(m_second, false);
}

// ---- group ----

namespace
{
// Indexed by the group's kind: 0 points, 1 lines, 2 areas. These are the internal words that Parse
// expects, so their order must match the kind tests in BindKind and IsMeasurementValid.
const char* const kGroupWords[3] = {"Points", "Lines", "Areas"};
} // namespace

ThermoProbeGroup::ThermoProbeGroup(CThermo* thermo) : m_temperatures(HasTemperatures(thermo)) {}

bool ThermoProbeGroup::MatchInternalName(const CString& word, CString* display) const
{
    if (!SameText(word, "All"))
        return false;
    if (display)
        *display = TranslateText("QV002343", "All");
    return true;
}

bool ThermoProbeGroup::MatchDisplayName(const CString& word, CString* internal) const
{
    if (!SameText(word, TranslateText("QV002343", "All")))
        return false;
    if (internal)
        *internal = "All";
    return true;
}

// Unlike the base version, this fails for an unknown part, because a group's object part must be
// one of the three kind words.
bool ThermoProbeGroup::ObjectNameToDisplay(const CString& part, CString& display) const
{
    for (int kind = 0; kind < 3; ++kind)
        if (SameText(part, kGroupWords[kind]))
        {
            display = ProbeGroupDisplayName(kind);
            return true;
        }
    return false;
}

bool ThermoProbeGroup::ObjectNameToInternal(const CString& part, CString& internal) const
{
    for (int kind = 0; kind < 3; ++kind)
        if (SameText(part, ProbeGroupDisplayName(kind)))
        {
            internal = kGroupWords[kind];
            return true;
        }
    return false;
}

// Reads only the word after the first blank; the leading word is not checked here, that is the job
// of the Match methods. "All lines" gives kind 1. The text must be in internal form, since
// translated words are not recognised. Members are cleared in any case, so Parse alone yields a
// group that knows its measurements but has no values.
bool ThermoProbeGroup::Parse(const CString& name)
{
    m_members.clear();
    m_bound = 0;
    CString whole, first, rest;
    SplitSourceName(name, whole, first, rest);
    for (int kind = 0; kind < 3; ++kind)
        if (SameText(rest, kGroupWords[kind]))
        {
            m_kind = kind;
            m_bound = 1;
            break;
        }
    return m_bound != 0;
}

bool ThermoProbeGroup::Bind(const CString& name, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image)
{
    if (!Parse(name))
        return false;
    BindKind(m_kind, objects, image);
    return true;
}

void ThermoProbeGroup::BindKind(int kind, const std::vector<AnaObject*>& objects, ProbedThermoDoc* image)
{
    m_members.clear();
    m_kind = kind;
    m_bound = 1;
    // Members keep the order of the object list. Objects of other kinds, and those for which the
    // image has no source, are left out, so the group may end up bound but empty; GetValue then
    // returns false.
    for (AnaObject* object : objects)
    {
        const bool member = kind == 0 ? IsPointObject(object) : kind == 1 ? IsLineObject(object) : IsAreaObject(object);
        if (!member || !image)
            continue;
        if (const ThermoProbe* source = image->GetObjectProbe(object))
            m_members.push_back(source);
    }
}

CString ThermoProbeGroup::GetDisplayName() const
{
    const CString all = TranslateText("QV002343", "All");
    return m_bound ? JoinSourceName(all, ProbeGroupDisplayName(m_kind)) : all;
}

CString ThermoProbeGroup::GetObjectName() const
{
    return m_bound ? CString(kGroupWords[m_kind]) : CString();
}

int ThermoProbeGroup::GetDefaultMeasurement() const
{
    return m_temperatures ? e_ThermoProbeMax : e_ThermoProbeRawMax;
}

// Lists are written in temperature numbers and mapped to the image's unit before comparing. Points
// offer 1 to 3; lines add 4, 17 and 18; areas add 6 and 7 as well. For a group of lines with raw
// values this means 11 to 14, 19 and 20.
bool ThermoProbeGroup::IsMeasurementValid(int measurement) const
{
    if (!m_bound)
        return false;
    std::vector<int> valid = {1, 2, 3};
    if (m_kind >= 1)
        valid.insert(valid.end(), {4, 17, 18});
    if (m_kind == 2)
        valid.insert(valid.end(), {6, 7});
    for (int m : valid)
        if ((m_temperatures ? m : MapMeasurementForUnit(m)) == measurement)
            return true;
    return false;
}

// Asks each member for one measurement and folds the answers into one number. The asked number can
// differ from the requested one, and numbers without a case of their own take the maximum.
bool ThermoProbeGroup::GetValue(int measurement, double& value) const
{
    if (!m_bound || m_members.empty() || !InRange(measurement))
        return false;
    int asked = measurement;
    e_ThermoProbeAggregateMethod method = e_ThermoProbeAggregateMaximum;
    switch (measurement)
    {
    // 17 is the smallest of the members' maxima and 18 the largest of their minima, with 19 and 20
    // as the raw pair. For lines with maxima 40 and 55, measurement 17 gives 40, while measurement
    // 2 gives 55.
    case 17:
        asked = 2;
        method = e_ThermoProbeAggregateMinimum;
        break;
    case 18:
        asked = 1;
        break;
    case 19:
        asked = 12;
        method = e_ThermoProbeAggregateMinimum;
        break;
    case 20:
        asked = 11;
        break;
    case 1:
    case 11:
        method = e_ThermoProbeAggregateMinimum;
        break;
    case 3:
    case 7:
    case 13:
        method = e_ThermoProbeAggregateAverage;
        break;
    case 6:
        method = e_ThermoProbeAggregateSum;
        break;
    default:
        break;
    }
    const ThermoProbeAggregateFunction aggregate = AggregateFunction(method);
    const int count = static_cast<int>(m_members.size());
    double accumulator = 0;
    for (int i = 0; i < count; ++i)
    {
        double member = 0;
        // One member without a value fails the whole group, so a sum or average is not quietly
        // taken over fewer objects than the group has.
        if (!m_members[static_cast<size_t>(i)]->GetValue(asked, member))
            return false;
        // The flag marks the first member, when the accumulator still holds its starting 0 and not
        // a value of the group; otherwise that 0 could win a minimum.
        accumulator = aggregate(member, accumulator, i == 0, count);
    }
    value = accumulator;
    return true;
}

// ---- metadata ----

ThermoProbeMetadata::ThermoProbeMetadata(CThermo* thermo)
    : ThermoProbeObjectBase(e_ThermoProbeTypeMetadata, "QV001638A", "Metadata"),
      m_expert(IsExpertFeaturesEnabled() != 0), m_thermo(thermo)
{
}

namespace
{
bool IsEmptyImage(const CThermo* image)
{
    return !image || image->m_width <= 0 || image->m_height <= 0;
}
} // namespace

// An empty object part selects the first image of the composite. Otherwise the part is a number
// counted from 1, so "3" selects index 2. Zero, numbers beyond the image count, other text and
// images without pixels leave the source unbound.
void ThermoProbeMetadata::Bind(const CString& objectPart)
{
    m_image = nullptr;
    m_number.Empty();
    if (!m_thermo)
        return;
    const CompositeThermo composite = CompositeThermo::Of(m_thermo);
    if (objectPart.IsEmpty())
    {
        m_image = composite.GetImage(0);
        return;
    }
    long long number = 0;
    if (!ReadNumber(objectPart, number) || number < 1 || number > composite.GetImageCount())
        return;
    const CThermo* image = composite.GetImage(static_cast<int>(number - 1));
    if (IsEmptyImage(image))
        return;
    m_image = image;
    m_number = objectPart;
}

// The position counts only images that have pixels, but the stored number is the image's place in
// the whole composite. If the second of three images is empty, position 1 selects number "3",
// which Bind resolves to the same image.
void ThermoProbeMetadata::BindAt(int position)
{
    m_image = nullptr;
    m_number.Empty();
    if (!m_thermo)
        return;
    const CompositeThermo composite = CompositeThermo::Of(m_thermo);
    int seen = 0;
    for (int i = 0; i < composite.GetImageCount(); ++i)
    {
        const CThermo* image = composite.GetImage(i);
        if (IsEmptyImage(image))
            continue;
        if (seen++ == position)
        {
            m_image = image;
            m_number.Format("%d", i + 1);
            return;
        }
    }
}

CString ThermoProbeMetadata::GetDisplayName() const
{
    return JoinSourceName(GetKindDisplayName(), m_number);
}

CString ThermoProbeMetadata::GetObjectName() const
{
    return m_number;
}

// With an image, a measurement is valid only if the bound image actually has a value for it, so
// the answer depends on an earlier Bind. Without one, the list below tells what metadata can offer
// in general.
bool ThermoProbeMetadata::IsMeasurementValid(int measurement) const
{
    if (m_thermo)
    {
        double value = 0;
        return GetValue(measurement, value);
    }
    switch (measurement)
    {
    case 8:
    case 9:
    case 16:
    case 21:
    case 22:
        return true;
    case 26:
        return m_expert;
    default:
        return false;
    }
}

bool ThermoProbeMetadata::GetValue(int measurement, double& value) const
{
    if (!m_image)
        return false;
    switch (measurement)
    {
    case 8:
    case 9:
    case 16:
        return m_image->m_metadataValues && m_image->m_metadataValues->GetValue(measurement == 8   ? 0
                                                                                : measurement == 9 ? 1
                                                                                                   : 2,
                                                                                value);
    case 21:
        value = m_image->m_timeSpan * 1000.0;
        return true;
    case 22:
        // The presence flag distinguishes a stored number of 0 from no number at all.
        if (!m_image->m_metadataNumberPresence)
            return false;
        value = m_image->m_metadataNumber;
        return true;
    case 26:
        if (!m_expert)
            return false;
        value = (m_image->m_valueFlags & CThermo::vfMarkedFrame) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// ---- condition state ----

CString FormatConditionPart(const CString& name, int64_t part)
{
    if (part < 0)
        return name;
    CString text;
    text.Format("%s::P%lld", name.GetString(), static_cast<long long>(part) + 1);
    return text;
}

// The reverse of FormatConditionPart: "Check::P3" gives "Check" and part 2. If no number of at
// least 1 follows the first "::P", the entire text is kept as the name with part -1.
void ParseConditionPart(const CString& text, CString& name, int64_t& part)
{
    name = text;
    part = -1;
    const int at = text.Find("::P");
    if (at < 0)
        return;
    long long number = 0;
    if (!ReadNumber(text.Mid(at + 3), number) || number - 1 < 0)
        return;
    name = text.Left(at);
    part = number - 1;
}

ThermoProbeConditionState::ThermoProbeConditionState(CThermo* thermo, KaloAutomationState* state)
    : ThermoProbeObjectBase(e_ThermoProbeTypeCondition, "RU036", "Condition"), m_expert(IsExpertFeaturesEnabled() != 0),
      m_state(state ? state : GetThermoAutomationState(thermo))
{
}

ThermoProbeConditionState::~ThermoProbeConditionState() = default;

// Builds the selectable entries afresh on each call, so a position is meaningful only while the
// condition states stay the same. Hidden functions are left out.
std::vector<ThermoProbeConditionState::Entry> ThermoProbeConditionState::Enumerate() const
{
    std::vector<Entry> entries;
    if (!m_state)
        return entries;
    for (const KaloConditionState& condition : m_state->GetConditionStates())
    {
        if (IsHiddenActionFunction(condition.name))
            continue;
        entries.push_back(Entry{condition.name, -1});
        // Parts are listed after their condition, in expert mode only and from two parts up. A
        // condition with three parts gives four entries, one with a single part gives one, because
        // GetValue reads that part through the whole condition.
        if (m_expert && condition.parts.size() >= 2)
            for (const KaloConditionPart& part : condition.parts)
                entries.push_back(Entry{condition.name, part.id});
    }
    return entries;
}

int ThermoProbeConditionState::GetEntryCount() const
{
    return static_cast<int>(Enumerate().size());
}

// The name is not checked against the existing conditions; an unknown one shows up as a failing
// GetValue.
void ThermoProbeConditionState::Bind(const CString& objectPart)
{
    ParseConditionPart(objectPart, m_name, m_part);
}

void ThermoProbeConditionState::BindAt(int position)
{
    m_name.Empty();
    m_part = -1;
    const std::vector<Entry> entries = Enumerate();
    if (position < 0 || position >= static_cast<int>(entries.size()))
        return;
    m_name = entries[static_cast<size_t>(position)].name;
    m_part = entries[static_cast<size_t>(position)].part;
}

CString ThermoProbeConditionState::GetDisplayName() const
{
    return JoinSourceName(GetKindDisplayName(), GetObjectName());
}

CString ThermoProbeConditionState::GetObjectName() const
{
    return FormatConditionPart(m_name, m_part);
}

bool ThermoProbeConditionState::GetValue(int measurement, double& value) const
{
    if (!m_state)
        return false;
    for (const KaloConditionState& condition : m_state->GetConditionStates())
    {
        if (!IsSameActionFunction(condition.name, m_name))
            continue;
        // A whole condition with no parts or several has a state but no single pair of values, so
        // only the state can be read. With exactly one part, the code goes on and takes the values
        // from it.
        if (m_part == -1 && condition.parts.size() != 1)
        {
            if (measurement != e_ThermoProbeConditionState)
                return false;
            value = condition.state;
            return true;
        }
        const KaloConditionPart* part = nullptr;
        for (const KaloConditionPart& p : condition.parts)
            if (m_part == -1 || p.id == m_part)
            {
                part = &p;
                break;
            }
        if (!part)
            return false;
        switch (measurement)
        {
        case e_ThermoProbeConditionState:
            // Even when a single part supplies the values, the state of a whole condition comes
            // from the condition itself.
            value = m_part == -1 ? condition.state : part->state;
            return true;
        case e_ThermoProbeConditionValue1:
            value = part->value1;
            return true;
        case e_ThermoProbeConditionValue2:
            value = part->value2;
            return true;
        default:
            return false;
        }
    }
    return false;
}

// With a state at hand, the bound condition must have the value right now; without one, only the
// kind of measurement counts. In both cases the two values are reserved for expert mode, which
// GetValue itself does not check.
bool ThermoProbeConditionState::IsMeasurementValid(int measurement) const
{
    if (m_state)
    {
        double value = 0;
        if (!GetValue(measurement, value))
            return false;
    }
    if (measurement == e_ThermoProbeConditionState)
        return true;
    return m_expert && (measurement == e_ThermoProbeConditionValue1 || measurement == e_ThermoProbeConditionValue2);
}
} // namespace quarnet
