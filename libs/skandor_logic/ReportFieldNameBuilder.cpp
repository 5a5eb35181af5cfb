/*
 * Splits report field names into image, key and index, and builds them again. Parsing, the
 * whole-text test and the search inside a text share the local Parse, which works on views into
 * the caller's text and fills its outputs only on success. Building uses the same key check and
 * the same index text as parsing, so a non-empty name it returns parses again. The index part has
 * its own pair of methods, GetValueString and ParseValueString.
 */
#include "skandor_logic/ReportFieldNameBuilder.h"

#include <charconv>
#include <climits>
#include <string_view>

namespace quarnet
{
namespace
{
constexpr char kOpen = '[';
constexpr char kClose = ']';
constexpr char kSeparator = ':';

bool IsKeyChar(char c)
{
    // The cast makes bytes from 0x80 up compare as large values. With a signed char they would be
    // negative and be refused as control characters.
    return c != kOpen && c != kClose && c != kSeparator && c != '"' && static_cast<unsigned char>(c) >= 0x20 &&
           c != 0x7F;
}

bool IsValidKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!IsKeyChar(c))
            return false;
    return true;
}

// A decimal integer in its shortest form: no sign but a leading minus, no leading zeros, no "-0".
bool ParseCanonicalInt(std::string_view text, int& value)
{
    if (text.empty() || text == "-0")
        return false;
    // The position of the first digit. A lone "-" fails because 1 reaches the size, "-05" fails on
    // its leading zero, and "0" passes as a single digit.
    const size_t digits = text[0] == '-' ? 1 : 0;
    if (digits >= text.size() || (text[digits] == '0' && text.size() > digits + 1))
        return false;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character it cannot use, so "12a" parses as 12 but ends early
    // and is refused here. A number too large for int sets ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

char KindLetter(e_ReportFieldIndexType type)
{
    switch (type)
    {
    case e_ReportFieldIndexObject:
        return 'o';
    case e_ReportFieldIndexSpot:
        return 's';
    case e_ReportFieldIndexExtremeSpot:
        return 'x';
    default:
        // Zero means there is no letter; GetValueString turns it into an empty text.
        return 0;
    }
}

std::string IntText(int value)
{
    // Room enough for the longest 32-bit value, "-2147483648", with 11 characters.
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

bool Parse(std::string_view name, int& imageIndex, std::string_view& key, CReportFieldIndex& index)
{
    // The shortest name is "[0:K]", five characters. The size test comes first because front and
    // back need a non-empty view.
    if (name.size() < 5 || name.front() != kOpen || name.back() != kClose)
        return false;
    const std::string_view inner = name.substr(1, name.size() - 2);
    const size_t first = inner.find(kSeparator);
    if (first == std::string_view::npos)
        return false;
    int image = 0;
    if (!ParseCanonicalInt(inner.substr(0, first), image) || image < -1)
        return false;
    // For "[0:KEY:s2]" the inner text is "0:KEY:s2", the rest is "KEY:s2", and the second
    // separator at 3 splits it into "KEY" and "s2". Without a second separator, substr with npos
    // takes the whole rest as the key.
    const std::string_view rest = inner.substr(first + 1);
    const size_t second = rest.find(kSeparator);
    const std::string_view keyText = rest.substr(0, second);
    if (!IsValidKey(keyText))
        return false;
    CReportFieldIndex parsedIndex;
    if (second != std::string_view::npos)
    {
        const std::string_view indexText = rest.substr(second + 1);
        // An image-wide index is written by leaving the part out, never as an empty one.
        if (indexText.empty() || !parsedIndex.ParseValueString(CString(indexText.data(), int(indexText.size()))))
            return false;
    }
    imageIndex = image;
    key = keyText;
    index = parsedIndex;
    return true;
}
} // namespace

void CReportFieldIndex::SetType(e_ReportFieldIndexType type)
{
    m_type = type;
    if (type == e_ReportFieldIndexImage)
        m_value = 0;
}

CString CReportFieldIndex::GetValueString() const
{
    const char letter = KindLetter(m_type);
    if (letter == 0)
        return CString();
    return CString((std::string(1, letter) + IntText(m_value)).c_str());
}

// Reads "s2" as a spot index with number 2. An empty text succeeds as the image-wide index, which
// is why Parse has to refuse an empty index part itself.
bool CReportFieldIndex::ParseValueString(const CString& text)
{
    const std::string_view view(text.GetString(), size_t(text.GetLength()));
    if (view.empty())
    {
        *this = CReportFieldIndex();
        return true;
    }
    e_ReportFieldIndexType type;
    switch (view[0])
    {
    case 'o':
        type = e_ReportFieldIndexObject;
        break;
    case 's':
        type = e_ReportFieldIndexSpot;
        break;
    case 'x':
        type = e_ReportFieldIndexExtremeSpot;
        break;
    default:
        return false;
    }
    int value = 0;
    if (!ParseCanonicalInt(view.substr(1), value) || value < 0)
        return false;
    m_type = type;
    m_value = value;
    return true;
}

bool CReportFieldNameBuilder::ParseFieldName(const CString& name, int& imageIndex, CString& key,
                                             CReportFieldIndex& index)
{
    std::string_view keyText;
    int image = 0;
    CReportFieldIndex parsed;
    if (!Parse(std::string_view(name.GetString(), size_t(name.GetLength())), image, keyText, parsed))
        return false;
    imageIndex = image;
    // keyText points into the buffer of name, so the key gets a text of its own here.
    key = CString(keyText.data(), int(keyText.size()));
    index = parsed;
    return true;
}

bool CReportFieldNameBuilder::IsLookLikeFieldName(const CString& text)
{
    int image = 0;
    std::string_view key;
    CReportFieldIndex index;
    return Parse(std::string_view(text.GetString(), size_t(text.GetLength())), image, key, index);
}

bool CReportFieldNameBuilder::FindFieldName(const CString& text, CString& name)
{
    const std::string_view view(text.GetString(), size_t(text.GetLength()));
    // A failed candidate moves the search on by one character only, not past its closing bracket.
    // In "[x [0:K]" the candidate from position 0 fails and the one from position 3 gives "[0:K]".
    for (size_t open = view.find(kOpen); open != std::string_view::npos; open = view.find(kOpen, open + 1))
    {
        const size_t close = view.find(kClose, open + 1);
        // With no closing bracket after this opening one, no later one can have one either.
        if (close == std::string_view::npos)
            return false;
        const std::string_view candidate = view.substr(open, close - open + 1);
        int image = 0;
        std::string_view key;
        CReportFieldIndex index;
        if (Parse(candidate, image, key, index))
        {
            name = CString(candidate.data(), int(candidate.size()));
            return true;
        }
    }
    return false;
}

CString CReportFieldNameBuilder::CreateFieldName(int imageIndex, const CString& key, const CReportFieldIndex& index)
{
    const std::string_view keyText(key.GetString(), size_t(key.GetLength()));
    // The number of an image-wide index is not tested, because GetValueString leaves it out of the
    // name.
    if (!IsValidKey(keyText) || imageIndex < -1 || (index.GetType() != e_ReportFieldIndexImage && index.GetValue() < 0))
        return CString();
    std::string name(1, kOpen);
    name += IntText(imageIndex);
    name += kSeparator;
    name += keyText;
    const CString indexText = index.GetValueString();
    if (!indexText.IsEmpty())
    {
        name += kSeparator;
        name += indexText.GetString();
    }
    name += kClose;
    return CString(name.c_str());
}
CString CReportFieldNameBuilder::CreateFieldName(bool needsIrIndex, int imageIndex, const CString& key,
                                                 const CReportFieldIndex& index)
{
    return CreateFieldName(needsIrIndex ? imageIndex : -1, key, index);
}
} // namespace quarnet
