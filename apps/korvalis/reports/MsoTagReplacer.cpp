/*
 * Turns one report tag into text taken from the most recently created thermogram document.
 * ReplaceTags strips the percent signs and offers the inner text to a fixed list of replacers
 * until one returns non-zero. The spot, line and area replacers cut the text into a leading word,
 * a kind and an object name with NextWord and look the object up with FindNamedObject, while the
 * image and note replacers compare the whole text. A replacer that returns 0 passes the tag on,
 * and a tag nobody takes comes back unchanged.
 */
#include "korvalis/reports/MsoTagReplacer.h"

#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

#include <cstring>

namespace quarnet
{
namespace
{
constexpr int kPointFamily = 1;
constexpr int kLineFamily = 3;
constexpr int kAreaFamily = 8;

bool IsSeparator(char c)
{
    // strchr also finds the terminating zero of its list, so a zero character has to be ruled out
    // separately.
    return std::strchr(" \t()[]_", c) != nullptr && c != '\0';
}

bool InFamily(const AnaObject* object, int family)
{
    switch (family)
    {
    case kPointFamily:
        return IsPointObject(object);
    case kLineFamily:
        return IsLineObject(object);
    case kAreaFamily:
        return IsAreaObject(object);
    default:
        return false;
    }
}

bool Is(const CString& word, const char* name)
{
    // Tag words match in either case, so "spot value" works like "SPOT VALUE".
    return word.CompareNoCase(name) == 0;
}

// The display range bound as a temperature, converted while the document's correction is in
// force; the thermogram's own correction state comes back afterwards.
CString CorrectedScaleText(CThermo* thermo, ThermoDoc* document, double raw)
{
    double value = 0;
    {
        // The inner block ends the scope before T2S runs: only the I2T conversion sees the
        // document's correction.
        std::unique_ptr<ThermoCorrectionScope> scope;
        GetDocumentCorrectionParameters(scope, thermo, document);
        value = thermo->I2T(raw);
    }
    return T2S(thermo, value);
}

// Takes the object's own emissivity if it has one, else that of its thermogram, and 1.0 when there
// is no thermogram either.
CString EmissivityOf(const AnaObject* object)
{
    double emissivity = 0, ambient = 0;
    if (!object->GetEmissivityAndAmbient(emissivity, ambient))
    {
        const CThermo* thermo = object->GetThermo();
        emissivity = thermo ? thermo->m_emissivity : 1.0;
    }
    return Emissivity2S(emissivity);
}
} // namespace

CMsoTagReplacer::CMsoTagReplacer()
{
    m_replacers.push_back(std::make_unique<trTVSInfo>());
    m_replacers.push_back(std::make_unique<trSpot>());
    m_replacers.push_back(std::make_unique<trArea>());
    m_replacers.push_back(std::make_unique<trLine>());
    // The note replacer gets the address of the member, not its present value, so a source set
    // later through SetNoteSource is still found.
    m_replacers.push_back(std::make_unique<trNote>(&m_noteSource));
}

CMsoTagReplacer& CMsoTagReplacer::Instance()
{
    // Made once, also when the first calls come from several threads at a time.
    static CMsoTagReplacer instance;
    return instance;
}

CString CMsoTagReplacer::ReplaceTags(const CString& tag)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    // The length test comes first because a lone "%" would otherwise pass as both its opening and
    // its closing sign. "%%" gets through with an empty inner text, which no replacer takes.
    if (!document || tag.GetLength() < 2 || tag[0] != '%' || tag[tag.GetLength() - 1] != '%')
        return tag;
    CString inner = tag.Mid(1, tag.GetLength() - 2);
    inner.Trim();
    for (const std::unique_ptr<tr>& replacer : m_replacers)
    {
        // Each replacer starts with a fresh text.
        CString text;
        if (replacer->Replace(document, inner, text))
            return text;
    }
    return tag;
}

// Taking words from "SPOT_VALUE(SP1)" gives "SPOT" and leaves "VALUE(SP1)", then "VALUE" leaving
// "SP1)", then "SP1" leaving nothing. A further call returns an empty word, which is how a missing
// name shows up in the replacers.
CString CMsoTagReplacer::NextWord(CString& text)
{
    const std::string& s = text.str();
    size_t at = 0;
    while (at < s.size() && IsSeparator(s[at]))
        ++at;
    const size_t begin = at;
    while (at < s.size() && !IsSeparator(s[at]))
        ++at;
    CString word(s.substr(begin, at - begin));
    while (at < s.size() && IsSeparator(s[at]))
        ++at;
    text = CString(s.substr(at));
    return word;
}

AnaObject* CMsoTagReplacer::FindNamedObject(ThermoDoc* document, int family, const CString& name)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    if (!objects)
        return nullptr;
    AnaObject* first = nullptr;
    int count = 0;
    for (AnaObject* object : objects->GetObjects())
    {
        if (!InFamily(object, family))
            continue;
        // A match by name wins at once, even after other objects of the family; the fallback is
        // decided only when the whole list has been seen.
        if (!name.IsEmpty() && object->HasName(name))
            return object;
        if (!first)
            first = object;
        ++count;
    }
    // With SP1 as the only spot, a tag asking for SP9 is answered from SP1. With SP1 and SP2 it
    // gets null, but a tag without a name gets the first of the two.
    if (count == 1 || (name.IsEmpty() && count > 0))
        return first;
    return nullptr;
}

