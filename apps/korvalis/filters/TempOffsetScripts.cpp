#include "korvalis/filters/TempOffsetScripts.h"

#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/probes/ProbedThermoDoc.h"

#include <charconv>
#include <climits>
#include <cmath>
// GCC 12 reports the std::function members inside std::regex's compiled states as possibly
// uninitialised; they are not (a known false alarm of the library's inlined copies).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

// Scripts longer than kMaxOffsetScriptLength are syntax errors before any regular expression
// sees them: libstdc++'s matcher recurses once per character it consumes, so some 40,000
// characters overflow the stack. 4096 leaves a wide margin (also for worker threads and the
// sanitizer's larger frames) and still holds several hundred table entries, far more than a
// one-line script is ever given.

namespace quarnet
{
namespace
{
constexpr auto kSyntax = std::regex::ECMAScript | std::regex::icase;

#define NUMBER_PATTERN "[-+]?[0-9]*\\.?[0-9]+"
#define MEASUREMENT_PATTERN "((?:area|point|line)\\s+(?:\\d+)\\s+(?:min|max|avr|avg|val))"

const std::regex& ReferencePattern()
{
    static const std::regex pattern("reference\\s+" MEASUREMENT_PATTERN "\\s+(" NUMBER_PATTERN ")\\s*$", kSyntax);
    return pattern;
}

const std::regex& TablePattern()
{
    static const std::regex pattern("table\\s+(linear\\s+)?" MEASUREMENT_PATTERN "((?:\\s+" NUMBER_PATTERN
                                    "\\s*:\\s*" NUMBER_PATTERN ")*)\\s*",
                                    kSyntax);
    return pattern;
}

const std::regex& PairPattern()
{
    static const std::regex pattern("(" NUMBER_PATTERN ")\\s*\\:\\s*(" NUMBER_PATTERN ")", kSyntax);
    return pattern;
}

const std::regex& MeasurementSplitPattern()
{
    static const std::regex pattern("(\\S+)\\s+(\\d+)\\s+(\\S+)", kSyntax);
    return pattern;
}

// The first flag word's bit of image formats whose reference correction is implemented.
constexpr uint32_t kReferenceCorrectionSupported = 0x40000000u;

const char kReferenceSyntax[] =
    "Syntax error.\nUsage: reference area|point|line <object_index> min|max|avg|val <temperature value>";
const char kTableSyntax[] = "Syntax error.\nUsage: table [linear] <measurement> <value_pair> <value_pair>...\n"
                            "       <measurement>: area|point|line <object_index> min|max|avg|val\n"
                            "       <value_pair>: <measurement_value> : <offset_value>";
const char kUnexpected[] = "Unexpected regex error.";

void SetError(CString* error, const CString& text)
{
    if (error)
        *error = text;
}

// A number the patterns admitted: optional sign, digits, optional point; no exponent. Read
// without regard to the process's locale (the point is always the decimal separator).
double ToDouble(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    double value = 0.0;
    std::from_chars(begin, end, value);
    return negative ? -value : value;
}

// The measurement's words and number; false for a word the names do not know or a number that is
// not a count from 1.
bool SplitMeasurement(const std::string& text, ObjectMeasurementKey& id)
{
    std::smatch parts;
    if (!std::regex_match(text, parts, MeasurementSplitPattern()) || parts.size() != 4)
        return false;
    e_ThermoProbeType type{};
    if (!FromInternalName(CString(parts.str(1)), type))
        return false;
    const std::string number = parts.str(2);
    long long n = 0;
    const auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (code != std::errc() || end != number.data() + number.size() || n < 1 || n > INT_MAX)
        return false;
    e_ThermoProbeMeasurement kind{};
    if (!FromInternalName(CString(parts.str(3)), kind))
        return false;
    id.measurement = static_cast<int>(kind);
    id.index = static_cast<int>(n - 1);
    id.kind = static_cast<BYTE>(type);
    return true;
}

CString MeasurementNotAvailable(const ObjectMeasurementKey& id)
{
    CString text;
    text.Format("Measurement '%s' does not exist or is not supported.", FormatMeasurementId(id).GetString());
    return text;
}

// Whether a reference value can be reached from the measurement's current value.
bool CheckReference(const ObjectMeasurementKey& id, double reference, FilterOutsideAccess* access, CString* error)
{
    if (!access)
        return true;
    double measured = 0.0;
    if (!access->GetMeasurement(id, &measured))
    {
        SetError(error, MeasurementNotAvailable(id));
        return false;
    }
    const CThermo* thermo = access->GetThermo();
    if (!thermo)
        return true;
    if (!SupportsReferenceCorrection(thermo))
    {
        SetError(error, "Reference correction is not implemented for this image format.");
        return false;
    }
    const double one = 1.0;
    const double limit =
        IsTemperatureSelected(thermo) ? 100.0 * CurrentTemperatureUnit().DeltaFromKelvin(&one) : 10000.0;
    if (std::fabs(measured - reference) > limit)
    {
        CString text;
        text.Format("Difference between the reference value (%s) and the measured value (%s = %s) is too big "
                    "(>%s). Correction won't be possible.",
                    T2SU(thermo, reference, -1, 1).GetString(), FormatMeasurementId(id).GetString(),
                    T2SU(thermo, measured, -1, 1).GetString(), T2SU(thermo, limit, -1, 1).GetString());
        SetError(error, text);
        return false;
    }
    return true;
}
} // namespace

void TempOffsetScriptParserTable::Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script,
                                        FilterOutsideAccess* access, CString* error) const
{
    calculator = nullptr;
    if (script.GetLength() > kMaxOffsetScriptLength)
    {
        SetError(error, kTableSyntax);
        return;
    }
    try
    {
        const std::string& text = script.str();
        std::smatch match;
        if (!std::regex_match(text, match, TablePattern()) || match.size() != 4)
        {
            SetError(error, kTableSyntax);
            return;
        }
        const bool linear = match[1].matched && match[1].length() > 0;
        ObjectMeasurementKey id;
        if (!SplitMeasurement(match.str(2), id))
        {
            SetError(error, kUnexpected);
            return;
        }
        TempOffsetCalculatorTable::Table table;
        const std::string pairs = match.str(3);
        for (std::sregex_iterator it(pairs.begin(), pairs.end(), PairPattern()), end; it != end; ++it)
            table.emplace(ToDouble(it->str(1)), ToDouble(it->str(2))); // a repeated value keeps the first
        if (access && !access->GetMeasurement(id, nullptr))
        {
            SetError(error, MeasurementNotAvailable(id));
            return;
        }
        if (table.size() < 2)
        {
            SetError(error, "Table must contain at least two entries.");
            return;
        }
        calculator = new TempOffsetCalculatorTable(linear, id, std::move(table));
    }
    catch (const std::regex_error&)
    {
        calculator = nullptr;
    }
}

