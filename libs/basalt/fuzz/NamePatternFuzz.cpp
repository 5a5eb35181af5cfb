// Feeds arbitrary text as a file-name pattern (as stored in settings and projects) to the name
// builder: names, sample names, the expression of existing names, the simplified form. The
// simplified form must give the same pattern back.
#include "basalt/CorrectFileName.h"
#include "basalt/NameBuilder.h"

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace
{
// A program tag whose value a regular expression has to screen.
class Replacer : public quarnet::NameTagReplacer
{
public:
    CString GetTagValue(const CString& tag) override { return tag == "project" ? "P(1)+" : ""; }
    CString GetTagRegexp(const CString& tag) override
    {
        return tag == "project" ? "(" + quarnet::RegExScreen("P(1)+") + ")" : CString();
    }
    CString GetTagSampleValue(const CString& tag) override { return GetTagValue(tag); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Stored patterns are short; the cap keeps the expressions within what a file name can be.
    const std::string input(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300));
    const CString pattern(input.c_str());
    Replacer replacer;
    quarnet::CNameBuilder builder(&replacer);

    quarnet::NameBuilderData frame;
    frame.time = 45123.25;
    frame.index = 12;
    frame.count = 3;
    frame.text = "tag/1";
    const CString name = quarnet::MakeCorrectFileName(builder.MakeName(pattern, frame), CString());
    frame.perFrame = true;
    builder.MakeName(pattern, frame);
    builder.MakeSampleName(pattern);
    quarnet::CNameBuilder::ClearTags(pattern);
    quarnet::CNameBuilder::IsUnique(pattern);

    int group = 0;
    const CString expression = builder.MakeRegexp(pattern, group);
    try
    {
        const std::regex re(expression.GetString(), std::regex::ECMAScript | std::regex::icase);
        std::smatch match;
        const std::string text = name.GetString();
        std::regex_match(text, match, re);
    }
    catch (const std::regex_error&)
    {
    }

    quarnet::SimplifiedNameBuilderTags tags;
    quarnet::CNameBuilder::ConvertToSimplifiedTags(pattern, tags);
    if (quarnet::CNameBuilder::MakeNameWithTags(tags) != pattern)
        std::abort(); // a dialog showing the pattern would store another one
    return 0;
}
