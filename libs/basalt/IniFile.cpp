/*
 * Parses INI text into nested maps of sections and keys and writes them back. Read and Write work
 * on the reader and writer interfaces, so parsing does not depend on whether the lines come from a
 * file or from memory. EscapeValue and UnescapeValue are inverse to each other and keep a value
 * with line breaks on one line.
 */
#include "basalt/IniFile.h"

#include "basalt/detail/OpenFile.h"
#include "win/Exception.h"

#include <cerrno>
#include <cstdarg>
#include <string>

namespace quarnet
{

CIniReaderFile::CIniReaderFile(const CString& path)
{
    if (detail::OpenFileStream(m_file, path, std::ios::in | std::ios::binary) != 0)
        throw new CFileException(CFileException::accessDenied, -1, path);
}

int CIniReaderFile::ReadLine(CString& line)
{
    // The stream is still good after a final line feed, so such a file delivers one more, empty
    // line, which CIniFile::Read skips.
    if (!m_file.good())
        return 0;
    std::string text;
    std::getline(m_file, text);
    line = CString(std::move(text));
    return 1;
}

int CIniReaderString::ReadLine(CString& line)
{
    const std::string& text = m_text.str();
    if (m_position >= text.size())
        return 0;
    size_t end = text.find('\n', m_position);
    if (end == std::string::npos)
        end = text.size();
    std::string current = text.substr(m_position, end - m_position);
    if (!current.empty() && current.back() == '\r')
        current.pop_back();
    // Steps over the line feed. After a last line without one the position lies beyond the size,
    // which the >= test above also takes as the end.
    m_position = end + 1;
    line = CString(std::move(current));
    return 1;
}

CIniWriterFile::CIniWriterFile(const CString& path) : m_path(path)
{
    if (detail::OpenFileStream(m_file, path, std::ios::out | std::ios::trunc | std::ios::binary) != 0)
        throw new CFileException(CFileException::accessDenied, -1, path);
}

void CIniWriterFile::WriteLine(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) + 2);
    for (char c : text.str())
    {
        // The file is open in binary mode, so the stream adds no carriage return of its own.
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    // Cleared so that a code left by an earlier call is not reported; EIO stands in when the
    // stream fails without setting one.
    errno = 0;
    m_file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Settings files are small: flushing each line lets a full disk show here instead of being
    // lost when the file is closed.
    m_file.flush();
    if (m_file.fail())
        CFileException::ThrowErrno(errno != 0 ? errno : EIO, m_path);
}

int CIniSection::GetValueString(const CString& key, CString& value) const
{
    const auto it = find(key);
    if (it == end())
        return 0;
    value = it->second;
    return 1;
}

void CIniFile::Read(const CString& path)
{
    // Opening comes before clearing, so a file that cannot be opened leaves the old sections in
    // place.
    CIniReaderFile reader(path);
    Read(reader);
}

void CIniFile::Read(IIniReader& reader)
{
    clear();
    CIniSection* current = nullptr;
    CString line;
    while (reader.ReadLine(line))
    {
        // Also removes the carriage return that CIniReaderFile leaves on the line.
        line.Trim();
        if (line.IsEmpty() || line[0] == ';')
            continue;
        const int length = line.GetLength();
        if (length >= 2 && line[0] == '[' && line[length - 1] == ']')
        {
            CString name = line.Mid(1, length - 2);
            // A repeated header continues the existing section. The pointer stays valid while
            // further sections are added, because std::map does not move its elements.
            current = &AddSection(name.Trim());
            continue;
        }
        CString key = line;
        CString value;
        // Only the first equals sign splits: "a = b=c" gives the key "a" and the value "b=c". A
        // line without one becomes a key with an empty value.
        const int equals = line.Find('=');
        if (equals >= 0)
        {
            key = line.Left(equals);
            value = line.Mid(equals + 1);
        }
        key.TrimRight();
        value.TrimLeft();
        if (!current)
            current = &AddSection(CString());
        (*current)[key] = UnescapeValue(value);
    }
}

void CIniFile::Write(IIniWriter& writer) const
{
    for (const auto& [name, section] : *this)
    {
        // The empty name sorts before all others, so the unnamed section is written first. After
        // another section its keys, having no header, would be read back into that one.
        if (!name.IsEmpty())
            writer.WriteLine("[" + name + "]\n\n");
        for (const auto& [key, value] : section)
            writer.WriteLine(key + " = " + EscapeValue(value) + "\n");
        if (!section.empty())
            writer.WriteLine("\n");
    }
}

CIniSection& CIniFile::AddSection(const CString& name)
{
    return (*this)[name];
}

void CIniFile::SetValueFormat(const CString& section, const CString& key, const char* format, ...)
{
    CString value;
    va_list args;
    va_start(args, format);
    value.FormatV(format, args);
    va_end(args);
    AddSection(section)[key] = value;
}

CString CIniFile::EscapeValue(const CString& value)
{
    CString out;
    out.Preallocate(value.GetLength());
    for (char c : value.str())
    {
        switch (c)
        {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // Doubled so that a backslash before an n is not read back as a line feed: C:\new is
        // stored as C:\\new.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

CString CIniFile::UnescapeValue(const CString& value)
{
    const std::string& in = value.str();
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c != '\\')
        {
            out += c;
            continue;
        }
        if (i + 1 == in.size())
            break; // a backslash at the very end is dropped
        // Consumes the second character too, so the second of two backslashes does not start
        // another escape.
        const char next = in[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
        {
            // An unknown escape keeps its backslash: C:\temp comes back whole, although the \n in
            // C:\new becomes a line feed.
            out += '\\';
            out += next;
        }
    }
    return CString(std::move(out));
}

} // namespace quarnet
