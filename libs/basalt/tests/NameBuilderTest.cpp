// File names from patterns: tags and their values, the simplified form and its round trip, the
// expression that finds the next free index in a folder, and corrected folder paths.
#include "basalt/NameBuilder.h"
#include "basalt/CorrectFileName.h"
#include "basalt/FolderPaths.h"
#include "basalt/OleDate.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace quarnet
{
namespace
{
double At(int year, int month, int day, int hour, int minute, int second)
{
    double date = 0.0;
    EXPECT_TRUE(MakeOleDate(&date, year, month, day, hour, minute, second, 0));
    return date;
}

// Stands in for a program tag with a value that a regular expression must screen.
class LineReplacer : public NameTagReplacer
{
public:
    CString GetTagValue(const CString& tag) override { return tag == "line" ? CString("L(4)+") : CString(); }
    CString GetTagRegexp(const CString& tag) override
    {
        return tag == "line" ? "(" + RegExScreen("L(4)+") + ")" : CString();
    }
    CString GetTagSampleValue(const CString& tag) override { return tag == "line" ? CString("L?") : CString(); }
};
} // namespace

TEST(NameBuilder, SimplifiedTagsMakePatternsAndComeBackFromThem)
{
    struct Case
    {
        SimplifiedNameBuilderTags tags;
        const char* pattern;
        const char* name; // made at 2023-07-16 06:05:09 with index 7, count 0, frame text "hot"
    };
    const Case cases[] = {
        {{"rec", e_UniqueCounter, 0, false}, "rec_<counter>", "rec_7"},
        {{"rec", e_UniqueCounter, 3, true}, "rec_<counter:3>_<tag>", "rec_007_hot"},
        // A counter right after the name (earlier defaults) is a pattern of its own.
        {{"rec<counter>", e_UniqueCustomTags, 0, false}, "rec<counter>", "rec7"},
        {{"rec", e_UniqueDateCounter, 2, false}, "rec_<date>_<counter:2>", "rec_20230716_07"},
        {{"rec", e_UniqueDateHourCounter, 0, false}, "rec_<date>_<hour>_<counter>", "rec_20230716_06_7"},
        {{"rec", e_UniqueDateTime, 0, false}, "rec_<date>_<time>", "rec_20230716_060509"},
        {{"a<time>b", e_UniqueCustomTags, 0, false}, "a<time>b", "a060509b"},
        {{"", e_UniqueCustomTags, 0, true}, "_<tag>", "_hot"},
    };
    NameBuilderData data;
    data.time = At(2023, 7, 16, 6, 5, 9);
    data.index = 7;
    data.text = "hot";
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.pattern, CNameBuilder::MakeNameWithTags(c.tags));
        EXPECT_EQ(c.name, CNameBuilder().MakeName(c.pattern, data)) << c.pattern;
        SimplifiedNameBuilderTags back;
        CNameBuilder::ConvertToSimplifiedTags(c.pattern, back);
        EXPECT_EQ(c.tags.nameText, back.nameText) << c.pattern;
        EXPECT_EQ(c.tags.mode, back.mode) << c.pattern;
        EXPECT_EQ(c.tags.frameTag, back.frameTag) << c.pattern;
        if (c.tags.mode <= e_UniqueDateHourCounter)
        {
            EXPECT_EQ(c.tags.digits, back.digits) << c.pattern;
        }
    }
    // Patterns typed by hand come back unchanged through the simplified form.
    for (const char* pattern : {"x<counter:04>", "<counter:0>", "<date>", "a<b", "<project><counter>", ""})
    {
        SimplifiedNameBuilderTags tags;
        CNameBuilder::ConvertToSimplifiedTags(pattern, tags);
        EXPECT_EQ(pattern, CNameBuilder::MakeNameWithTags(tags)) << pattern;
    }
    // Digits are kept within 0..16.
    EXPECT_EQ("r_<counter:16>", CNameBuilder::MakeNameWithTags({"r", e_UniqueCounter, 40, false}));
    EXPECT_EQ("r_<counter>", CNameBuilder::MakeNameWithTags({"r", 9, -2, false})) << "an unknown mode counts";
}

