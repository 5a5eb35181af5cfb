#include "skandor_logic/WordPreviewWriter.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "officebridge/OfficeBridge.h"

#include <charconv>
#include <string>

namespace quarnet
{
namespace
{
// A text property of the document; false when it has none (or one of another type).
bool ReadText(IDispatch* document, const char* name, std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    const bool found = Office::GetDocumentProperty(document, name, &value) && value.vt == VT_BSTR;
    if (found)
        text = com::StringFromBstr(value.bstrVal).str();
    VariantClear(&value);
    return found;
}

void WriteText(IDispatch* document, const char* name, const std::string& text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = com::BstrFromString(text);
    try
    {
        Office::SetDocumentProperty(document, name, value);
    }
    catch (...)
    {
        VariantClear(&value);
        throw;
    }
    VariantClear(&value);
}

constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

CString ReportTemplateInfo::ToText() const
{
    std::string text;
    for (const ReportTemplateSectionInfo& section : m_sections)
    {
        if (!text.empty())
            text += ';';
        text += std::to_string(section.infraredCount);
    }
    return CString(text.c_str());
}

bool ReportTemplateInfo::FromText(const CString& text)
{
    std::vector<ReportTemplateSectionInfo> sections;
    const std::string& s = text.str();
    size_t at = 0;
    while (at < s.size())
    {
        size_t end = s.find(';', at);
        if (end == std::string::npos)
            end = s.size();
        int count = 0;
        const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, count);
        if (ec != std::errc() || ptr != s.data() + end || count < 0)
            return false;
        sections.push_back({count});
        at = end + 1;
        if (end + 1 == s.size())
            return false; // a trailing separator
    }
    m_sections = std::move(sections);
    return true;
}

bool WordPreviewWriter::CreatePreview(IDispatch*, std::vector<uint8_t>& png)
{
    png.clear();
    return false;
}

void WordPreviewWriter::SetPreview(IDispatch* document, const std::vector<uint8_t>* png)
{
    std::string text;
    if (png)
    {
        text.reserve(png->size() * 2);
        for (const uint8_t byte : *png)
        {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    // An empty property means no picture: nothing of an older picture is left behind.
    WriteText(document, kPreviewProperty, text);
}

bool WordPreviewWriter::GetPreview(IDispatch* document, std::vector<uint8_t>& png)
{
    std::string text;
    if (!ReadText(document, kPreviewProperty, text) || text.empty() || text.size() % 2 != 0)
        return false;
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    png = std::move(bytes);
    return true;
}

void WordPreviewWriter::SetTemplateInfo(IDispatch* document, const ReportTemplateInfo& info)
{
    WriteText(document, kTemplateInfoProperty, info.ToText().str());
}

bool WordPreviewWriter::GetTemplateInfo(IDispatch* document, ReportTemplateInfo& info)
{
    std::string text;
    return ReadText(document, kTemplateInfoProperty, text) && info.FromText(CString(text.c_str()));
}
} // namespace quarnet
