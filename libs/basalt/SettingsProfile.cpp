/*
 * Stores settings as strings and builds numbers and whole objects on top of the two virtual string
 * calls, so these work the same through a file, a section or the null profile. A file profile
 * parses its file once in the constructor, then answers from a map in memory; writes change that
 * map and mark it dirty until Save formats and writes it all. A section only rewrites keys and
 * forwards. Failures travel as CCustomException pointers, which the code that catches them must
 * Delete.
 */
#include "basalt/SettingsProfile.h"

#include "basalt/CustomException.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/Persistent.h"
#include "basalt/TempSiblingFile.h"
#include "win/Exception.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace quarnet
{
namespace
{
const char kHeader[] = "; settings profile 1";
// Larger files are not settings profiles (projects hold scripts, but not megabytes of them).
constexpr size_t kMaxFileSize = 64 << 20;

// Makes the map key. Bytes are lowered one by one; the unsigned char parameter matters because
// tolower is undefined for negative values.
std::string Lower(const CString& text)
{
    std::string s = text.GetString();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Characters that a backslash before them turns into something else when read.
bool EscapesNext(char c)
{
    return c == '\\' || c == 'n' || c == 'r' || c == '=' || c == '\n' || c == '\r';
}

// The reverse of the unescaping in Parse; the two must change together. The key "view\size" is
// written as it is, but "view\name" becomes "view\\name", since "\n" would read as a line feed. A
// backslash at the end is doubled too, or it would escape the "=" that Format puts after a key.
std::string Escape(const CString& text, bool key)
{
    const std::string source = text.GetString();
    std::string out;
    for (size_t i = 0; i < source.size(); ++i)
    {
        const char c = source[i];
        switch (c)
        {
        case '\\':
            // A backslash stays single unless what follows it would read as an escape.
            out += i + 1 == source.size() || EscapesNext(source[i + 1]) ? "\\\\" : "\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '=':
            out += key ? "\\=" : "=";
            break;
        default:
            out += c;
        }
    }
    return out;
}

[[noreturn]] void Refuse(const CString& source, size_t line, const char* what)
{
    CString message;
    message.Format("'%s' is not a settings profile: line %zu %s.", source.GetString(), line, what);
    throw new CCustomException(message);
}
} // namespace

// ---- numbers ----

int SettingsProfile::GetProfileInt(const CString& key, int defaultValue)
{
    // The empty default sends a missing key down the same path as an empty text: begin equals end
    // and the caller's default is returned. "12px" fails because the parse stops before the end,
    // and a number too large for int fails through ec.
    const CString text = GetProfileString(key, CString());
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    return begin != end && result.ec == std::errc() && result.ptr == end ? value : defaultValue;
}

void SettingsProfile::WriteProfileInt(const CString& key, int value)
{
    CString text;
    text.Format("%d", value);
    WriteProfileString(key, text);
}

double SettingsProfile::GetProfileDouble(const CString& key, double defaultValue)
{
    const CString text = GetProfileString(key, CString());
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    return begin != end && result.ec == std::errc() && result.ptr == end ? value : defaultValue;
}

void SettingsProfile::WriteProfileDouble(const CString& key, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built from the range up to result.ptr.
    WriteProfileString(key, CString(std::string(buffer, result.ptr)));
}

// ---- file ----

std::map<std::string, std::pair<CString, CString>> SettingsProfileFile::Parse(const std::string& text,
                                                                              const CString& source)
{
    std::map<std::string, std::pair<CString, CString>> values;
    // An empty file counts as a profile without values and needs no header line.
    if (text.empty())
        return values;
    if (text.find('\0') != std::string::npos)
        Refuse(source, 1, "holds binary data");
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line))
    {
        ++number;
        // getline cuts at the line feed, so a file with CR LF line ends leaves the CR here. A
        // carriage return within a value is stored as "\r" and is not touched.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1)
        {
            if (line != kHeader)
                Refuse(source, 1, "is not the profile's first line");
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        std::string key, value;
        // Only the first unescaped "=" divides the line: "a\=b=c=d" gives the key "a=b" and the
        // value "c=d".
        bool inKey = true;
        for (size_t i = 0; i < line.size(); ++i)
        {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size())
            {
                // A backslash before anything else is itself (key paths are written plainly).
                switch (line[i + 1])
                {
                case '\\':
                    // Steps over the second backslash while c still holds the first, so the pair
                    // yields one.
                    ++i;
                    break;
                case 'n':
                    c = '\n';
                    ++i;
                    break;
                case 'r':
                    c = '\r';
                    ++i;
                    break;
                case '=':
                    c = '=';
                    ++i;
                    break;
                default:
                    break;
                }
            }
            else if (c == '=' && inKey)
            {
                inKey = false;
                continue;
            }
            (inKey ? key : value) += c;
        }
        if (inKey)
            Refuse(source, number, "has no '='");
        if (key.empty())
            Refuse(source, number, "has no key");
        const CString name(key);
        // When keys differ only in case or repeat, the last line wins, both in value and in the
        // spelling kept.
        values[Lower(name)] = {name, CString(value)};
    }
    return values;
}

// Lines come out in the order of the lower-cased keys, with each key spelled as it was last
// stored. Comment lines of a file that was read are not in the map, so a save drops them.
std::string SettingsProfileFile::Format(const std::map<std::string, std::pair<CString, CString>>& values)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto& entry : values)
        text += Escape(entry.second.first, true) + "=" + Escape(entry.second.second, false) + "\n";
    return text;
}