TEST(NameBuilder, CountsAndFramesKeepNamesApart)
{
    NameBuilderData data;
    data.index = 3;
    data.count = 2;
    EXPECT_EQ("r3_2", CNameBuilder().MakeName("r<counter>", data));
    data.perFrame = true;
    data.count = 0;
    EXPECT_EQ("r3_000000", CNameBuilder().MakeName("r<counter>", data));
    data.count = 12;
    EXPECT_EQ("r3_000012", CNameBuilder().MakeName("r<counter>", data));
    // Unknown tags without a replacer stand for nothing; a "<" without ">" is text.
    data.perFrame = false;
    data.count = 0;
    EXPECT_EQ("ab<c", CNameBuilder().MakeName("a<who>b<c", data));
    LineReplacer replacer;
    EXPECT_EQ("L(4)+3", CNameBuilder(&replacer).MakeName("<line><counter>", data));
    EXPECT_EQ("L?1_FrameTag", CNameBuilder(&replacer).MakeSampleName("<line><counter>_<tag>"));
}

TEST(NameBuilder, TagQueries)
{
    EXPECT_EQ("ab.c", CNameBuilder::ClearTags("a<counter:3>b<date>.c<x>"));
    EXPECT_TRUE(CNameBuilder::TestTags("a_<hour>", CNameBuilder::IsTimeTag));
    EXPECT_FALSE(CNameBuilder::TestTags("a_<counter>_<tag>", CNameBuilder::IsTimeTag));
    EXPECT_TRUE(CNameBuilder::TestTags("a_<counter>_<tag>", CNameBuilder::IsFrameTagTag));
    for (const char* unique : {"a<counter>", "<counter:5>b", "x<time>"})
        EXPECT_TRUE(CNameBuilder::IsUnique(unique)) << unique;
    for (const char* plain : {"abc", "a<date>", "a<hour><tag>", "<counter:x>", "<project>"})
        EXPECT_FALSE(CNameBuilder::IsUnique(plain)) << plain;
}

TEST(NameBuilder, TheNextIndexIsAboveEveryCounterInTheFolder)
{
    test::TempDir dir;
    auto touch = [&](const std::string& name) { std::ofstream(dir.File(name)) << "x"; };
    LineReplacer replacer;
    CNameBuilder builder(&replacer);
    auto next = [&](const CString& pattern, const CString& folder)
    {
        int group = 0;
        const CString expression = builder.MakeRegexp(pattern, group);
        return FileNameNextIndexFinder(expression, group, "*").FindNextIndex(folder);
    };
    const CString folder(dir.Path());
    EXPECT_EQ(1, next("run<counter:3>", folder)) << "empty folder";
    EXPECT_EQ(1, next("run<counter>", folder + "/missing"));
    for (const char* name : {"run001.irs", "RUN007", "run003_2.irs", "run12x.irs", "other9.irs", "run99999999999.irs"})
        touch(name);
    std::filesystem::create_directory(dir.File("run5"));
    EXPECT_EQ(8, next("run<counter:3>", folder)) << "files, folders, repeat counts and letter case";
    EXPECT_EQ(8, next("run<counter:3>", CString(dir.Path().c_str()) + "\\")) << "backslash";
    EXPECT_EQ(1, next("run", folder)) << "no counter";

    // Groups of a program tag's expression come before the counter's; its value is screened.
    touch("L(4)+_20230716_12.irs");
    touch("L(4)+_20230716_4_1.irs");
    touch("Lx4+_20230716_40.irs");
    EXPECT_EQ(13, next("<line>_<date>_<counter>", folder));
    // Characters a file name cannot hold were replaced in the names made.
    touch("a_b 3.irs");
    EXPECT_EQ(4, next("a:b <counter>", folder));
    // A mask narrows the names looked at.
    int group = 0;
    const CString expression = builder.MakeRegexp("run<counter:3>", group);
    EXPECT_EQ(4, FileNameNextIndexFinder(expression, group, "*.IRS").FindNextIndex(folder));
    EXPECT_EQ(1, FileNameNextIndexFinder("(", 1, "*").FindNextIndex(folder)) << "an unusable expression";
    EXPECT_EQ(1, FileNameNextIndexFinder(expression, 5, "*").FindNextIndex(folder)) << "no such group";

    // A counter set apart from its name counts on from the names made before, without the "_".
    test::TempDir earlier;
    for (const char* name : {"L(4)+3.irs", "L(4)+_5.irs", "L(4)+x9.irs", "rec0007.irs", "rec_0002.irs", "rec_x8.irs"})
        std::ofstream(earlier.File(name)) << "x";
    EXPECT_EQ(6, next("<line>_<counter>", CString(earlier.Path())));
    EXPECT_EQ(8, next("rec_<counter:4>", CString(earlier.Path())));
}

