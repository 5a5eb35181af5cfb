#include "basalt/NameBuilder.h"

#include "basalt/OleDate.h"
#include "win/FileSystem.h"
#include "win/Time.h"

#include <fnmatch.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace quarnet
{
namespace
{
constexpr int kMaxDigits = 16;

struct Piece
{
    enum Kind
    {
        kText,
        kCounter,
        kDate,
        kHour,
        kTime,
        kFrameTag,
        kExternal
    } kind;
    std::string text; // the literal text, or the tag's name
    int digits = 0;
};

// "counter" or "counter:N" with N a number; digits receives N clamped to 0..16.
bool IsCounterTag(const std::string& tag, int* digits)
{
    if (tag == "counter")
    {
        if (digits)
            *digits = 0;
        return true;
    }
    if (tag.rfind("counter:", 0) != 0 || tag.size() == 8 || tag.size() > 12)
        return false;
    int value = 0;
    for (size_t i = 8; i < tag.size(); ++i)
    {
        if (tag[i] < '0' || tag[i] > '9')
            return false;
        value = value * 10 + (tag[i] - '0');
    }
    if (digits)
        *digits = value > kMaxDigits ? kMaxDigits : value;
    return true;
}

std::vector<Piece> Parse(const std::string& p)
{
    std::vector<Piece> pieces;
    auto addText = [&pieces](const std::string& text)
    {
        if (text.empty())
            return;
        if (!pieces.empty() && pieces.back().kind == Piece::kText)
            pieces.back().text += text;
        else
            pieces.push_back({Piece::kText, text});
    };
    size_t i = 0;
    while (i < p.size())
    {
        const size_t open = p.find('<', i);
        if (open == std::string::npos)
        {
            addText(p.substr(i));
            break;
        }
        const size_t close = p.find('>', open + 1);
        const size_t nextOpen = p.find('<', open + 1);
        if (close == std::string::npos)
        {
            addText(p.substr(i));
            break;
        }
        if (nextOpen < close)
        {
            // "<" before another tag's "<" is plain text.
            addText(p.substr(i, nextOpen - i));
            i = nextOpen;
            continue;
        }
        addText(p.substr(i, open - i));
        const std::string tag = p.substr(open + 1, close - open - 1);
        int digits = 0;
        if (IsCounterTag(tag, &digits))
            pieces.push_back({Piece::kCounter, tag, digits});
        else if (tag == "date")
            pieces.push_back({Piece::kDate, tag});
        else if (tag == "hour")
            pieces.push_back({Piece::kHour, tag});
        else if (tag == "time")
            pieces.push_back({Piece::kTime, tag});
        else if (tag == "tag")
            pieces.push_back({Piece::kFrameTag, tag});
        else
            pieces.push_back({Piece::kExternal, tag});
        i = close + 1;
    }
    return pieces;
}

std::string Number(int value, int digits)
{
    char text[48];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

double NowLocal()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    double date = 0.0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return date;
}

// A literal character as it stands once the name was made a valid file name.
char CorrectedChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos ? '_' : c;
}

bool IsEndTrimmed(char c)
{
    return c == ' ' || c == '.';
}

// Where a literal part of a pattern stands in the made name, as far as the pattern tells.
struct LiteralPlace
{
    bool surelyFirst = false;   // nothing can come before it
    bool maybeFirst = false;    // what comes before may be nothing once blanks and dots are trimmed
    bool maybeAfterDot = false; // the piece before may end with a dot
    bool maybeLast = false;     // what comes after may be nothing
};

// The expression of a literal part of a pattern as it reads in names made a valid file name
// (MakeCorrectFileName): refused characters became "_"; blanks and dots at both ends of the
// whole name went; then the second dot of each ".." became "_", so a run of dots reads "._._.".
// Where the pattern cannot tell (a frame tag before or after), every form that may come out is
// let through: reading more names only raises the next index.
std::string LiteralExpression(const std::string& raw, const LiteralPlace& place, bool optionalLastUnderscore)
{
    std::string text(raw.size(), ' ');
    std::transform(raw.begin(), raw.end(), text.begin(), CorrectedChar);
    size_t lead = 0;
    while (lead < text.size() && IsEndTrimmed(text[lead]))
        ++lead;

    std::string expression;
    size_t from = 0;
    bool unknownRun = place.maybeAfterDot; // the parity of the first run of dots is not known
    if (place.surelyFirst)
    {
        from = lead;
        unknownRun = false;
    }
    else if (place.maybeFirst && lead > 0)
    {
        expression += "[ ._]*";
        from = lead;
        unknownRun = false;
    }
    size_t to = text.size();
    if (place.maybeLast)
        while (to > from && IsEndTrimmed(text[to - 1]))
            --to;
    size_t dots = 0; // dots so far in the current run
    auto emit = [&](size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i)
        {
            const char c = text[i];
            if (c != '.')
            {
                dots = 0;
                unknownRun = false;
                if (optionalLastUnderscore && i + 1 == text.size() && c == '_')
                    expression += "_?";
                else
                    expression += RegExScreen(CString(std::string(1, c))).str();
                continue;
            }
            expression += unknownRun ? "[._]" : (dots % 2 == 0 ? "\\." : "_");
            ++dots;
        }
    };
    emit(from, to);
    if (to < text.size())
    {
        // Blanks and dots that end the name go when nothing follows them.
        expression += "(?:";
        emit(to, text.size());
        expression += ")?";
    }
    return expression;
}

