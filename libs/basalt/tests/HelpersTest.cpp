// The small helpers: the spin button's stepping, file enumeration with full paths, the scoped
// lock and the UTF-8/UTF-16 text helpers.
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/FindFile.h"
#include "basalt/Lock2.h"
#include "basalt/WideText.h"

#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// The window side of a spin control: a buddy text and the integer range it was given.
struct FakeSpinWindow : IDoubleSpinButtonHost
{
    // The control asks this before it touches the text; the last part of the range test switches
    // it off to show that neither reading nor writing happens then.
    bool HasBuddy() const override { return hasBuddy; }
    CString GetBuddyText() const override { return text; }
    void SetBuddyText(const CString& t) override { text = t; }
    void SetIntegerRange(int l, int u) override
    {
        lower = l;
        upper = u;
    }
    bool hasBuddy = true;
    CString text;
    int lower = 0, upper = 0;
};
} // namespace

// Each row builds a new window and control with range 0 to 1, two decimals and default 0.3, so one
// step is 0.01. "0.505" ends at 0.52 because the extra decimal is rounded, not cut off. "abc"
// becomes the default 0.30 without the step added, and "0.7x" counts as 0.7. "5" stepped down
// gives 1.00, so clamping follows the step; clamping first would give 0.99.
TEST(DoubleSpinButton, StepsRoundsAndClamps)
{
    const struct
    {
        LCID locale;
        const char* before;
        int delta;
        const char* after;
    } cases[] = {
        {1033, "0.50", 1, "0.51"}, {1033, "1.00", 1, "1.00"}, {1033, "0.00", -1, "0.00"}, {1033, "0.505", 1, "0.52"},
        {1033, "abc", 1, "0.30"},  {1031, "0,50", 1, "0,51"}, {1033, "0.7x", -3, "0.67"}, {1033, "5", -1, "1.00"},
    };
    for (const auto& c : cases)
    {
        // Has to be in place before the control reads or writes the text: the 1031 row uses a
        // decimal comma.
        UserLocaleScope locale(c.locale);
        FakeSpinWindow window;
        CDoubleSpinButtonCtrl spin;
        spin.SetHost(&window);
        spin.SetRange(0, 1);
        spin.SetDecimals(2, 2);
        spin.SetDefaultValue(0.3);
        window.text = c.before;
        int delta = c.delta;
        // The step is used up here: the new value goes into the buddy text and the caller gets 1
        // and a zeroed delta.
        EXPECT_EQ(1, spin.OnDeltaPos(&delta));
        EXPECT_EQ(0, delta);
        EXPECT_EQ(c.after, window.text) << c.before;
    }

    // Without a default, a text that is no number is left alone.
    FakeSpinWindow window;
    CDoubleSpinButtonCtrl spin;
    spin.SetHost(&window);
    window.text = "abc";
    int delta = 1;
    spin.OnDeltaPos(&delta);
    EXPECT_EQ("abc", window.text);
}

TEST(DoubleSpinButton, RangePositionAndBuddy)
{
    FakeSpinWindow window;
    CDoubleSpinButtonCtrl spin;
    spin.SetHost(&window);
    spin.SetRange(-100000.5, 2.1);
    // The integer range is widened outward to whole numbers, 2.1 to 3 and -0.5 to -1, and its
    // lower end is held at -32767.
    EXPECT_EQ(-32767, window.lower);
    EXPECT_EQ(3, window.upper);
    spin.SetRange(-0.5, 0.5);
    EXPECT_EQ(-1, window.lower);
    EXPECT_EQ(1, window.upper);

    spin.SetRange(10, -10); // bounds in either order
    spin.SetDecimals(0, 1);
    spin.SetPosition(12.34);
    EXPECT_EQ("10.0", window.text);
    // The position is read from the text, not remembered, and an out-of-range entry is clamped on
    // reading.
    window.text = "-20";
    EXPECT_EQ(-10, spin.GetPosition());

    // The text still says "-20", which would read as -10; without a buddy the answer is 0.
    window.hasBuddy = false;
    spin.SetPosition(1);
    EXPECT_EQ("-20", window.text);
    EXPECT_EQ(0, spin.GetPosition());
}

