/*
 * Checks CString against fixed expected values: formatting, extraction and search, tokenizing,
 * in-place edits, and comparison. Each test builds its own strings, so none depends on another.
 * Within the test of in-place changes the steps do depend on each other, since each edit starts
 * from the text the previous one left.
 */
#include "win/String.h"

#include <gtest/gtest.h>

namespace
{
TEST(CStringTest, FormatsInClassicNotation)
{
    struct Case
    {
        CString got;
        const char* want;
    };
    CString a, b, c, d;
    a.Format("%d-%s", 42, "x");
    b.Format("%.3f", -0.25);
    // "%05.1f" pads 3.1 with zeros to five characters, giving 003.1, and "%-4s" fills ab with two
    // spaces on the right.
    c.Format("%05.1f|%-4s|", 3.14159, "ab");
    d.Format("%s", std::string(1000, 'z').c_str()); // longer than the small buffer
    const Case cases[] = {{a, "42-x"}, {b, "-0.250"}, {c, "003.1|ab  |"}};
    for (const auto& k : cases)
        EXPECT_EQ(k.got, k.want);
    EXPECT_EQ(d.GetLength(), 1000);
    a.AppendFormat("/%c", 'q');
    EXPECT_EQ(a, "42-x/q");
}

TEST(CStringTest, ExtractsAndSearches)
{
    // Positions count from 0: the backslashes are at 2 and 7, "image" starts at 8 and the dot is
    // at 13.
    const CString s("C:\\data\\image.irsu");
    EXPECT_EQ(s.Left(2), "C:");
    EXPECT_EQ(s.Mid(3, 4), "data");
    EXPECT_EQ(s.Mid(8), "image.irsu");
    EXPECT_EQ(s.Right(4), "irsu");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Mid(100), "");
    EXPECT_EQ(s.Right(-1), "");
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.Find('\\', 3), 7);
    EXPECT_EQ(s.Find("image"), 8);
    EXPECT_EQ(s.Find("nothing"), -1);
    EXPECT_EQ(s.Find('x', 50), -1);
    EXPECT_EQ(s.ReverseFind('.'), 13);
    EXPECT_EQ(s.FindOneOf(".:"), 1);
    EXPECT_EQ(CString("abc123").SpanIncluding("abc"), "abc");
    EXPECT_EQ(CString("abc;def").SpanExcluding(";"), "abc");
}

TEST(CStringTest, TokenizesLikeTheFramework)
{
    const CString s(";;one;two;;three");
    int pos = 0;
    std::vector<std::string> tokens;
    // The loop ends on pos, which turns -1 once no token is left.
    for (CString t = s.Tokenize(";", pos); pos != -1; t = s.Tokenize(";", pos))
        tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(CStringTest, ChangesInPlace)
{
    CString s("  Hello World \t");
    s.Trim();
    EXPECT_EQ(s, "Hello World");
    EXPECT_EQ(CString("xxabxx").Trim('x'), "ab");
    EXPECT_EQ(CString("-+ab+-").TrimLeft("+-"), "ab+-");
    EXPECT_EQ(CString(s).MakeUpper(), "HELLO WORLD");
    EXPECT_EQ(CString(s).MakeLower(), "hello world");
    CString r("a.b.c");
    EXPECT_EQ(r.Replace(".", "::"), 2);
    EXPECT_EQ(r, "a::b::c");
    EXPECT_EQ(r.Replace(':', '-'), 4);
    EXPECT_EQ(r.Remove('-'), 4);
    EXPECT_EQ(r, "abc");
    r.Insert(1, "XY");
    r.Delete(0);
    EXPECT_EQ(r, "XYbc");
    // Room for 10 characters plus the terminator, hence the 11 below. ReleaseBuffer then takes the
    // length from the text written, 8.
    char* buf = r.GetBuffer(10);
    std::snprintf(buf, 11, "%s", "new text");
    r.ReleaseBuffer();
    EXPECT_EQ(r, "new text");
    EXPECT_EQ(r.GetLength(), 8);
}

TEST(CStringTest, ComparesWithAndWithoutCase)
{
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE("a" == CString("a"));
    EXPECT_TRUE(CString("a") != "b");
    EXPECT_EQ(CString("x") + "y" + CString("z"), "xyz");
    EXPECT_EQ(CString("°C").GetLength(), 3); // UTF-8 bytes
}
} // namespace