// Walks the capturing groups an expression opens (not inside a class, not "(?"): counts them in
// groups, and answers where the group numbered stop opens (npos when there are fewer; stop 0 walks
// the whole expression).
size_t WalkGroups(const std::string& expression, int stop, int& groups)
{
    groups = 0;
    bool inClass = false;
    for (size_t i = 0; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (c == '\\')
            ++i;
        else if (inClass)
            inClass = c != ']';
        else if (c == '[')
            inClass = true;
        else if (c == '(' && (i + 1 >= expression.size() || expression[i + 1] != '?') && ++groups == stop)
            return i;
    }
    return std::string::npos;
}

// The number of capturing groups an expression opens.
int CountGroups(const std::string& expression)
{
    int groups = 0;
    WalkGroups(expression, 0, groups);
    return groups;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Takes "<counter>" or "<counter:N>" (N from 1 to 16 without leading zero, the form
// MakeNameWithTags writes) from the end of text.
bool TakeCounterSuffix(std::string& text, int& digits)
{
    static const std::regex counter("<counter(?::([1-9][0-9]?))?>$");
    std::smatch match;
    if (!std::regex_search(text, match, counter))
        return false;
    int value = match[1].matched ? std::stoi(match[1].str()) : 0;
    if (value > kMaxDigits)
        return false;
    digits = value;
    text.erase(static_cast<size_t>(match.position(0)));
    return true;
}

// Whether the piece stands for digits only (a counter, a date or a time).
bool MakesDigits(const Piece& piece)
{
    return piece.kind == Piece::kCounter || piece.kind == Piece::kDate || piece.kind == Piece::kHour ||
           piece.kind == Piece::kTime;
}

const char* const kFrameTagSuffix = "_<tag>";
const char* const kAnyText = ".*";
} // namespace

namespace
{
std::string Fill(const std::string& pattern, const NameBuilderData& data, NameTagReplacer* replacer, bool sample)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    SplitOleDate(&data.time, &year, &month, &day, &hour, &minute, &second, &ms);
    std::string name;
    for (const Piece& piece : Parse(pattern))
        switch (piece.kind)
        {
        case Piece::kText:
            name += piece.text;
            break;
        case Piece::kCounter:
            name += Number(data.index, piece.digits);
            break;
        case Piece::kDate:
            name += Number(year, 4) + Number(month, 2) + Number(day, 2);
            break;
        case Piece::kHour:
            name += Number(hour, 2);
            break;
        case Piece::kTime:
            name += Number(hour, 2) + Number(minute, 2) + Number(second, 2);
            break;
        case Piece::kFrameTag:
            name += data.text.str();
            break;
        case Piece::kExternal:
            if (replacer)
                name += (sample ? replacer->GetTagSampleValue(CString(piece.text))
                                : replacer->GetTagValue(CString(piece.text)))
                            .str();
            break;
        }
    if (data.perFrame)
        name += "_" + Number(data.count, 6);
    else if (data.count > 0)
        name += "_" + std::to_string(data.count);
    return name;
}
} // namespace

