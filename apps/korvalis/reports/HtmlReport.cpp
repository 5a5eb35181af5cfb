#include "korvalis/reports/HtmlReport.h"

#include "afx/CommonDialogs.h"
#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/HtmlTagHandlers.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "shell/ShellExecute.h"
#include "win/Exception.h"
#include "win/FileFind.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"
#include "win/Time.h"
#include "win/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

CString& TemplateFolderOverride()
{
    static CString folder;
    return folder;
}

fs::path NativePath(const CString& path)
{
    return fs::path(win::ToNativePath(path).GetString());
}

// One line of a text file without its line end; false at the end of the file.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty() || text.find(from) == std::string::npos)
        return;
    // Built anew, so that a long line with many occurrences costs its length once.
    std::string result;
    size_t at = 0;
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, at))
    {
        result.append(text, at, found - at);
        result += to;
        at = found + from.size();
    }
    result.append(text, at, std::string::npos);
    text = std::move(result);
}

// Translates the marked texts of a template line. Underscores of the template stand for
// themselves; ":::" is the template's way to write the separator between key and default.
void TranslateLine(std::string& line)
{
    static const std::string kUnderline = "@!ULINE!@";
    ReplaceAll(line, "_", kUnderline);
    ReplaceAll(line, ":::", "_");
    // Only marked texts are looked up: a plain text with an underscore is no key.
    if (line.find("**(") != std::string::npos)
        line = CTranslatorCSV::Instance().Translate(CString(line)).str();
    ReplaceAll(line, kUnderline, "_");
}

struct FoundTag
{
    size_t begin = 0; // the first "%"
    size_t end = 0;   // after the closing "%%"
    std::string text; // between the signs
};