// A name can be read in more than one way when a frame tag stands before the counter (the tag may
// end in digits or hold "_") or a repeat count follows it: the highest counter of any reading
// counts, so the next index never names an existing recording.
TEST(NameBuilder, TheNextIndexTakesTheHighestCounterOfEveryReading)
{
    CNameBuilder builder;
    struct Case
    {
        const char* pattern;
        std::vector<const char*> names;
        int next;
    };
    const Case cases[] = {
        {"<tag>_<counter>", {"hot_9.irs", "hot_10.irs", "hot_12.irs"}, 13},
        {"<tag><counter:4>", {"hot0009.irs", "hot0010.irs", "hot0012.irs"}, 13},
        {"<tag><counter>", {"hot9.irs", "hot12.irs"}, 13},
        {"<tag>_<counter>", {"Zone2_5.irs"}, 6},
        {"<tag>_<counter>", {"Zone2_5"}, 6},
        // "Zone2007" may be tag "Zone" with counter 2007
        {"<tag><counter:3>", {"Zone2007.irs", "Zone2_010.irs"}, 2008},
        {"<tag>_<counter>", {"a_b_7.irs", "c_1_3.irs"}, 8},
        // a repeat count after the counter
        {"<tag>_<counter>", {"hot_12_3.irs", "hot_4_2"}, 13},
        {"rec_<counter:4>_<tag>", {"rec_0011_Zone2.irs", "rec_0003_x_25.irs"}, 12},
        {"run<counter:3>", {"run011_2.irs", "run003.irs"}, 12},
        // a pattern's text that is no UTF-8, and two counters
        {"x.<counter:0><counter:n>\xda", {"x.1212\xda_3", "x.77\xda"}, 1213},
        // counters of ten digits count up to the last one an int holds the next index of
        {"<tag>_<counter>", {"hot_1000000000.irs", "hot_12.irs"}, 1000000001},
        {"<tag>_<counter>", {"hot_2147483646.irs"}, 2147483647},
        {"rec<counter>", {"rec2147483647.irs", "rec99999999999.irs", "rec5.irs"}, 6},
        {"run<counter:3>", {"run0001234567890_1.irs"}, 1234567891},
    };
    for (const Case& c : cases)
    {
        test::TempDir dir;
        for (const char* name : c.names)
            std::ofstream(dir.File(name)) << "x";
        int group = 0;
        const CString expression = builder.MakeRegexp(c.pattern, group);
        EXPECT_EQ(c.next, FileNameNextIndexFinder(expression, group, "*").FindNextIndex(CString(dir.Path())))
            << c.pattern << " over " << c.names.front();
    }
}

// Making a name a valid file name trims blanks and dots at its ends and turns the second dot of
// each ".." into "_", across the pattern's pieces: the name still reads back with its counter.
TEST(NameBuilder, ANameMadeAValidFileNameReadsBackWithItsCounter)
{
    CNameBuilder builder;
    struct Case
    {
        const char* pattern;
        const char* frameTag;
        int count;
    };
    const Case cases[] = {
        {"....x.<counter:5>..:\xff", "", 3}, {"..rec<counter>", "", 0},       {".._<date><counter>", "", 0},
        {"<unknown>.r_<counter>", "", 0},    {"<tag>.<counter>", "", 0},      {"<tag> <counter>", "", 0},
        {"<tag>..<counter>", "x.", 0},       {"rec...<counter>", "", 2},      {"rec<counter>.", "", 0},
        {"rec<counter> . .<tag>", "", 0},    {"rec<counter>..<tag>", "t", 0}, {"a.<unknown>.b<counter>", "", 0},
    };
    for (const Case& c : cases)
    {
        NameBuilderData data;
        data.time = At(2024, 3, 5, 10, 20, 30);
        data.index = 12;
        data.count = c.count;
        data.text = c.frameTag;
        const CString name = MakeCorrectFileName(builder.MakeName(c.pattern, data), CString());
        test::TempDir dir;
        std::ofstream(dir.File(name.str())) << "x";
        int group = 0;
        const CString expression = builder.MakeRegexp(c.pattern, group);
        EXPECT_EQ(13, FileNameNextIndexFinder(expression, group, "*").FindNextIndex(CString(dir.Path())))
            << c.pattern << " made " << name.str() << ", read with " << expression.str();
    }
}

