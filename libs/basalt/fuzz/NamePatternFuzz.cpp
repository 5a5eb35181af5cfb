// Feeds arbitrary text as a file-name pattern (as stored in settings and projects) to the name
// builder: names, sample names, the expression of existing names, the simplified form. The
// simplified form must give the same pattern back, and a name made with a counter, lying in a
// folder, must make the next index found there higher than the index it was made with: else a
// recording would be named over it.
#include "basalt/CorrectFileName.h"
#include "basalt/NameBuilder.h"

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// A folder of the run's own in the temporary folder ($TMPDIR, else /tmp), made once and removed at
// the end.
const std::string& Folder()
{
    static const struct Made
    {
        Made()
        {
            const char* tmp = std::getenv("TMPDIR");
            std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/name_pattern_fuzz.XXXXXX";
            const char* made = ::mkdtemp(name.data());
            if (!made)
                std::abort();
            path = made;
        }
        ~Made() { ::rmdir(path.c_str()); }
        std::string path;
    } folder;
    return folder.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program's locale, as Qt takes it from the environment before anything runs.
    static const bool located = std::setlocale(LC_ALL, "") != nullptr;
    (void)located;
    // Stored patterns are short; the cap keeps the expressions within what a file name can be.
    const std::string input(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300));
    const CString pattern(input.c_str());
    Replacer replacer;
    quarnet::CNameBuilder builder(&replacer);

    quarnet::NameBuilderData frame;
    frame.time = 45123.25;
    frame.index = 12;
    frame.perFrame = true;
    builder.MakeName(pattern, frame);
    builder.MakeSampleName(pattern);
    quarnet::CNameBuilder::ClearTags(pattern);
    quarnet::CNameBuilder::IsUnique(pattern);

    int group = 0;
    const CString expression = builder.MakeRegexp(pattern, group);
    // Names made with and without a repeat count and with frame tags that add text, nothing, or a
    // dot next to the pattern's own, each read back as the recorder reads a folder: through the
    // product's expression and counter group.
    struct Made
    {
        const char* text;
        int count;
    };
    for (const Made& made : {Made{"tag/1", 3}, Made{"", 0}, Made{"a.", 0}, Made{".", 2}})
    {
        frame.perFrame = false;
        frame.text = made.text;
        frame.count = made.count;
        const std::string name = quarnet::MakeCorrectFileName(builder.MakeName(pattern, frame), CString()).str();
        if (group <= 0 || name.size() > 255)
            continue;
        const std::string file = Folder() + "/" + name;
        std::ofstream(file) << "x";
        const int next =
            quarnet::FileNameNextIndexFinder(expression, group, "*").FindNextIndex(CString(Folder().c_str()));
        std::remove(file.c_str());
        if (next <= frame.index)
            std::abort(); // the next recording would be named as this one
    }

    quarnet::SimplifiedNameBuilderTags tags;
    quarnet::CNameBuilder::ConvertToSimplifiedTags(pattern, tags);
    if (quarnet::CNameBuilder::MakeNameWithTags(tags) != pattern)
        std::abort(); // a dialog showing the pattern would store another one
    return 0;
}
