/*
 * Checks that StringToDouble reads a number with the user's separator as well as with a point, and
 * reports whether the whole text was used. The result, the value and the stopping place are
 * compared case by case, each under a locale installed for the current thread by a scoped object.
 * Two threads then parse under different locales at once, which would go wrong if the locale were
 * shared between them.
 */
#include "basalt/Utils.h"

#include "win/Locale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quarnet;

namespace
{
// An unknown LCID is recorded as a failure, yet a default locale comes back, so the test goes on
// without reading an empty optional.
win::UserLocale Locale(LCID lcid)
{
    auto locale = win::UserLocale::ForLcid(lcid);
    EXPECT_TRUE(locale.has_value());
    return locale.value_or(win::UserLocale{});
}

struct Case
{
    LCID lcid;
    const char* text;
    int result;
    double value;
    int endOffset; // where parsing stopped
};
} // namespace

TEST(StringToDouble, UserAndClassicSeparators)
{
    // For "1,234.5" under 1031 the comma is the decimal separator: that reading stops at offset 5
    // with 1.234, while the classic one stops at offset 1. The farther one wins, and the result is
    // 0 because ".5" is left over.
    const Case cases[] = {
        {1031, "3,5", 1, 3.5, 3},     {1031, "3.5", 1, 3.5, 3},
        {1031, " +2,25", 1, 2.25, 6},                                 // strtod's leading blanks and plus sign
        {1031, "1e3", 1, 1000, 3},    {1031, "1,234.5", 0, 1.234, 5}, // the user's reading went farther
        {1031, "12x", 0, 12, 2},      {1033, "3,5", 0, 3, 1},
        {1033, "3.5", 1, 3.5, 3},     {1033, "-0.125", 1, -0.125, 6},
        {1033, "abc", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lcid << " \"" << c.text << "\"");
        win::ScopedThreadUserLocale locale(Locale(c.lcid));
        // No case expects -99, so "abc" shows that 0 is really stored when nothing can be parsed.
        double value = -99;
        char* end = nullptr;
        EXPECT_EQ(StringToDouble(c.text, &value, &end), c.result);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(end - c.text, c.endOffset);
    }

    // Empty and null text differ from "abc": the caller's value is left alone.
    double untouched = 7;
    const char* empty = "";
    char* end = nullptr;
    EXPECT_EQ(StringToDouble(empty, &untouched, &end), 0);
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(end, empty);
    EXPECT_EQ(StringToDouble(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 7);
}

TEST(StringToDouble, ThreadsWithDifferentLocalesDoNotDisturbEachOther)
{
    std::atomic<int> wrong{0};
    auto parse = [&](LCID lcid, const char* text, double expected)
    {
        // The locale has to be set inside the lambda, on the thread that parses.
        win::ScopedThreadUserLocale locale(Locale(lcid));
        for (int i = 0; i < 20000; ++i)
        {
            double v = 0;
            if (StringToDouble(text, &v) != 1 || v != expected)
                ++wrong;
        }
    };
    std::thread german(parse, 1031, "2,5", 2.5);
    std::thread english(parse, 1033, "1.75", 1.75);
    german.join();
    english.join();
    EXPECT_EQ(wrong, 0);
}