TEST(NameBuilder, AdjacentFrameTagsAndLongNamesAreMatchedWithoutBacktracking)
{
    CNameBuilder builder;
    int group = 0;
    const CString expression = builder.MakeRegexp("<tag><tag><tag><tag><tag><tag>rec<counter:4>", group);
    EXPECT_EQ(CString(".*rec([0-9]+)(?:_[0-9]+)?(?:\\..*)?"), expression) << "one \".*\" for the six tags";
    EXPECT_EQ(1, group);
    // Tags without a value between frame tags keep them adjacent; text between them does not.
    int none = -1;
    EXPECT_EQ(CString(".*-.*(?:_[0-9]+)?(?:\\..*)?"), builder.MakeRegexp("<tag><unknown><tag>-<tag><tag>", none));
    EXPECT_EQ(0, none);

    // Names up to counter 9999 among names of 200 characters that match nowhere: a backtracking
    // matcher would try every split of such a name among the six tags.
    test::TempDir dir;
    auto touch = [&](const std::string& name) { std::ofstream(dir.File(name)) << "x"; };
    for (int counter = 9999; counter > 0; counter -= 97)
        touch("Line 4 hot" + std::to_string(counter % 7) + "rec" + std::to_string(counter) + ".irs");
    for (char c = 'a'; c <= 'z'; ++c)
        touch(std::string(200, c));
    touch(std::string(190, 'r') + "rec12x");
    EXPECT_EQ(10000, FileNameNextIndexFinder(expression, group, "*").FindNextIndex(CString(dir.Path())));
}

TEST(NameBuilder, FolderPaths)
{
    struct PathCase
    {
        const char* path;
        const char* corrected;
    };
    for (const PathCase& c : std::initializer_list<PathCase>{{"", ""},
                                                             {"/", "/"},
                                                             {"C:\\", "C:\\"},
                                                             {"C:\\Data\\", "C:\\Data"},
                                                             {"/data/a*b?/c:d//", "/data/a_b_/c_d"},
                                                             {"rel\\x|y\t", "rel\\x_y_"}})
        EXPECT_EQ(c.corrected, MakeCorrectPathName(c.path)) << c.path;

    EXPECT_EQ("a.irs", AddExtension("a", "irs"));
    EXPECT_EQ("a.IRS", AddExtension("a.IRS", "irs"));
    EXPECT_EQ("a", AddExtension("a", ""));

    test::ScopedQuarnetRoot root;
    EXPECT_EQ(CString(root.Path()) + "/Documents/Korvalis Clips", GetMyDocumentsFolder("Korvalis Clips"));
    EXPECT_EQ(CString(root.Path()) + "/Documents", GetMyDocumentsFolder(""));
    const CString deep = CString(root.Path()) + "/a\\b\\c";
    EXPECT_FALSE(IsExistingFile(deep));
    EXPECT_TRUE(CreatePath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(root.Path() + "/a/b/c"));
    EXPECT_TRUE(IsExistingFile(deep));
    EXPECT_TRUE(CreatePath(deep)) << "already there";
    std::ofstream(root.Path() + "/file") << "x";
    EXPECT_FALSE(CreatePath(CString(root.Path()) + "/file/sub")) << "a file is in the way";
    EXPECT_FALSE(CreatePath(""));
}
} // namespace quarnet