int CMsoTagReplacer::trSpot::Replace(ThermoDoc* document, const CString& tag, CString& text)
{
    // Words are cut from a copy, as the tag itself is constant and goes on to the next replacer if
    // this one declines.
    CString rest = tag;
    if (!Is(NextWord(rest), "SPOT"))
        return 0;
    const CString kind = NextWord(rest);
    const CString name = NextWord(rest);
    const bool value = Is(kind, "VALUE"), emissivity = Is(kind, "EMIS");
    if (!value && !emissivity)
        return 0;
    AnaObject* spot = FindNamedObject(document, kPointFamily, name);
    if (!spot)
        return 0;
    if (emissivity)
    {
        text = EmissivityOf(spot);
        return 1;
    }
    double reading = 0;
    if (const auto* point = dynamic_cast<const AnaPointObj*>(spot))
        reading = point->GetValue();
    else
    {
        // A member of the point family that is not an AnaPointObj is read through its extremes,
        // and its maximum serves as the reading.
        double minimum = 0, average = 0;
        spot->GetMinMaxAvg(minimum, reading, average);
    }
    text = T2SU(spot->GetThermo(), reading, -1, 1);
    return 1;
}

// Handles lines and areas alike: the derived class decides through MatchesTag which leading word
// is its own and through FindObject which family is searched. "AREA MAX AR1" thus reaches trArea,
// which looks for AR1 among the areas.
int CMsoTagReplacer::trMinMaxAvrEmis::Replace(ThermoDoc* document, const CString& tag, CString& text)
{
    CString rest = tag;
    if (!MatchesTag(NextWord(rest)))
        return 0;
    const CString kind = NextWord(rest);
    const CString name = NextWord(rest);
    const bool minimum = Is(kind, "MIN"), maximum = Is(kind, "MAX"), average = Is(kind, "AVG") || Is(kind, "AVR"),
               emissivity = Is(kind, "EMIS");
    if (!minimum && !maximum && !average && !emissivity)
        return 0;
    AnaObject* object = FindObject(document, name);
    if (!object)
        return 0;
    if (emissivity)
    {
        text = EmissivityOf(object);
        return 1;
    }
    double low = 0, high = 0, mean = 0;
    object->GetMinMaxAvg(low, high, mean);
    // The average is what remains, since a kind other than the four accepted ones has already
    // returned.
    text = T2SU(object->GetThermo(), minimum ? low : maximum ? high : mean, -1, 1);
    return 1;
}

int CMsoTagReplacer::trArea::MatchesTag(const CString& firstWord)
{
    return Is(firstWord, "AREA") ? 1 : 0;
}

AnaObject* CMsoTagReplacer::trArea::FindObject(ThermoDoc* document, const CString& name)
{
    return FindNamedObject(document, kAreaFamily, name);
}

int CMsoTagReplacer::trLine::MatchesTag(const CString& firstWord)
{
    return Is(firstWord, "LINE") ? 1 : 0;
}

AnaObject* CMsoTagReplacer::trLine::FindObject(ThermoDoc* document, const CString& name)
{
    return FindNamedObject(document, kLineFamily, name);
}

// Compares the whole inner text instead of splitting it, because names such as IMAGE_DATE contain
// the underscore that NextWord treats as a separator. The unit tag "U" is answered first, as it
// needs no thermogram.
int CMsoTagReplacer::trTVSInfo::Replace(ThermoDoc* document, const CString& tag, CString& text)
{
    if (Is(tag, "U"))
    {
        text = TempUnitConv().GetUnitString();
        return 1;
    }
    CThermo* thermo = document->GetThermo();
    if (!thermo)
        return 0;
    if (Is(tag, "CAMERA"))
    {
        CKaloType* type = CKalo::GetType(thermo->m_typeId);
        // An unknown type yields an empty text but still counts as answered, so the tag disappears
        // from the report.
        text = type ? type->GetCameraName(thermo) : CString();
    }
    else if (Is(tag, "IMAGE_FILENAME"))
        text = document->GetImageFileName();
    else if (Is(tag, "IMAGE_DATE"))
        text = FormatOleDate(&thermo->m_dateTime);
    else if (Is(tag, "IMAGE_TIME"))
        text = FormatOleTime(&thermo->m_dateTime);
    else if (Is(tag, "IMAGE_EMIS"))
        text = Emissivity2S(thermo->m_emissivity);
    else if (Is(tag, "IMAGE_AMBIENT"))
        text = T2S(thermo, thermo->m_ambient);
    else if (Is(tag, "IMAGE_SCALEMIN"))
        text = CorrectedScaleText(thermo, document, thermo->m_displayMin);
    else if (Is(tag, "IMAGE_SCALEMAX"))
        text = CorrectedScaleText(thermo, document, thermo->m_displayMax);
    else if (Is(tag, "IMAGE_SENSITIVITY"))
        text.Format("%.2f", thermo->m_sensitivity);
    else if (Is(tag, "IMAGE_MESSAGE"))
        text = CString(thermo->m_message);
    else
        return 0;
    return 1;
}

int CMsoTagReplacer::trNote::Replace(ThermoDoc*, const CString& tag, CString& text)
{
    if (!Is(tag, "NOTE"))
        return 0;
    // The source is read at each call; without one the tag is still answered, with an empty note.
    text = (m_source && *m_source) ? (*m_source)->GetNote() : CString();
    return 1;
}
} // namespace quarnet