void TempOffsetScriptParserReference::Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script,
                                            FilterOutsideAccess* access, CString* error) const
{
    calculator = nullptr;
    if (script.GetLength() > kMaxOffsetScriptLength)
    {
        SetError(error, kReferenceSyntax);
        return;
    }
    try
    {
        const std::string& text = script.str();
        std::smatch match;
        if (!std::regex_match(text, match, ReferencePattern()) || match.size() != 3)
        {
            SetError(error, kReferenceSyntax);
            return;
        }
        ObjectMeasurementKey id;
        if (!SplitMeasurement(match.str(1), id))
        {
            SetError(error, kUnexpected);
            return;
        }
        const double reference = ToDouble(match.str(2));
        if (!CheckReference(id, reference, access, error))
            return;
        calculator = new TempOffsetCalculatorReference(id, reference);
    }
    catch (const std::regex_error&)
    {
        calculator = nullptr;
    }
}

const std::vector<CRefcountPtr<TempOffsetScriptParser>>& TempOffsetScriptParsers()
{
    // Never destroyed: calculators may still be made while static objects go away.
    static const auto* parsers = new std::vector<CRefcountPtr<TempOffsetScriptParser>>{
        CRefcountPtr<TempOffsetScriptParser>(new TempOffsetScriptParserTable),
        CRefcountPtr<TempOffsetScriptParser>(new TempOffsetScriptParserReference)};
    return *parsers;
}

CString FirstWord(const CString& text)
{
    const int end = text.FindOneOf(" \n\r\t");
    return end < 0 ? text : text.Left(end);
}

TempOffsetScriptParser* FindScriptParser(const CString& script)
{
    CString first = FirstWord(script);
    first.MakeLower();
    for (const auto& parser : TempOffsetScriptParsers())
    {
        CString word;
        parser->GetBeginWord(word);
        if (word == first)
            return parser;
    }
    return nullptr;
}

bool ValidateOffsetScript(const CString& script, bool mainOffset, FilterOutsideAccess* access, CString& error)
{
    TempOffsetScriptParser* parser = FindScriptParser(script);
    if (!parser)
    {
        CString words;
        for (const auto& registered : TempOffsetScriptParsers())
        {
            CString word;
            registered->GetBeginWord(word);
            if (!words.IsEmpty())
                words += " or ";
            words += "'" + word + "'";
        }
        error.Format("Script begin word is invalid, should be: %s.", words.GetString());
        return false;
    }
    if (parser->IsMainOffsetOnly() && !mainOffset)
    {
        error.Format("Script '%s' can only be used as the main offset, not as a filter.",
                     FirstWord(script).GetString());
        return false;
    }
    CRefcountPtr<TempOffsetCalculator> calculator;
    parser->Parse(calculator, script, access, &error);
    return calculator != nullptr;
}

bool SupportsReferenceCorrection(const CThermo* thermo)
{
    return thermo && (thermo->m_presence & kReferenceCorrectionSupported) != 0;
}

CRefcountPtr<TempOffsetCalculator> CreateTempOffsetCalculator(const CString& script)
{
    CRefcountPtr<TempOffsetCalculator> calculator;
    if (TempOffsetScriptParser* parser = FindScriptParser(script))
        parser->Parse(calculator, script, nullptr, nullptr);
    return calculator;
}
} // namespace quarnet
