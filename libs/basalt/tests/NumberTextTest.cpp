#include "basalt/DecimalByLocale.h"
#include "basalt/LocaleGuard.h"
#include "basalt/Utils.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <thread>

using namespace quarnet;

TEST(DoubleToString, FixedPointCutToWidth)
{
    struct Case
    {
        double value;
        int width;
        const char* expected; // null: refused, nothing written
    };
    const Case cases[] = {
        {-0.25, 6, "-0.250"},
        {1.5, 12, "1.5000000000"},
        {1.5, 40, "1.5000000000"}, // never more than 10 decimals
        {12.0, 3, "12"},           // no room for a fraction: no decimal point either
        {12.0, 4, "12.0"},
        {0.129, 4, "0.12"},  // cut, not rounded
        {0.0000001, 6, "0"}, // the leading zeros of the fraction do not fit
        {0.0000001, 10, "0.00000010"},
        {0.0, 6, "0.0000"},
        {-7.0, 2, "-7"},
        {123456.0, 5, nullptr},
        {-12.0, 2, nullptr},
        {1e300, 20, nullptr}, // more digits than the width
        {std::numeric_limits<double>::quiet_NaN(), 20, nullptr},
        {std::numeric_limits<double>::infinity(), 20, nullptr},
        {1.0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
        std::string buffer(static_cast<size_t>(std::max(c.width, 0)) + 1, '#');
        const int ok = DoubleToString(c.value, buffer.data(), c.width);
        if (c.expected == nullptr)
        {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(buffer, std::string(buffer.size(), '#')) << "nothing is written";
        }
        else
        {
            EXPECT_EQ(ok, 1);
            EXPECT_STREQ(buffer.c_str(), c.expected);
        }
    }
    EXPECT_EQ(DoubleToString(1.0, nullptr, 5), 0);
}

TEST(NumberText, IntegersAndHex)
{
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(BytesToHex(CString("\xE9", 1)), "E9");
    EXPECT_EQ(BytesToHex(CString("\x00\x0F\xA0", 3)), "000FA0");

    EXPECT_EQ(Utf8ToString("25 \xC2\xB0"
                           "C"),
              "25 \xC2\xB0"
              "C");
    EXPECT_EQ(Utf8ToString("a\xFF"
                           "b"),
              "a\xEF\xBF\xBD"
              "b")
        << "a malformed byte becomes the default character";
    EXPECT_EQ(Utf8ToString(""), "");
}

namespace
{
// The name of the numeric locale in force on the calling thread (its own, or the process's).
std::string ThreadNumericLocale()
{
    return nl_langinfo(_NL_LOCALE_NAME(LC_NUMERIC));
}
} // namespace

TEST(LocaleGuard, SwitchesOnlyTheCallingThread)
{
    // Two names this system always has, so that a switch can be seen: the guard names the one
    // that is not in force.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string mine = ThreadNumericLocale();
    ASSERT_EQ(mine, before) << "the test starts on a thread without a locale of its own";
    const char* other = before == "C.UTF-8" ? "C" : "C.UTF-8";
    {
        CNumericLocaleGuard numeric(other);
        EXPECT_EQ(ThreadNumericLocale(), other) << "the calling thread is switched";
        {
            CNumericLocaleGuard missing("xx_NOWHERE.UTF-8"); // unknown: leaves the setting alone
            EXPECT_EQ(ThreadNumericLocale(), other);
        }
        EXPECT_EQ(ThreadNumericLocale(), other);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        EXPECT_STREQ(text, "2.5");
        CGlobalLocaleGuard global;
        // A thread that runs while both guards are in force sees none of them.
        std::string seenByOther;
        bool otherHasOwnLocale = true;
        std::thread thread(
            [&]
            {
                seenByOther = ThreadNumericLocale();
                otherHasOwnLocale = uselocale(nullptr) != LC_GLOBAL_LOCALE;
            });
        thread.join();
        EXPECT_EQ(seenByOther, before);
        EXPECT_FALSE(otherHasOwnLocale);
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before) << "the process-wide locale is never switched";
    }
    EXPECT_EQ(ThreadNumericLocale(), before) << "the calling thread is back to what it had";
    EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before) << "the process-wide locale is never switched";
}

namespace
{
using quarnet::test::EnvironmentScope;

std::string FormatHalf()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    return text;
}
} // namespace

TEST(LocaleGuard, UserDefaultFollowsTheUserLocaleSettingNotTheEnvironment)
{
    // German number format (decimal comma) compiled into a folder the C library searches while
    // LOCPATH names it; the other categories are those of the neutral locale, which keeps the
    // compilation short.
    quarnet::test::TempDir dir;
    if (!quarnet::test::CompileGermanNumbers(dir))
        GTEST_SKIP() << "this system cannot compile locale data (localedef and the locales package)";
    EnvironmentScope path("LOCPATH", dir.Path() + ":/usr/lib/locale");

    {
        // The environment names German, the user's setting is English (United States).
        EnvironmentScope environment("LC_ALL", "de_DE.UTF-8");
        quarnet::test::UserLocaleScope english(1033);
        {
            CNumericLocaleGuard numeric("");
            EXPECT_EQ(FormatHalf(), "2.5");
        }
        {
            CGlobalLocaleGuard global;
            EXPECT_EQ(FormatHalf(), "2.5");
        }
    }
    {
        // The other way round.
        EnvironmentScope environment("LC_ALL", "C");
        quarnet::test::UserLocaleScope germanUser(1031);
        {
            CNumericLocaleGuard numeric("");
            EXPECT_EQ(FormatHalf(), "2,5");
            CNumericLocaleGuard files("C");
            EXPECT_EQ(FormatHalf(), "2.5") << "numbers in files keep the point";
        }
        {
            CGlobalLocaleGuard global;
            EXPECT_EQ(FormatHalf(), "2,5");
        }
        {
            CDecimalByLocale shown(0);
            EXPECT_EQ(FormatHalf(), "2,5");
        }
        {
            CDecimalByLocale other(1);
            EXPECT_EQ(FormatHalf(), "2.5") << "only mode 0 switches";
        }
        EXPECT_EQ(FormatHalf(), "2.5") << "restored";
    }
}