TEST(FindFile, EnumeratesWithFullPaths)
{
    TempDir dir;
    for (const char* name : {"a.csv", "b.csv", "c.txt"})
        std::ofstream(dir.File(name)) << "x";
    CFindFile find;
    const std::string pattern = dir.Path() + "/*.csv";
    ASSERT_EQ(1, find.FindFirst(pattern.c_str()));
    // A set, since the order of the matches doesn't matter. FindFirst already stands on the first
    // match, so the loop reads before it advances.
    std::set<std::string> paths;
    do
        paths.insert(find.GetFilePath().GetString());
    while (find.FindNext());
    EXPECT_EQ((std::set<std::string>{dir.Path() + "\\a.csv", dir.Path() + "\\b.csv"}), paths);
    EXPECT_EQ("", find.GetFileName());

    // A pattern with a backslash before the name gives the same folder.
    std::string windowsPattern = dir.Path() + "\\c.txt";
    ASSERT_EQ(1, find.FindFirst(windowsPattern.c_str()));
    EXPECT_EQ(dir.Path() + "\\c.txt", std::string(find.GetFilePath().GetString()));
    find.Close();
    EXPECT_EQ("", find.GetFileName());

    EXPECT_EQ(0, find.FindFirst((dir.Path() + "/*.none").c_str()));
    EXPECT_EQ(0, find.FindFirst((dir.Path() + "/missing/*.*").c_str()));
}

TEST(Lock2, HoldsUntilReleasedOnce)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // A critical section lets its own thread in again, so only another thread can tell whether it
    // is held. The join makes the result ready before it is read.
    auto othersCanEnter = [&]
    {
        BOOL entered = FALSE;
        std::thread(
            [&]
            {
                entered = TryEnterCriticalSection(&section);
                if (entered)
                    LeaveCriticalSection(&section);
            })
            .join();
        return entered != FALSE;
    };
    {
        CLock2 lock(&section);
        EXPECT_FALSE(othersCanEnter());
        lock.Release();
        EXPECT_TRUE(othersCanEnter());
        lock.Release(); // no second leave
    }
    EXPECT_TRUE(othersCanEnter());
    // Outlives the section deleted below, which is harmless because it holds none.
    CLock2 none(nullptr);
    DeleteCriticalSection(&section);
}

TEST(WideText, ConvertsStrictlyAndUpperCases)
{
    std::u16string wide;
    ASSERT_TRUE(Utf8ToWide("Grüße 😀", wide));
    EXPECT_EQ(u"Grüße 😀", wide);
    std::string utf8;
    ASSERT_TRUE(WideToUtf8(wide, utf8));
    EXPECT_EQ("Grüße 😀", utf8);

    wide = u"kept";
    // C3 opens a two-byte sequence and 28 cannot continue it. The failed conversion leaves the
    // output alone, while the empty input below succeeds and clears it.
    EXPECT_FALSE(Utf8ToWide("bad \xC3\x28", wide));
    EXPECT_EQ(u"kept", wide);
    EXPECT_TRUE(Utf8ToWide("", wide));
    EXPECT_TRUE(wide.empty());

    const std::u16string unpaired = {u'a', char16_t(0xD800), u'b'};
    EXPECT_FALSE(WideToUtf8(unpaired, utf8));
    // One bad unit spoils the whole text: the result is not "a?b".
    EXPECT_EQ("???", WideToUtf8String(unpaired));

    // The row with invalid UTF-8 comes back unchanged, even its plain letters.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"école à Zürich", "ÉCOLE À ZÜRICH"},     {"abc123", "ABC123"}, {"", ""},
        {"\xC3\x28 invalid", "\xC3\x28 invalid"}, {"ǆ 😀", "Ǆ 😀"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, Utf8ToUpper(c.in)) << c.in;
}
