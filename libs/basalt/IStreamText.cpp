/*
 * Parses key/value text held whole in m_text, with m_pos as the only cursor. A caller alternates
 * BeginRecordIn, which yields a name, with ReadValue, BeginCompositeIn or SkipRecord for what
 * follows it. ReadValue looks up the kind word, parses what stands between the braces and copies
 * the result to m_value, so the data it returns holds until the next value is read.
 */
#include "basalt/IStreamText.h"

#include "basalt/CheckedReader.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/File.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace quarnet
{

using namespace std::string_view_literals;

namespace
{
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

CIStreamText::CIStreamText(const char* path)
{
    if (path == nullptr)
        return;
    m_path = path;
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    std::string bytes;
    // Sized from the reported length, then cut to what was really read, in case the file ends
    // early.
    bytes.resize(static_cast<size_t>(file.GetLength()));
    size_t done = 0;
    while (done < bytes.size())
    {
        const UINT n =
            file.Read(bytes.data() + done, static_cast<UINT>(std::min<size_t>(bytes.size() - done, 1u << 30)));
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(done);
    file.Close();
    // Our own text files are UTF-8; older ones were written in the Windows code page.
    m_text = win::TextFileToString(bytes).str();
}

void CIStreamText::OpenFromString(const CString& text, const CString& sourceName)
{
    m_path = sourceName;
    m_text = text.str();
    // Starting over at 0 lets one reader be used for several texts in turn.
    m_pos = 0;
    m_length = 0;
}

void CIStreamText::SkipBlanks()
{
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
        ++m_pos;
}

char CIStreamText::ReadChar()
{
    SkipBlanks();
    Check(m_pos < m_text.size());
    return m_text[m_pos++];
}

// A word ends only at white space, so a brace written directly after it becomes part of it. The
// view points into m_text and is empty at the end of the input.
std::string_view CIStreamText::ReadWord()
{
    SkipBlanks();
    const size_t start = m_pos;
    while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]))
        ++m_pos;
    return std::string_view(m_text).substr(start, m_pos - start);
}

void CIStreamText::SetValue(const void* data, size_t length)
{
    // The buffer never shrinks, so m_length and not its size tells how much of it is valid.
    if (m_value.size() < length)
        m_value.resize(length);
    if (length > 0)
        std::memcpy(m_value.data(), data, length);
    m_length = static_cast<int>(length);
}

// Returns 0 both at the end of the text and at a closing brace; the brace is consumed, so the next
// call continues in the enclosing level.
int CIStreamText::BeginRecordIn(CString& name)
{
    SkipBlanks();
    if (m_pos >= m_text.size())
        return 0;
    if (m_text[m_pos] == '}')
    {
        ++m_pos;
        return 0;
    }
    name = CString(ReadWord());
    return 1;
}

// Passes everything up to the brace that closes the first one opened. For "{ a { b } }" depth goes
// 1, 2, 1, 0. Text that runs out first simply ends the skip.
void CIStreamText::SkipRecord()
{
    int depth = 0;
    while (m_pos < m_text.size())
    {
        const char c = m_text[m_pos++];
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return;
    }
}

void CIStreamText::BeginCompositeIn()
{
    Check(ReadChar() == '{');
}