CString CNameBuilder::MakeName(const CString& pattern, const NameBuilderData& data) const
{
    return CString(Fill(pattern.str(), data, m_replacer, false));
}

CString CNameBuilder::MakeSampleName(const CString& pattern) const
{
    NameBuilderData data;
    data.time = NowLocal();
    data.text = "FrameTag";
    return CString(Fill(pattern.str(), data, m_replacer, true));
}

CString CNameBuilder::MakeRegexp(const CString& pattern, int& counterGroup) const
{
    counterGroup = 0;
    int groups = 0;
    std::string expression;
    bool lastWasAny = false; // the expression ends with a frame tag's ".*"
    const std::vector<Piece> pieces = Parse(pattern.str());
    // The expressions of the program's tags; an empty one stands for a tag that adds nothing.
    std::vector<std::string> external(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].kind == Piece::kExternal && m_replacer)
            external[i] = m_replacer->GetTagRegexp(CString(pieces[i].text)).str();
    // Whether a piece may come out as nothing once the name's ends were trimmed.
    const auto mayVanish = [&](size_t i)
    {
        const Piece& piece = pieces[i];
        if (piece.kind == Piece::kText)
            return std::all_of(piece.text.begin(), piece.text.end(),
                               [](char c) { return IsEndTrimmed(CorrectedChar(c)); });
        return piece.kind == Piece::kFrameTag || (piece.kind == Piece::kExternal && external[i].empty());
    };
    std::vector<bool> maybeLast(pieces.size(), true);
    for (size_t i = pieces.size(); i-- > 1;)
        maybeLast[i - 1] = maybeLast[i] && mayVanish(i);
    LiteralPlace place;
    place.surelyFirst = place.maybeFirst = true;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const Piece& piece = pieces[i];
        const LiteralPlace placeBefore = place;
        if (!mayVanish(i))
            place.surelyFirst = place.maybeFirst = false;
        else if (piece.kind == Piece::kFrameTag)
            place.surelyFirst = false;
        if (piece.kind == Piece::kFrameTag || (piece.kind == Piece::kExternal && !external[i].empty()))
            place.maybeAfterDot = true;
        else if (piece.kind == Piece::kText)
            place.maybeAfterDot = CorrectedChar(piece.text.back()) == '.';
        else if (piece.kind != Piece::kExternal)
            place.maybeAfterDot = false;
        // Tags that add nothing (an external tag without replacer) keep frame tags adjacent.
        const size_t before = expression.size();
        const bool wasAny = lastWasAny;
        lastWasAny = false;
        switch (piece.kind)
        {
        case Piece::kText:
        {
            std::string kept;
            for (const char c : piece.text)
                kept += CorrectedChar(c);
            if (placeBefore.surelyFirst)
                kept.erase(0, kept.find_first_not_of(" ."));
            // The "_" between a name and its counter may be missing: names made before the counter
            // was set apart ("project11" for "project1_<counter>") keep counting on.
            const bool nameBeforeCounter = i + 1 < pieces.size() && pieces[i + 1].kind == Piece::kCounter &&
                                           !kept.empty() && kept.back() == '_' &&
                                           (kept.size() > 1 || (i > 0 && !MakesDigits(pieces[i - 1])));
            LiteralPlace here = placeBefore;
            here.maybeLast = maybeLast[i];
            expression += LiteralExpression(piece.text, here, nameBeforeCounter);
            break;
        }
        case Piece::kCounter:
            if (counterGroup == 0)
            {
                expression += "([0-9]+)";
                counterGroup = ++groups;
            }
            else
                expression += "[0-9]+";
            break;
        case Piece::kDate:
            expression += "[0-9]{8}";
            break;
        case Piece::kHour:
            expression += "[0-9]{2}";
            break;
        case Piece::kTime:
            expression += "[0-9]{6}";
            break;
        case Piece::kFrameTag:
            // Adjacent frame tags match as one: ".*.*" says nothing more than ".*".
            if (!wasAny)
                expression += kAnyText;
            lastWasAny = true;
            continue;
        case Piece::kExternal:
            expression += external[i];
            groups += CountGroups(external[i]);
            break;
        }
        if (expression.size() == before)
            lastWasAny = wasAny;
    }
    // The repeat count, then an extension.
    expression += "(?:_[0-9]+)?(?:\\..*)?";
    return CString(expression);
}

