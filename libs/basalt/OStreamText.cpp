/*
 * Builds the indented text in memory and writes it to disk in one go from Close or the destructor.
 * m_lineOpen ties the calls together: BeginRecordOut leaves its line open so that the first
 * WriteValue continues it, while further values and composite braces start lines of their own.
 * m_level is the number of tabs and follows the nesting of composites.
 */
#include "basalt/OStreamText.h"

#include "basalt/TempSiblingFile.h"
#include "win/Exception.h"
#include "win/File.h"

#include <charconv>
#include <cstring>

namespace quarnet
{

COStreamText::COStreamText(const char* path) : m_path(path ? path : "")
{
    // Without a path the stream counts as closed from the start, so Close and the destructor touch
    // no file.
    m_closed = m_path.IsEmpty();
}

COStreamText::~COStreamText()
{
    try
    {
        Close();
    }
    catch (CException* e)
    {
        // An exception leaving a destructor would end the program, so it is dropped here.
        e->Delete();
    }
}

void COStreamText::Close()
{
    if (m_closed)
        return;
    // The file is complete under a temporary name before it replaces the old one.
    CTempSiblingFile temp(m_path);
    {
        CFile file(temp.m_tempPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        size_t done = 0;
        while (done < m_text.size())
        {
            // Write takes a 32-bit count, so longer text goes out in pieces of at most 1 GiB.
            const UINT n = static_cast<UINT>(std::min<size_t>(m_text.size() - done, 1u << 30));
            file.Write(m_text.data() + done, n);
            done += n;
        }
        // Closing explicitly lets a late error throw before Commit replaces the old file.
        file.Close();
    }
    temp.Commit();
    // Set last, so that after a failed Close the destructor tries again.
    m_closed = true;
}

void COStreamText::Indent()
{
    if (m_lineOpen)
        return;
    m_text.append(static_cast<size_t>(m_level), '\t');
    m_lineOpen = true;
}

void COStreamText::BeginRecordOut(const char* name)
{
    // A record that got no value still has its line open, so it is ended first.
    if (m_lineOpen)
        m_text += '\n';
    m_lineOpen = false;
    Indent();
    m_text += name ? name : "";
}

void COStreamText::BeginCompositeOut()
{
    if (m_lineOpen)
        m_text += '\n';
    m_lineOpen = false;
    Indent();
    m_text += "{\n";
    m_lineOpen = false;
    ++m_level;
}

void COStreamText::EndCompositeOut()
{
    if (m_lineOpen)
        m_text += '\n';
    m_lineOpen = false;
    // An unmatched end stays at level 0; a negative level would turn into a huge tab count in
    // Indent.
    if (m_level > 0)
        --m_level;
    Indent();
    m_text += "}\n";
    m_lineOpen = false;
}

void COStreamText::WriteValue(int kind, const void* data, int length, int /*packHint*/)
{
    const char* word = KindWord(kind);
    if (word == nullptr)
        return;
    Indent();
    m_text += ' ';
    m_text += word;
    m_text += " {";
    char number[64];
    switch (kind)
    {
    case e_Nothing:
        break;
    case e_Bool:
    {
        int value = 0;
        if (data)
            std::memcpy(&value, data, 4);
        m_text += value ? "true" : "false";
        break;
    }
    case e_Int:
    {
        int value = 0;
        if (data)
            std::memcpy(&value, data, 4);
        const auto r = std::to_chars(number, number + sizeof number, value);
        m_text.append(number, r.ptr);
        break;
    }
    // Here length is a digit count, not a byte count: 3.14159 with length 3 gives 3.14, and counts
    // above 17 act as 17.
    case e_Double:
    {
        double value = 0;
        if (data)
            std::memcpy(&value, data, 8);
        // Classic notation whatever the user's locale; without a digit count, as many digits as
        // reading the same number back needs.
        const auto r = length > 0 ? std::to_chars(number, number + sizeof number, value, std::chars_format::general,
                                                  std::min(length, 17))
                                  : std::to_chars(number, number + sizeof number, value);
        m_text.append(number, r.ptr);
        break;
    }
    case e_String:
        AppendEscaped(m_text, data ? static_cast<const char*>(data) : "");
        break;
    case e_Binary:
    {
        static const char hex[] = "0123456789abcdef";
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (int i = 0; bytes && i < length; ++i)
        {
            if (i > 0)
                m_text += ' ';
            m_text += hex[bytes[i] >> 4];
            m_text += hex[bytes[i] & 15];
        }
        break;
    }
    }
    m_text += "}\n";
    m_lineOpen = false;
}

} // namespace quarnet
