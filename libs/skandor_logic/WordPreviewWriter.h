#pragma once
// What a report template tells about itself without being opened: a preview picture and the
// template information (per frame section, how many infrared pictures it holds), by which the
// report file creator chooses sections. Both are kept inside the document as custom document
// properties whose names have no leading underscore.

#include "com/Dispatch.h"
#include "win/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
struct ReportTemplateSectionInfo
{
    int infraredCount = 0;
};

class ReportTemplateInfo
{
public:
    std::vector<ReportTemplateSectionInfo> m_sections;

    // "2;1;3": the counts in section order; empty for none.
    CString ToText() const;
    // False (info unchanged) for a text that is not such a list.
    bool FromText(const CString& text);
};

class WordPreviewWriter
{
public:
    static constexpr const char* kPreviewProperty = "SkandorPreview";
    static constexpr const char* kTemplateInfoProperty = "SkandorTemplateInfo";

    // The picture of a range as PNG bytes, as the word processor draws it (Range.EnhMetaFileBits):
    // the range's lines across the page at 96 pixels an inch. False (and no picture) when the
    // range is empty or the word processor cannot draw it.
    static bool CreatePreview(IDispatch* range, std::vector<uint8_t>& png);
    // Stores the picture (null: none; a stored one is dropped). Failed calls raise COM errors.
    static void SetPreview(IDispatch* document, const std::vector<uint8_t>* png);
    // The stored picture; false when there is none.
    static bool GetPreview(IDispatch* document, std::vector<uint8_t>& png);
    // The picture from the text of the property; false for a text that holds none.
    static bool PreviewFromText(const std::string& text, std::vector<uint8_t>& png);
    static void SetTemplateInfo(IDispatch* document, const ReportTemplateInfo& info);
    // False (info unchanged) when the document carries none or it is unreadable.
    static bool GetTemplateInfo(IDispatch* document, ReportTemplateInfo& info);
};
} // namespace quarnet
