#include "korvalis/acquisition/RecordingLocation.h"

#include "basalt/CorrectFileName.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/FileSystem.h"
#include "win/Folders.h"
#include "win/Time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace quarnet
{
namespace
{
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// One piece of a pattern: literal text, or a tag with its counter width.
struct Piece
{
    enum Kind
    {
        kText,
        kCounter,
        kTime,
        kTag
    } kind;
    std::string text;
    int digits = 0;
};

std::vector<Piece> Parse(const CString& pattern)
{
    std::vector<Piece> pieces;
    const std::string p = pattern.GetString();
    size_t i = 0;
    while (i < p.size())
    {
        const size_t open = p.find('<', i);
        const size_t close = open == std::string::npos ? std::string::npos : p.find('>', open);
        if (close == std::string::npos)
        {
            pieces.push_back({Piece::kText, p.substr(i)});
            break;
        }
        if (open > i)
            pieces.push_back({Piece::kText, p.substr(i, open - i)});
        const std::string tag = p.substr(open + 1, close - open - 1);
        if (tag == "counter")
            pieces.push_back({Piece::kCounter, {}});
        else if (tag.rfind("counter:", 0) == 0)
        {
            int digits = std::atoi(tag.c_str() + 8);
            pieces.push_back({Piece::kCounter, {}, digits < 0 ? 0 : (digits > 16 ? 16 : digits)});
        }
        else if (tag == "time")
            pieces.push_back({Piece::kTime, {}});
        else if (tag == "tag")
            pieces.push_back({Piece::kTag, {}});
        // Unknown tags stand for nothing.
        i = close + 1;
    }
    return pieces;
}

// "YYYYMMDD_HHMMSS" of a date in days since 30 December 1899.
std::string FormatTime(double date)
{
    if (!std::isfinite(date) || date < -657434.0 || date > 2958465.0)
        date = 0.0;
    long long seconds = std::llround(date * 86400.0);
    long long day = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --day;
    }
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{day - 25569}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u_%02lld%02lld%02lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600, rest / 60 % 60,
                  rest % 60);
    return text;
}

double Now()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    using namespace std::chrono;
    const sys_days day{year{now.wYear} / month{now.wMonth} / std::chrono::day{now.wDay}};
    return static_cast<double>(day.time_since_epoch().count() + 25569) +
           (now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond) / 86400.0;
}

std::string RegexEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}
} // namespace

RecordingLocation::RecordingLocation(const CString& directory, const CString& pattern, int flags)
    : m_directory(directory), m_pattern(pattern), m_flags(flags)
{
}

RecordingLocation::RecordingLocation(const CString& path, int flags) : m_flags(flags)
{
    int cut = -1;
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
        {
            cut = i;
            break;
        }
    if (cut < 0)
        m_pattern = path;
    else
    {
        m_directory = path.Left(cut == 0 ? 1 : cut);
        m_pattern = path.Mid(cut + 1);
    }
}

RecordingLocation::RecordingLocation(const RecordingLocation& other)
    : IRefCounterBase(), IRefCounterT<CRefCountMultiThreadModel>(), m_directory(other.m_directory),
      m_pattern(other.m_pattern), m_flags(other.m_flags)
{
}

CRefcountPtr<RecordingLocation> RecordingLocation::InitDefault(const CString& name)
{
    char documents[MAX_PATH] = {};
    ::SHGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
    const CString product = GetProductNameWithoutCompany(CreateApplicationInfo());
    const CString clips = TranslateText("QV001915", "Clips");
    const CString folder = product.IsEmpty() ? clips : product + " " + clips;
    return CRefcountPtr<RecordingLocation>(
        new RecordingLocation(CString(documents) + "\\" + folder, name + "<counter>", kFramesInOneFile));
}

bool RecordingLocation::IsEqual(const RecordingLocation& other) const
{
    return m_directory == other.m_directory && m_pattern == other.m_pattern && m_flags == other.m_flags;
}

void RecordingLocation::SetFramesInOneFile(bool oneFile)
{
    m_flags = oneFile ? (m_flags | kFramesInOneFile) : (m_flags & ~kFramesInOneFile);
}

bool RecordingLocation::IsValid() const
{
    return !m_directory.IsEmpty() && !m_pattern.IsEmpty();
}

bool RecordingLocation::Validate(CString* message) const
{
    if (IsValid())
        return true;
    if (message)
        *message = TranslateText("SD078", "Storage location is invalid!");
    return false;
}

CString RecordingLocation::GetDirectory() const
{
    CString directory = m_directory;
    while (directory.GetLength() > 1 && IsSeparator(directory[directory.GetLength() - 1]))
        directory = directory.Left(directory.GetLength() - 1);
    return directory;
}