SettingsProfileFile::SettingsProfileFile(const CString& path, bool /*option*/) : m_path(path)
{
    // Only a regular file is read, and the open never waits (a FIFO under the profile's name).
    std::string text;
    int error = 0;
    if (!win::ReadRegularFile(path, kMaxFileSize, text, error))
    {
        if (error == ENOENT)
            return; // a new profile: the file comes with the first save
        if (error == EFBIG)
            Refuse(path, 1, "starts a file too large to be one");
        CString message;
        if (error == win::kNotARegularFile || error == EISDIR)
            message.Format("'%s' is not a file.", path.GetString());
        else
            message.Format("'%s' cannot be read: %s", path.GetString(), win::RegularFileErrorText(error).GetString());
        throw new CCustomException(message);
    }
    // Parse builds a separate map and throws on the first bad line, so no profile object ever
    // exists with half a file in it.
    m_values = Parse(text, path);
}

CString SettingsProfileFile::GetProfileString(const CString& key, const CString& defaultValue)
{
    const auto it = m_values.find(Lower(key));
    // The default stands in for a missing key only; a value stored as empty is returned as empty.
    return it == m_values.end() ? defaultValue : it->second.second;
}

void SettingsProfileFile::WriteProfileString(const CString& key, const CString& value)
{
    // A line without a key would make Parse refuse the whole file at the next start.
    if (key.IsEmpty())
        return;
    auto& entry = m_values[Lower(key)];
    // operator[] has just added a blank entry if the key was new, and an empty key spelling marks
    // that case. Without the test, storing an empty value under a new key would look unchanged and
    // leave the profile clean. Rewriting an equal value keeps the old spelling and sets no dirty
    // flag.
    if (!entry.first.IsEmpty() && entry.second == value)
        return;
    entry = {key, value};
    m_dirty = true;
}

// Formats the values, writes them to the temporary file, closes it, and only then lets Commit put
// it in place. Any failure on the way throws before the dirty flag is cleared, so a later Save can
// try again.
void SettingsProfileFile::Save()
{
    CTempSiblingFile temp(m_path);
    {
        const std::string text = Format(m_values);
        const auto fail = [&](int error)
        {
            CString message;
            message.Format("'%s' cannot be written: %s", m_path.GetString(), std::strerror(error));
            throw new CCustomException(message);
        };
        // Owner-only from the start, and only a file of our own: a project can hold a login, and
        // the saved file (or the temporary one kept after a failed replace) must never have been
        // readable by others, whatever the process umask.
        const std::string native = win::ToNativePath(temp.m_tempPath).GetString();
        // O_EXCL makes the open fail if the name already exists, even as a symbolic link, instead
        // of writing into something another process put there.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(errno);
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file)
        {
            // Without a stream the descriptor is still ours to close, and close may overwrite
            // errno, so the cause is saved first. Once fdopen succeeds, fclose closes the
            // descriptor.
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Taken before fclose, which can change errno.
        const int writeError = errno;
        // fclose stands first so that it runs even after a short write. Its own result counts as
        // well: buffered data may reach the disk only here, and a full disk then shows up as a
        // failed close.
        if (std::fclose(file) != 0 || !written)
            fail(written ? errno : writeError);
    }
    temp.Commit();
    m_dirty = false;
}

// ---- section ----

SettingsProfileSection::SettingsProfileSection(SettingsProfile* profile, const CString& name)
    : m_profile(profile), m_name(name)
{
}

CString SettingsProfileSection::FullKey(const CString& key) const
{
    // Nesting works by repetition: section "B" on section "A" turns "k" into "B\k", and "A" turns
    // that into "A\B\k".
    return m_name.IsEmpty() ? key : m_name + "\\" + key;
}

CString SettingsProfileSection::GetProfileString(const CString& key, const CString& defaultValue)
{
    // A section without a profile behaves like the null profile: defaults come back and writes are
    // dropped.
    return m_profile ? m_profile->GetProfileString(FullKey(key), defaultValue) : defaultValue;
}

void SettingsProfileSection::WriteProfileString(const CString& key, const CString& value)
{
    if (m_profile)
        m_profile->WriteProfileString(FullKey(key), value);
}

// ---- objects ----

void WriteProfileObject_Throw(SettingsProfile& profile, const CString& key, const IPersistent& object)
{
    // The record is completed in memory first, so an object that throws while saving leaves the
    // stored value alone.
    COStreamText stream;
    object.Save(&stream);
    profile.WriteProfileString(key, stream.GetString());
}

void ReadProfileObject_Throw(SettingsProfile& profile, const CString& key, IPersistent& object)
{
    const CString text = profile.GetProfileString(key, CString());
    // A missing key and a stored empty text look alike here, and both are refused.
    if (text.IsEmpty())
        throw new CCustomException("No record is stored under '" + key + "'.");
    CIStreamText stream;
    stream.OpenFromString(text, key);
    object.LoadKnown(&stream);
}

bool WriteProfileObject(SettingsProfile& profile, const CString& key, const IPersistent& object)
{
    try
    {
        WriteProfileObject_Throw(profile, key, object);
        return true;
    }
    catch (CException* e)
    {
        // Thrown by pointer, so it has to be deleted here. Only CException pointers become false;
        // exceptions of other kinds pass through to the caller.
        e->Delete();
        return false;
    }
}

bool ReadProfileObject(SettingsProfile& profile, const CString& key, IPersistent& object)
{
    try
    {
        ReadProfileObject_Throw(profile, key, object);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

bool SetOwnerOnlyPermissions(const CString& path)
{
    // Replaces the permission bits with 0600, so any execute bit goes too. False when chmod fails,
    // for instance because the file does not exist.
    return ::chmod(path.GetString(), S_IRUSR | S_IWUSR) == 0;
}
} // namespace quarnet