// The next "%%...%%" on the text from the position; a "%%" without a closing one is plain text.
bool NextTag(const std::string& text, size_t from, FoundTag& tag)
{
    const size_t open = text.find("%%", from);
    if (open == std::string::npos)
        return false;
    const size_t close = text.find("%%", open + 2);
    if (close == std::string::npos)
        return false;
    tag.begin = open;
    tag.end = close + 2;
    tag.text = text.substr(open + 2, close - open - 2);
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string TagName(const std::string& text)
{
    const auto blank = std::find_if(text.begin(), text.end(), IsBlank);
    return std::string(text.begin(), blank);
}

// The name and the number of a tag text; false when what follows the name is no int.
bool ParseTag(const std::string& text, int defaultNumber, std::string& name, int& number)
{
    name = TagName(text);
    size_t first = name.size();
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    number = defaultNumber;
    if (first == last)
        return true;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    const auto [ptr, error] = std::from_chars(begin, end, number);
    return error == std::errc() && ptr == end;
}

void Add(long long& sum, long long weight)
{
    sum = std::min<long long>(sum + weight, INT_MAX);
}

int Clamp(long long sum)
{
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

// The reason of an errno value, or of a name that stands for no regular file (win/RegularFile.h).
CString Reason(int error)
{
    return win::RegularFileErrorText(error);
}

// A text file written line by line through one descriptor, so that a refusal of the file system
// (a full disk, a file size limit) is known with the system's reason instead of a stream's
// failure flag.
class TextFileWriter
{
public:
    explicit TextFileWriter(const CString& path)
    {
        m_fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            m_error = errno;
    }
    ~TextFileWriter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Line(const std::string& text)
    {
        m_buffer += text;
        m_buffer += '\n';
        if (m_buffer.size() >= kFlushBytes)
            Flush();
    }
    // 0 when every byte reached the file, else the errno of the first failure.
    int Close()
    {
        Flush();
        if (m_fd >= 0 && ::close(m_fd) != 0 && !m_error)
            m_error = errno;
        m_fd = -1;
        return m_error;
    }
    int Error() const { return m_error; }

private:
    static constexpr size_t kFlushBytes = 1 << 16;
    void Flush()
    {
        if (m_fd >= 0 && !m_error)
            m_error = win::WriteAll(m_fd, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    int m_fd = -1;
    int m_error = 0;
    std::string m_buffer;
};

// Copies the file over the target (made or emptied first); 0, or the errno of the first failure
// (win::kNotARegularFile for a source that is no regular file), whose partial target is removed.
int CopyWholeFile(const fs::path& from, const fs::path& to)
{
    int error = 0;
    const int in = win::OpenRegularFileForReading(CString(from.c_str()), error);
    if (in < 0)
        return error;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
    {
        error = errno;
        ::close(in);
        return error;
    }
    error = win::CopyAll(in, out);
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    if (error)
        ::unlink(to.c_str());
    return error;
}
} // namespace

HtmlReport::HtmlReport()
{
    for (const char* name : {"POINTV", "POINTN"})
        m_tags[name] = std::make_unique<tagh_point>();
    for (const char* name : {"TVSSYSTEM", "TVSNAME", "TVSDATE", "TVSTIME", "TVSEMISSIVITY", "TVSAMBIENT", "TVSMIN",
                             "TVSMAX", "TVSSENSITIVITY", "TVSMESSAGE"})
        m_tags[name] = std::make_unique<tagh_tvs>();
    m_tags["TIMAGE"] = std::make_unique<tagh_timage>();
    m_tags["VIMAGE"] = std::make_unique<tagh_vimage>();
    for (const char* name : {"HISTOGRAM", "PROFILE", "PROFHIST", "HISTPROF"})
        m_tags[name] = std::make_unique<tagh_thistprof>();
}

HtmlReport::~HtmlReport() = default;

CString HtmlReport::GetTemplateFolder()
{
    if (!TemplateFolderOverride().IsEmpty())
        return TemplateFolderOverride();
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    if (!info)
        return CString();
    return GetPathToExe() + "/HTMLReport/" + info->GetCompanyName() + "/";
}

void HtmlReport::SetTemplateFolderOverride(const CString& folder)
{
    TemplateFolderOverride() = folder;
}

void HtmlReport::Run()
{
    if (PrepareOutput())
        Generate(false);
}

bool HtmlReport::PrepareOutput()
{
    CFileDialog dialog(FALSE, "html", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "HTML Files(*.html)|*.html||");
    if (dialog.DoModal() != IDOK)
        return false;
    m_outputPath = dialog.GetPathName();
    if (m_outputPath.IsEmpty())
        return false;
    CString folder = GetTemplateFolder();
    if (folder.IsEmpty())
        return false;
    if (folder.Right(1) != "/" && folder.Right(1) != "\\")
        folder += "/";
    // The page would take the place of a template or its support file and destroy what every
    // later report needs.
    if (IsTemplateFolderFile(folder, m_outputPath))
    {
        CString text;
        text.Format("The report page cannot be written over a file of the report templates:\n%s",
                    m_outputPath.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!ChooseTemplate(folder))
        return false;

    const int slash = std::max(m_outputPath.ReverseFind('\\'), m_outputPath.ReverseFind('/'));
    m_dataFolderPath = m_outputPath.Left(slash + 1) + MakeDataFolderName();
    const int nameAt = std::max(m_dataFolderPath.ReverseFind('\\'), m_dataFolderPath.ReverseFind('/'));
    m_dataFolderName = m_dataFolderPath.Mid(nameAt + 1);

    // The template goes to the new page's place beside the output, not over an earlier page: that
    // one is replaced only by a whole new page.
    std::error_code error;
    const fs::path partial = NativePath(GetPartialPagePath());
    // What a run that ended before its page was whole left there.
    fs::remove(partial, error);
    if (const int copied = CopyWholeFile(NativePath(m_templatePath), partial))
    {
        ReportFailure(m_outputPath + ": " + Reason(copied));
        return false;
    }
    // A data folder of the same second belongs to an earlier page as well, and stays.
    m_madeDataFolder = !fs::exists(NativePath(m_dataFolderPath), error);
    m_writtenPictures.clear();
    // The data folder goes with a page that cannot be made: the page is what the user asked for.
    int refused = 0;
    if (!CopyTemplateData(folder + "index_data", m_dataFolderPath, &refused))
    {
        fs::remove(partial, error);
        RemoveNewDataFolder();
        ReportFailure(m_outputPath + ": " + Reason(refused));
        return false;
    }
    return true;
}

CString HtmlReport::GetPartialPagePath() const
{
    return m_outputPath + "~new";
}

void HtmlReport::RemoveNewDataFolder()
{
    std::error_code error;
    // In the folder of an earlier page only the pictures of this page go.
    if (!m_madeDataFolder)
    {
        for (const CString& picture : m_writtenPictures)
            fs::remove(NativePath(picture), error);
        m_writtenPictures.clear();
        return;
    }
    m_writtenPictures.clear();
    if (m_dataFolderPath.IsEmpty())
        return;
    fs::remove_all(NativePath(m_dataFolderPath), error);
    m_madeDataFolder = false;
}

void HtmlReport::ReportFailure(const CString& why)
{
    const CString text = "Report page was not created successfully.";
    // What the system refused goes to its log as well, at the time it happened, not when the box
    // is closed; a template that makes no page is the template's fault, which the box tells.
    if (!why.IsEmpty())
    {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        SystemLog::Instance().AddError("Report page was not created successfully: " + why, now);
    }
    AfxMessageBox(why.IsEmpty() ? text : text + "\n" + why, MB_OK | MB_ICONERROR);
}

bool HtmlReport::ChooseTemplate(const CString& folder)
{
    long long bestFailed = INT_MAX, bestOk = 0;
    CString chosen;
    CString pattern = folder;
    if (!pattern.IsEmpty() && pattern.Right(1) != "/" && pattern.Right(1) != "\\")
        pattern += "/";
    CFileFind find;
    for (BOOL more = find.FindFile(pattern + "*.html"); more;)
    {
        more = find.FindNextFile();
        if (find.IsDirectory())
            continue;
        m_templatePath = find.GetFilePath();
        const auto [failed, ok] = Generate(true);
        if (failed < bestFailed || ok > bestOk)
        {
            chosen = m_templatePath;
            bestFailed = failed;
            bestOk = ok;
        }
    }
    m_templatePath = chosen;
    return !chosen.IsEmpty();
}

std::pair<int, int> HtmlReport::Generate(bool countOnly)
{
    for (auto& [name, handler] : m_tags)
        handler->SetCountOnly(countOnly);
    const bool writing = !countOnly;

    long long failed = 0, ok = 0;
    bool broken = false;
    // The file and the system's reason when the file system refused the page or a picture of it.
    CString why;
    const CString partial = GetPartialPagePath();
    {
        // Counting reads the template only; the page is written beside the output and takes the
        // output's place only when whole, so an earlier page stays until then.
        // Only a regular file is read, and the open never waits (a FIFO named like a template).
        win::RegularFileStream in(m_templatePath);
        if (in.OpenError() != 0)
        {
            broken = true;
            why = m_templatePath + ": " + Reason(in.OpenError());
        }
        std::optional<TextFileWriter> out;
        if (!broken && writing)
        {
            out.emplace(partial);
            if (!out->IsOpen())
            {
                broken = true;
                why = m_outputPath + ": " + Reason(out->Error());
            }
        }

        ThermoDoc* document = ThermoDoc::GetLastCreated();
        AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
        // Number-free bodies (the image's values, its pictures) never fail an item; no real list
        // has more items than the image has objects.
        const int maxItems = std::max(1, objects ? objects->GetCount() : 0);

        // A tag of the table answered with the item number as default; the weight goes to the sums.
        const auto handle = [this, &why, &broken](const std::string& tagText, int defaultNumber, std::string& text,
                                                  long long& okSum, long long& failedSum)
        {
            std::string name;
            int number = 0;
            const bool parsed = ParseTag(tagText, defaultNumber, name, number);
            const auto entry = m_tags.find(CString(name));
            if (!parsed || entry == m_tags.end())
            {
                Add(failedSum, 1);
                return false;
            }
            tag_handler& handler = *entry->second;
            const int weight = handler.GetWeight();
            TagContext context;
            context.name = CString(name);
            context.index = number == INT_MIN ? INT_MIN : number - 1;
            context.dataFolderPath = m_dataFolderPath;
            context.dataFolderName = m_dataFolderName;
            CString refused;
            context.refused = &refused;
            context.written = &m_writtenPictures;
            CString replacement;
            if (!handler.Handle(context, replacement))
            {
                // A picture the file system refused is no tag the image cannot fill: the page
                // cannot be made. The picture goes with the data folder, so the page is named.
                if (!refused.IsEmpty() && !broken)
                {
                    broken = true;
                    why = m_outputPath + ": " + refused;
                }
                Add(failedSum, weight);
                return false;
            }
            Add(okSum, weight);
            text = replacement.str();
            return true;
        };
        // Item n of a list body: (succeeded, its text, its weight).
        const auto expand = [&handle](const std::string& body, int n, std::string& text, long long& weight)
        {
            text.clear();
            long long itemOk = 0, itemFailed = 0;
            bool anyFailed = false;
            FoundTag tag;
            size_t at = 0;
            for (; NextTag(body, at, tag); at = tag.end)
            {
                text.append(body, at, tag.begin - at);
                std::string replacement;
                if (handle(tag.text, n, replacement, itemOk, itemFailed))
                    text += replacement;
                else
                {
                    anyFailed = true;
                    text.append(body, tag.begin, tag.end - tag.begin);
                }
            }
            text.append(body, at, std::string::npos);
            const bool success = !anyFailed && itemOk > 0;
            weight = success ? itemOk : itemFailed;
            return success;
        };

        std::string line;
        while (!broken && ReadLine(in, line))
        {
            if (writing)
                TranslateLine(line);
            // The line is rebuilt as it is scanned: done holds what was scanned, rest what follows.
            std::string done, rest = std::move(line);
            FoundTag tag;
            size_t at = 0;
            while (!broken && NextTag(rest, at, tag))
            {
                done.append(rest, at, tag.begin - at);
                if (TagName(tag.text) != "LIST")
                {
                    std::string replacement;
                    if (handle(tag.text, 0, replacement, ok, failed))
                        done += replacement;
                    else
                        done.append(rest, tag.begin, tag.end - tag.begin);
                    at = tag.end;
                    continue;
                }
                // A list block: what stands before it is a line of its own; the body runs to the
                // end tag on a later line, the line breaks between becoming spaces.
                if (writing)
                    out->Line(done);
                done.clear();
                std::string after = rest.substr(tag.end);
                size_t bodyEnd = std::string::npos, afterEnd = 0;
                for (std::string next; bodyEnd == std::string::npos;)
                {
                    if (!ReadLine(in, next))
                    {
                        broken = true;
                        break;
                    }
                    if (writing)
                        TranslateLine(next);
                    const size_t start = after.size();
                    after += next;
                    after += ' ';
                    FoundTag end;
                    for (size_t p = 0; NextTag(next, p, end); p = end.end)
                        if (TagName(end.text) == "/LIST")
                        {
                            bodyEnd = start + end.begin;
                            afterEnd = start + end.end;
                            break;
                        }
                }
                if (broken)
                    break;
                const std::string body = after.substr(0, bodyEnd);
                rest = after.substr(afterEnd);
                at = 0;
                std::string item;
                long long weight = 0;
                if (expand(body, 1, item, weight))
                {
                    Add(ok, weight);
                    if (writing)
                    {
                        out->Line(item);
                        for (int n = 2; !broken && n <= maxItems && expand(body, n, item, weight); ++n)
                            out->Line(item);
                    }
                }
                else
                    Add(failed, weight);
            }
            if (broken)
                break;
            done.append(rest, at, std::string::npos);
            if (writing)
                out->Line(done);
        }
        if (out && out->IsOpen())
        {
            const int error = out->Close();
            if (error && !broken)
            {
                broken = true;
                why = m_outputPath + ": " + Reason(error);
            }
        }
    }

    if (!broken && writing)
    {
        int error = 0;
        if (!ReplaceInFile(partial, "index_data", m_dataFolderName, &error))
        {
            broken = true;
            why = m_outputPath + ": " + Reason(error);
        }
        else if (::rename(NativePath(partial).c_str(), NativePath(m_outputPath).c_str()) != 0)
        {
            broken = true;
            why = m_outputPath + ": " + Reason(errno);
        }
        else
            OpenReport();
    }
    if (broken)
    {
        if (writing)
        {
            // Nothing of the new page stays: the earlier page and its pictures are as they were.
            std::error_code error;
            fs::remove(NativePath(partial), error);
            RemoveNewDataFolder();
            ReportFailure(why);
        }
        return {INT_MAX, Clamp(ok)};
    }
    return {Clamp(failed), Clamp(ok)};
}

void HtmlReport::OpenReport()
{
    if (reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", m_outputPath, nullptr, nullptr, SW_SHOWMAXIMIZED)) <=
        32)
    {
        CString text;
        text.Format("The report page cannot be opened:\n%s", m_outputPath.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

bool IsTemplateFolderFile(const CString& folder, const CString& path)
{
    std::error_code error;
    const fs::path target = NativePath(path);
    if (!fs::exists(target, error))
        return false;
    for (const fs::path& place : {NativePath(folder), NativePath(folder) / "index_data"})
        for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && fs::equivalent(it->path(), target, error))
                return true;
    return false;
}

bool CopyTemplateData(const CString& source, const CString& destination, int* failure)
{
    std::error_code error;
    // The data folder is made first: the page's pictures go there even when the template brings
    // no support files.
    const fs::path to = NativePath(destination);
    fs::create_directories(to, error);
    if (!fs::is_directory(to))
    {
        if (failure)
            *failure = error ? error.value() : ENOTDIR;
        return false;
    }
    if (!fs::is_directory(NativePath(source), error))
        return true;
    CFileFind find;
    CString pattern = source;
    if (pattern.Right(1) != "/" && pattern.Right(1) != "\\")
        pattern += "/";
    for (BOOL more = find.FindFile(pattern + "*"); more;)
    {
        more = find.FindNextFile();
        if (find.IsDirectory() || find.IsDots())
            continue;
        const CString target = destination + "/" + find.GetFileName();
        // A copy is made writable, whatever the support file's own permissions. It takes the
        // place of a file already there (of an earlier page's folder) only when whole.
        fs::path partial = NativePath(target);
        partial += "~new";
        int copied = CopyWholeFile(NativePath(find.GetFilePath()), partial);
        if (!copied && ::rename(partial.c_str(), NativePath(target).c_str()) != 0)
        {
            copied = errno;
            fs::remove(partial, error);
        }
        if (copied)
        {
            if (failure)
                *failure = copied;
            return false;
        }
    }
    return true;
}

bool ReplaceInFile(const CString& path, const CString& from, const CString& to, int* error)
{
    const fs::path target = NativePath(path);
    fs::path temporary = target;
    temporary += "~tmp";
    const auto fail = [&](int code)
    {
        if (error)
            *error = code ? code : EIO;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    };
    {
        win::RegularFileStream in(CString(target.c_str()));
        if (in.OpenError() != 0)
        {
            if (error)
                *error = in.OpenError();
            return false;
        }
        TextFileWriter out(CString(temporary.c_str()));
        if (!out.IsOpen())
        {
            if (error)
                *error = out.Error();
            return false;
        }
        for (std::string line; ReadLine(in, line);)
        {
            ReplaceAll(line, from.str(), to.str());
            out.Line(line);
        }
        if (const int written = out.Close())
            return fail(written);
        if (in.bad())
            return fail(EIO);
    }
    // One rename: the page is either the old or the new one, never missing.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    return true;
}

CString MakeDataFolderName()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // The date and time text (year first), without its separators.
    CString text;
    text.Format("%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(now.wYear), static_cast<unsigned>(now.wMonth),
                static_cast<unsigned>(now.wDay), static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute),
                static_cast<unsigned>(now.wSecond));
    text.Remove(':');
    text.Remove('-');
    text.Remove(' ');
    return text + "_data";
}
} // namespace quarnet