CString CNameBuilder::MakeNameWithTags(const SimplifiedNameBuilderTags& tags)
{
    const int digits = tags.digits < 0 ? 0 : (tags.digits > kMaxDigits ? kMaxDigits : tags.digits);
    const std::string counter = digits == 0 ? "<counter>" : "<counter:" + std::to_string(digits) + ">";
    std::string pattern = tags.nameText.str();
    switch (tags.mode)
    {
    case e_UniqueDateCounter:
        pattern += "_<date>_" + counter;
        break;
    case e_UniqueDateHourCounter:
        pattern += "_<date>_<hour>_" + counter;
        break;
    case e_UniqueDateTime:
        pattern += "_<date>_<time>";
        break;
    case e_UniqueCustomTags:
        break;
    default:
        // The name and the counter stay apart, as in the other modes: "project1" with counter 1 is
        // "project1_1", not "project11".
        pattern += "_" + counter;
        break;
    }
    if (tags.frameTag)
        pattern += kFrameTagSuffix;
    return CString(pattern);
}

void CNameBuilder::ConvertToSimplifiedTags(const CString& pattern, SimplifiedNameBuilderTags& tags)
{
    std::string text = pattern.str();
    tags.frameTag = EndsWith(text, kFrameTagSuffix);
    if (tags.frameTag)
        text.erase(text.size() - std::string(kFrameTagSuffix).size());
    int digits = 0;
    std::string rest = text;
    if (EndsWith(rest, "_<date>_<time>"))
    {
        tags.mode = e_UniqueDateTime;
        tags.digits = 0;
        rest.erase(rest.size() - 14);
    }
    else if (TakeCounterSuffix(rest, digits))
    {
        tags.digits = digits;
        if (EndsWith(rest, "_<date>_<hour>_"))
        {
            tags.mode = e_UniqueDateHourCounter;
            rest.erase(rest.size() - 15);
        }
        else if (EndsWith(rest, "_<date>_"))
        {
            tags.mode = e_UniqueDateCounter;
            rest.erase(rest.size() - 8);
        }
        else if (EndsWith(rest, "_"))
        {
            tags.mode = e_UniqueCounter;
            rest.erase(rest.size() - 1);
        }
        else
        {
            // A counter right after the name (the form of earlier defaults) is kept as typed.
            tags.mode = e_UniqueCustomTags;
            tags.digits = 0;
            rest = text;
        }
    }
    else
    {
        tags.mode = e_UniqueCustomTags;
        tags.digits = 0;
    }
    tags.nameText = CString(rest);
}

CString CNameBuilder::ClearTags(const CString& pattern)
{
    std::string text;
    for (const Piece& piece : Parse(pattern.str()))
        if (piece.kind == Piece::kText)
            text += piece.text;
    return CString(text);
}

bool CNameBuilder::TestTags(const CString& pattern, const std::function<bool(const CString&)>& test)
{
    for (const Piece& piece : Parse(pattern.str()))
        if (piece.kind != Piece::kText && test(CString(piece.text)))
            return true;
    return false;
}

bool CNameBuilder::IsTimeTag(const CString& tag)
{
    return tag == "date" || tag == "hour" || tag == "time";
}

bool CNameBuilder::IsFrameTagTag(const CString& tag)
{
    return tag == "tag";
}

bool CNameBuilder::IsUnique(const CString& text)
{
    return TestTags(text, [](const CString& tag) { return tag == "time" || IsCounterTag(tag.str(), nullptr); });
}

FileNameNextIndexFinder::FileNameNextIndexFinder(const CString& regexp, int counterGroup, const CString& mask)
    : m_regexp(regexp), m_group(counterGroup), m_mask(mask.IsEmpty() ? CString("*") : mask)
{
}