CString RecordingLocation::GetPathPattern() const
{
    CString path = m_directory;
    if (path.IsEmpty() || !IsSeparator(path[path.GetLength() - 1]))
        path += "\\";
    return path + m_pattern;
}

CString RecordingLocation::GetSampleFileName() const
{
    return MakeName(Now(), CString(), 1, 0);
}

CString RecordingLocation::GetPatternWithoutTags() const
{
    std::string text;
    for (const Piece& piece : Parse(m_pattern))
        if (piece.kind == Piece::kText)
            text += piece.text;
    return text.empty() ? CString() : MakeCorrectFileName(CString(text.c_str()), CString());
}

CString RecordingLocation::MakeName(double time, const CString& text, int index, int count) const
{
    std::string name;
    for (const Piece& piece : Parse(m_pattern))
        switch (piece.kind)
        {
        case Piece::kText:
            name += piece.text;
            break;
        case Piece::kCounter:
        {
            char number[32];
            std::snprintf(number, sizeof number, "%0*d", piece.digits, index);
            name += number;
            break;
        }
        case Piece::kTime:
            name += FormatTime(time);
            break;
        case Piece::kTag:
            name += text.GetString();
            break;
        }
    if (count > 0)
        name += "_" + std::to_string(count);
    return MakeCorrectFileName(CString(name.c_str()), CString());
}

int RecordingLocation::MatchCounter(const CString& name) const
{
    std::string expression;
    bool hasCounter = false;
    for (const Piece& piece : Parse(m_pattern))
        switch (piece.kind)
        {
        case Piece::kText:
            // Characters a file name cannot hold were replaced when the name was made.
            expression += RegexEscape(MakeCorrectFileName(CString(piece.text.c_str()), CString()).GetString());
            break;
        case Piece::kCounter:
            expression += hasCounter ? "\\d+" : "(\\d+)";
            hasCounter = true;
            break;
        case Piece::kTime:
            expression += "\\d{8}_\\d{6}";
            break;
        case Piece::kTag:
            expression += ".*";
            break;
        }
    if (!hasCounter)
        return 0;
    try
    {
        const std::regex re("^" + expression + "(_\\d+)?(\\..*)?$", std::regex::icase);
        std::smatch match;
        const std::string text = name.GetString();
        if (!std::regex_match(text, match, re))
            return 0;
        const std::string digits = match[1].str();
        // Counters beyond what an int holds are not ours.
        if (digits.size() > 9)
            return 0;
        return std::stoi(digits);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

RunningRecordingLocation::RunningRecordingLocation(const CRefcountPtr<RecordingLocation>& location)
    : m_location(location)
{
}

void RunningRecordingLocation::FindNextIndex(bool reuseLast)
{
    if (m_indexSearched)
        return;
    m_indexSearched = true;
    int highest = 0;
    std::error_code error;
    const std::filesystem::path directory(win::ToNativePath(m_location->GetDirectory()).GetString());
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        const int counter = m_location->MatchCounter(CString(it->path().filename().string().c_str()));
        if (counter > highest)
            highest = counter;
    }
    m_nextIndex = highest + 1;
    if (reuseLast && m_nextIndex > 1)
        --m_nextIndex;
    m_count = 0;
    m_lastName.Empty();
    m_frameIndex = 1;
    m_frameCount = 0;
}

CString RunningRecordingLocation::MakeFileName(double time, const CString& text) const
{
    return m_location->MakeName(time, text, m_nextIndex, m_count);
}

CString RunningRecordingLocation::MakeFilePath(double time, const CString& text)
{
    CString name = MakeFileName(time, text);
    if (name.CompareNoCase(m_lastName) == 0)
    {
        ++m_count;
        name = MakeFileName(time, text);
    }
    m_lastName = name;
    m_frameIndex = 1;
    m_frameCount = 0;
    CString directory = m_location->GetDirectory();
    if (directory.IsEmpty() || !IsSeparator(directory[directory.GetLength() - 1]))
        directory += "\\";
    return directory + name;
}

CString RunningRecordingLocation::MakeFramePath(double time, const CString& text)
{
    if (m_lastName.IsEmpty())
        MakeFilePath(time, text);
    CString directory = m_location->GetDirectory();
    if (directory.IsEmpty() || !IsSeparator(directory[directory.GetLength() - 1]))
        directory += "\\";
    const CString path = directory + m_lastName + "\\" + m_location->MakeName(time, text, m_frameIndex, m_frameCount);
    ++m_frameCount;
    return path;
}
} // namespace quarnet