void CIStreamText::ReadValue(int& kind, const void*& data, int& length)
{
    SkipBlanks();
    Check(m_pos < m_text.size());
    if (m_text[m_pos] == '{')
    {
        // A composite: its begin marker is consumed, as every stream does.
        ++m_pos;
        kind = e_Composite;
        data = nullptr;
        length = 0;
        return;
    }
    // Anything but an opening brace must be a known kind word; its value then follows in braces.
    const int found = KindOfWord(ReadWord());
    Check(found >= 0);
    const std::string_view text(m_text);

    switch (found)
    {
    case e_Nothing:
        ReadChar();
        ReadChar();
        m_length = 0;
        break;
    case e_Bool:
    {
        ReadChar();
        SkipBlanks();
        int value = -1;
        // SkipBlanks stops at the text's end at the latest, so substr cannot throw; a tail that is
        // too short just compares unequal.
        if (text.substr(m_pos, 4) == "true"sv)
            value = 1, m_pos += 4;
        else if (text.substr(m_pos, 5) == "false"sv)
            value = 0, m_pos += 5;
        Check(value >= 0);
        SetValue(&value, 4);
        ReadChar();
        break;
    }
    case e_Int:
    {
        ReadChar();
        SkipBlanks();
        // from_chars accepts a minus sign but no plus, so a plus is stepped over by hand.
        if (m_pos < text.size() && text[m_pos] == '+')
            ++m_pos;
        int value = 0;
        const auto r = std::from_chars(text.data() + m_pos, text.data() + text.size(), value);
        Check(r.ec == std::errc() && r.ptr != text.data() + m_pos);
        m_pos = static_cast<size_t>(r.ptr - text.data());
        SetValue(&value, 4);
        ReadChar();
        break;
    }
    case e_Double:
    {
        ReadChar();
        SkipBlanks();
        size_t end = m_pos;
        // The number's end is found first so that from_chars can be required to use all of it:
        // "1.5}" gives 1.5, while "1.5x" fails.
        while (end < text.size() && !IsBlank(text[end]) && text[end] != '}')
            ++end;
        size_t start = m_pos;
        if (start < end && text[start] == '+')
            ++start;
        double value = 0;
        const auto r = std::from_chars(text.data() + start, text.data() + end, value);
        // The whole number must be there; numbers out of range are damage too.
        Check(r.ec == std::errc() && r.ptr == text.data() + end && start < end);
        m_pos = end;
        SetValue(&value, 8);
        ReadChar();
        break;
    }
    case e_String:
    {
        ReadChar();
        // Blanks after the opening brace belong to the string. The first closing brace ends it, so
        // one within the text has to be written escaped; Unescape runs only after the cut.
        const size_t close = text.find('}', m_pos);
        Check(close != std::string_view::npos);
        const std::string value = Unescape(text.substr(m_pos, close - m_pos));
        m_pos = close + 1;
        // Leaves room for the NUL, which is counted in the int length: "ab" is returned with
        // length 3.
        Check(value.size() < size_t(INT_MAX));
        SetValue(value.c_str(), value.size() + 1);
        break;
    }
    case e_Binary:
    {
        // Bytes are hexadecimal, with or without prefix, and separated by white space: "0x1F 2a"
        // gives 31 and 42.
        ReadChar();
        std::vector<unsigned char> bytes;
        for (;;)
        {
            SkipBlanks();
            Check(m_pos < text.size());
            if (text[m_pos] == '}')
            {
                ++m_pos;
                break;
            }
            size_t at = m_pos;
            if (text.substr(at, 2) == "0x"sv || text.substr(at, 2) == "0X"sv)
                at += 2;
            // Only the low 8 bits of each number count.
            unsigned byte = 0;
            size_t digits = 0;
            // Masking at every digit keeps long numbers from overflowing: 0x123 ends as 0x23.
            for (int d; at < text.size() && (d = HexDigit(text[at])) >= 0; ++at, ++digits)
                byte = (byte << 4 | unsigned(d)) & 0xFF;
            // Refuses a prefix without digits and any number with other characters stuck to it.
            Check(digits > 0 && (at >= text.size() || IsBlank(text[at]) || text[at] == '}'));
            Check(bytes.size() < size_t(INT_MAX));
            bytes.push_back(static_cast<unsigned char>(byte));
            m_pos = at;
        }
        SetValue(bytes.data(), bytes.size());
        break;
    }
    }
    // The results are set only once the value has been parsed in full.
    kind = found;
    length = m_length;
    data = m_length > 0 ? m_value.data() : nullptr;
}

void CIStreamText::GetPosition(CRefcountPtr<IStreamPosition>& position) const
{
    position = new CStreamTextPosition(m_pos);
}

void CIStreamText::SetPosition(IStreamPosition* position)
{
    auto* mine = dynamic_cast<CStreamTextPosition*>(position);
    Check(mine != nullptr);
    // The text may have been replaced by a shorter one since the position was taken, so the offset
    // is held within it.
    m_pos = std::min(mine->m_offset, m_text.size());
}

} // namespace quarnet