namespace
{
constexpr const char* kCounterGroup = "([0-9]+)";

// Where the given capturing group of an expression opens; npos when it has fewer.
size_t GroupOpening(const std::string& expression, int group)
{
    int groups = 0;
    return group > 0 ? WalkGroups(expression, group, groups) : std::string::npos;
}

// The most digits a counter has whose next index an int still holds.
constexpr size_t kMaxCounterDigits = std::numeric_limits<int>::digits10 + 1;

// The counter's value from its digits; -1 when no int would hold the next index.
int CounterValue(std::string_view digits)
{
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(first);
    if (digits.size() > kMaxCounterDigits || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    long long value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value < std::numeric_limits<int>::max() ? static_cast<int>(value) : -1;
}

// The text before and after the counter, each matched whole: a name can be read in more than one
// way (a frame tag that ends in digits or holds "_", a repeat count after the counter), and
// every reading's counter counts.
struct CounterReadings
{
    std::unique_ptr<RE2> before, after;

    CounterReadings(const std::string& expression, int group, const RE2::Options& options)
    {
        const size_t at = GroupOpening(expression, group);
        if (at == std::string::npos || expression.compare(at, std::strlen(kCounterGroup), kCounterGroup) != 0)
            return;
        auto head = std::make_unique<RE2>("(?:" + expression.substr(0, at) + ")", options);
        auto tail = std::make_unique<RE2>("(?:" + expression.substr(at + std::strlen(kCounterGroup)) + ")", options);
        if (head->ok() && tail->ok())
        {
            before = std::move(head);
            after = std::move(tail);
        }
    }

    explicit operator bool() const { return before != nullptr; }

    // The highest counter above 0 that any reading of the name gives; -1 when none does. A
    // reading's counter is a run of digits that the text before and the text after match around;
    // for each place it may start, its ends are tried from the longest counter an int holds
    // down, so each place costs a few matches.
    int Highest(const std::string& name) const
    {
        const auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(name[at])) != 0; };
        int highest = -1;
        for (size_t start = 0; start < name.size(); ++start)
        {
            if (!digit(start) || !RE2::FullMatch(re2::StringPiece(name.data(), start), *before))
                continue;
            size_t significant = start; // the first digit that is not a leading zero
            while (significant < name.size() && name[significant] == '0')
                ++significant;
            size_t last = significant; // one past the last digit that may still belong to it
            while (last < name.size() && digit(last) && last - significant < kMaxCounterDigits)
                ++last;
            for (size_t end = last; end > significant; --end)
            {
                const int value = CounterValue(std::string_view(name).substr(start, end - start));
                if (value < 0)
                    continue; // beyond what an int holds: a shorter reading may still count
                if (value <= highest)
                    break; // shorter ones give less
                if (RE2::FullMatch(re2::StringPiece(name.data() + end, name.size() - end), *after))
                {
                    highest = value;
                    break;
                }
            }
        }
        return highest;
    }
};
} // namespace

int FileNameNextIndexFinder::FindNextIndex(const CString& folder) const
{
    if (m_group <= 0 || folder.IsEmpty())
        return 1;
    // A matcher without backtracking: each reading costs time linear in the name's length,
    // whatever the pattern (adjacent frame tags, the external tags' expressions).
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    auto expression = std::make_unique<RE2>(m_regexp.str(), options);
    if (!expression->ok())
    {
        // A pattern's text that is no UTF-8 is matched byte by byte, as the names it made are.
        options.set_encoding(RE2::Options::EncodingLatin1);
        expression = std::make_unique<RE2>(m_regexp.str(), options);
    }
    if (!expression->ok() || expression->NumberOfCapturingGroups() < m_group)
        return 1;
    const CounterReadings readings(m_regexp.str(), m_group, options);
    std::vector<re2::StringPiece> groups(static_cast<size_t>(m_group) + 1);
    int highest = 0;
    std::error_code error;
    const std::filesystem::path directory(win::ToNativePath(folder).str());
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (fnmatch(m_mask.GetString(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        if (!expression->Match(name, 0, name.size(), RE2::ANCHOR_BOTH, groups.data(), static_cast<int>(groups.size())))
            continue;
        int value = -1;
        if (readings)
            value = readings.Highest(name);
        else
        {
            // an expression not made by MakeRegexp: the matcher's one reading
            const re2::StringPiece counter = groups[static_cast<size_t>(m_group)];
            if (counter.data() != nullptr)
                value = CounterValue(std::string_view(counter.data(), counter.size()));
        }
        if (value > highest)
            highest = value;
    }
    return highest + 1;
}

CString RegExScreen(const CString& text)
{
    std::string out;
    for (const char c : text.str())
    {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return CString(out);
}
} // namespace quarnet
