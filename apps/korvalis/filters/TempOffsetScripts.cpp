#include "korvalis/filters/TempOffsetScripts.h"

#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/probes/ProbedThermoDoc.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

// Scripts longer than kMaxOffsetScriptLength are syntax errors before they are read, as they always
// were; the reading itself goes once over the characters, so no script, however it is made, takes
// longer to refuse than to read.

namespace quarnet
{
namespace
{
// Reads a script word by word, with the character classes the script syntax has always used:
// white space is blank, tab, line feed, vertical tab, form feed and carriage return; words compare
// without regard to the case of ASCII letters. Every step moves forward, so a script is read in
// one pass whatever it holds.
class ScriptScanner
{
public:
    explicit ScriptScanner(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_at == m_text.size(); }

    // Skips white space; the number of characters skipped.
    size_t SkipSpaces()
    {
        const size_t from = m_at;
        while (m_at < m_text.size() && IsSpace(m_text[m_at]))
            ++m_at;
        return m_at - from;
    }

    // The characters up to the next white space or the end, consumed.
    std::string_view Word()
    {
        const size_t from = m_at;
        while (m_at < m_text.size() && !IsSpace(m_text[m_at]))
            ++m_at;
        return m_text.substr(from, m_at - from);
    }

    // A number: an optional sign, then digits with at most one point that is followed by a digit
    // ("5", "-1.5", ".5"; not "5." nor an exponent). A number ends at white space, a colon or the
    // end: its characters are the whole run of digits and points, which must have that form.
    bool Number(std::string_view& number)
    {
        const size_t from = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
            ++m_at;
        const size_t run = m_at;
        size_t points = 0;
        while (m_at < m_text.size() && (IsDigit(m_text[m_at]) || m_text[m_at] == '.'))
            points += m_text[m_at++] == '.' ? 1 : 0;
        number = m_text.substr(from, m_at - from);
        return m_at > run && points <= 1 && IsDigit(m_text[m_at - 1]);
    }

    // Consumes the character when it comes next.
    bool Take(char c)
    {
        if (m_at == m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool SameWord(std::string_view word, std::string_view lower)
    {
        if (word.size() != lower.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
        {
            const char c = word[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i])
                return false;
        }
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// The three words of a measurement: area|point|line, an index of digits, min|max|avr|avg|val.
struct MeasurementWords
{
    std::string_view type, index, kind;
};

// Reads "<word> <digits> <word>" with white space between; the words must be the syntax's own.
// The scanner is left right after the third word.
bool ReadMeasurement(ScriptScanner& in, MeasurementWords& words)
{
    words.type = in.Word();
    if (!ScriptScanner::SameWord(words.type, "area") && !ScriptScanner::SameWord(words.type, "point") &&
        !ScriptScanner::SameWord(words.type, "line"))
        return false;
    if (in.SkipSpaces() == 0)
        return false;
    words.index = in.Word();
    if (words.index.empty())
        return false;
    for (const char c : words.index)
        if (!ScriptScanner::IsDigit(c))
            return false;
    if (in.SkipSpaces() == 0)
        return false;
    words.kind = in.Word();
    for (const char* kind : {"min", "max", "avr", "avg", "val"})
        if (ScriptScanner::SameWord(words.kind, kind))
            return true;
    return false;
}

// The first word of the script, compared with the parser's, and the white space after it.
bool ReadBeginWord(ScriptScanner& in, std::string_view word)
{
    return ScriptScanner::SameWord(in.Word(), word) && in.SkipSpaces() > 0;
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

// A number the scanner admitted: optional sign, digits, optional point; no exponent. Read
// without regard to the process's locale (the point is always the decimal separator).
double ToDouble(std::string_view text)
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
bool SplitMeasurement(const MeasurementWords& words, ObjectMeasurementKey& id)
{
    e_ThermoProbeType type{};
    if (!FromInternalName(CString(std::string(words.type).c_str()), type))
        return false;
    long long n = 0;
    const auto [end, code] = std::from_chars(words.index.data(), words.index.data() + words.index.size(), n);
    if (code != std::errc() || end != words.index.data() + words.index.size() || n < 1 || n > INT_MAX)
        return false;
    e_ThermoProbeMeasurement kind{};
    if (!FromInternalName(CString(std::string(words.kind).c_str()), kind))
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
    // table [linear] <measurement> then pairs "<value> : <offset>", each after white space, and
    // white space at the end.
    ScriptScanner in(script.str());
    MeasurementWords words;
    bool linear = false;
    bool syntax = ReadBeginWord(in, "table");
    if (syntax)
    {
        ScriptScanner afterTable = in;
        if (ScriptScanner::SameWord(afterTable.Word(), "linear") && afterTable.SkipSpaces() > 0)
        {
            linear = true;
            in = afterTable;
        }
        syntax = ReadMeasurement(in, words);
    }
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    while (syntax)
    {
        const size_t spaces = in.SkipSpaces();
        if (in.AtEnd())
            break;
        std::string_view value, offset;
        syntax = spaces > 0 && in.Number(value);
        if (syntax)
        {
            in.SkipSpaces();
            syntax = in.Take(':');
        }
        if (syntax)
        {
            in.SkipSpaces();
            syntax = in.Number(offset);
        }
        if (syntax)
            pairs.emplace_back(value, offset);
    }
    if (!syntax)
    {
        SetError(error, kTableSyntax);
        return;
    }
    ObjectMeasurementKey id;
    if (!SplitMeasurement(words, id))
    {
        SetError(error, kUnexpected);
        return;
    }
    TempOffsetCalculatorTable::Table table;
    for (const auto& [value, offset] : pairs)
        table.emplace(ToDouble(value), ToDouble(offset)); // a repeated value keeps the first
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

void TempOffsetScriptParserReference::Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script,
                                            FilterOutsideAccess* access, CString* error) const
{
    calculator = nullptr;
    if (script.GetLength() > kMaxOffsetScriptLength)
    {
        SetError(error, kReferenceSyntax);
        return;
    }
    // reference <measurement> <temperature>, white space at the end.
    ScriptScanner in(script.str());
    MeasurementWords words;
    std::string_view number;
    bool syntax =
        ReadBeginWord(in, "reference") && ReadMeasurement(in, words) && in.SkipSpaces() > 0 && in.Number(number);
    if (syntax)
    {
        in.SkipSpaces();
        syntax = in.AtEnd();
    }
    if (!syntax)
    {
        SetError(error, kReferenceSyntax);
        return;
    }
    ObjectMeasurementKey id;
    if (!SplitMeasurement(words, id))
    {
        SetError(error, kUnexpected);
        return;
    }
    const double reference = ToDouble(number);
    if (!CheckReference(id, reference, access, error))
        return;
    calculator = new TempOffsetCalculatorReference(id, reference);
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
