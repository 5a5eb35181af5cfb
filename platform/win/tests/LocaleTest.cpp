/*
 * Checks which locale answers a query when the process setting, a thread's override and the system
 * locale differ. Overrides are scope objects: they hold from construction to the end of the block,
 * so where each one is declared decides what the following lines see. A thread's override comes
 * before the process setting, and the system locale is kept apart from both. Most checks read
 * items through Info, which turns a failure into text so that values and errors can be compared in
 * the same way.
 */
#include "win/Locale.h"

#include "win/Error.h"

#include "testsupport/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>

namespace
{
using quarnet::win::ScopedThreadUserLocale;
using quarnet::win::UserLocale;

// Expected when the requested item is unknown, as with 0x7777 further down.
constexpr DWORD kInvalidFlags = 1004;

// The item as text, or "<error N>" when GetLocaleInfo fails.
std::string Info(LCID lcid, LCTYPE type)
{
    // A size of 0 asks for the length needed, counting the NUL. The second call must fill exactly
    // that many characters, and the resize then drops the NUL.
    const int n = GetLocaleInfo(lcid, type, nullptr, 0);
    if (n == 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    std::string buf(static_cast<size_t>(n), '\0');
    EXPECT_EQ(GetLocaleInfo(lcid, type, buf.data(), n), n);
    buf.resize(static_cast<size_t>(n - 1));
    return buf;
}

UserLocale Known(LCID lcid)
{
    // An unknown id is recorded as a failure but yields a default locale, so the caller carries on
    // without reading an empty optional.
    auto l = UserLocale::ForLcid(lcid);
    EXPECT_TRUE(l) << lcid;
    return l.value_or(UserLocale{});
}

TEST(LocaleTest, AnswersTheUserLocaleItems)
{
    struct Case
    {
        LCTYPE type;
        const char* english;
        const char* german;
    };
    // LOCALE_IDATE is 0 for month first and 1 for day first. LOCALE_ILANGUAGE is the id in four
    // hex digits: 1033 is 0x0409 and 1031 is 0x0407.
    const Case cases[] = {
        {LOCALE_SDECIMAL, ".", ","},
        {LOCALE_SLIST, ",", ";"},
        {LOCALE_STHOUSAND, ",", "."},
        {LOCALE_IDATE, "0", "1"},
        {LOCALE_SDATE, "/", "."},
        {LOCALE_IDEFAULTANSICODEPAGE, "1252", "1252"},
        {LOCALE_SISO639LANGNAME, "en", "de"},
        {LOCALE_SISO3166CTRYNAME, "US", "DE"},
        {LOCALE_SNAME, "en-US", "de-DE"},
        {LOCALE_ILANGUAGE, "0409", "0407"},
    };
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
    for (const auto& c : cases)
        EXPECT_EQ(Info(LOCALE_USER_DEFAULT, c.type), c.english) << c.type;
    // Declared only after the English round, since from here to the end of the test this thread
    // answers in German.
    ScopedThreadUserLocale german(Known(1031));
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
    for (const auto& c : cases)
        EXPECT_EQ(Info(LOCALE_USER_DEFAULT, c.type), c.german) << c.type;
}

TEST(LocaleTest, ThreadOverrideStaysInItsThread)
{
    // Both threads are inside their own setting at the same moment.
    std::latch bothSet(2), bothRead(2);
    std::string germanSeen, otherSeen;
    std::thread german(
        [&]
        {
            ScopedThreadUserLocale scope(Known(1031));
            // Neither thread reads before the override is in place; otherwise the other thread
            // could pass simply by being early.
            bothSet.arrive_and_wait();
            germanSeen = Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
            // Keeps the scope alive until the other thread has read too. Without this wait the
            // override could already be gone by then.
            bothRead.arrive_and_wait();
        });
    std::thread other(
        [&]
        {
            bothSet.arrive_and_wait();
            otherSeen = Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
            bothRead.arrive_and_wait();
        });
    // Each string is written by one thread and read here only after the join, so no lock is
    // needed.
    german.join();
    other.join();
    EXPECT_EQ(germanSeen, ",");
    EXPECT_EQ(otherSeen, ".");

    // The process setting reaches threads without an override; an override still wins.
    quarnet::test::UserLocaleScope french(1036);
    std::string seen;
    // A new thread carries no override, so it shows the process setting: French, with a comma.
    std::thread([&] { seen = Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL); }).join();
    EXPECT_EQ(seen, ",");
    // Swiss German differs from French in both items read below, so the answers can only come from
    // the override.
    ScopedThreadUserLocale swiss(Known(2055));
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), ".");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), "'");
}

TEST(LocaleTest, KnowsTheCodePagesOfTheUserInterfaceLanguages)
{
    struct Case
    {
        LCID lcid;
        const char* codePage;
    };
    const Case cases[] = {{1033, "1252"},
                          {1031, "1252"},
                          {1036, "1252"},
                          {1049, "1251"},
                          {1041, "932"},
                          {2052, "936"},
                          {1042, "949"},
                          {1028, "950"},
                          {1029, "1250"},
                          {1045, "1250"},
                          {1032, "1253"},
                          {1055, "1254"},
                          {1061, "1257"},
                          // Another country of a known language answers as that language.
                          {0x1007, "1252"}};
    for (const auto& c : cases)
        EXPECT_EQ(Info(c.lcid, LOCALE_IDEFAULTANSICODEPAGE), c.codePage) << c.lcid;
    // 0x1007 and 1031 (0x0407) share the low ten bits, 7, which name the language. It therefore
    // takes the German comma but still reports its own id.
    EXPECT_EQ(Info(0x1007, LOCALE_SDECIMAL), ",");
    EXPECT_EQ(Info(0x1007, LOCALE_ILANGUAGE), "1007");
    EXPECT_FALSE(UserLocale::ForLcid(0x0999));
}

TEST(LocaleTest, ReportsErrorsAsWindowsDoes)
{
    char buf[2] = {};
    // Cleared so that the error read below must have been set by this call.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SNAME, buf, 2), 0); // "en-US" needs 6
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Info(0x0999, LOCALE_SDECIMAL),
              "<error " + std::to_string(static_cast<DWORD>(ERROR_INVALID_PARAMETER)) + ">");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, 0x7777), "<error " + std::to_string(kInvalidFlags) + ">");
    // A null buffer is accepted only with size 0, the length query; with size 4 it is an invalid
    // argument.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The exact fit: one character and its NUL fill both bytes.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 2), 2);
    EXPECT_STREQ(buf, ".");
}

TEST(LocaleTest, UserChangesApplyToTheUsersOwnLocaleId)
{
    // Works on a copy of the locale, so the changed decimal sign lives only in this scope.
    UserLocale custom = Known(1033);
    custom.decimal = ",";
    ScopedThreadUserLocale scope(custom);
    // Naming 1033 outright still gives the user's comma because it is the user's own id.
    // LOCALE_NOUSEROVERRIDE asks for the stock value, and 2057, another English locale, is not
    // touched by the change.
    EXPECT_EQ(Info(1033, LOCALE_SDECIMAL), ",");
    EXPECT_EQ(Info(1033, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), ".");
    EXPECT_EQ(Info(2057, LOCALE_SDECIMAL), ".");
}

TEST(LocaleTest, SystemLocaleAndThreadLocale)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
    {
        quarnet::test::SystemLocaleScope japanese(1041);
        ScopedThreadUserLocale german(Known(1031));
        // 1041 is 0x0411, and its low ten bits are 0x11, which is 17.
        EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultLangID()), 17);
        EXPECT_EQ(GetUserDefaultLangID(), 1031);
        EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), "932");
        EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), "1252");

        // Switched to the system locale around work that must not follow the user's, then back.
        const LCID saved = GetThreadLocale();
        // SetThreadLocale has not been called yet, so the thread locale follows the user locale in
        // force, here the German override.
        EXPECT_EQ(saved, 1031u);
        EXPECT_TRUE(SetThreadLocale(LOCALE_SYSTEM_DEFAULT));
        EXPECT_EQ(GetThreadLocale(), 1041u);
        EXPECT_TRUE(SetThreadLocale(saved));
        EXPECT_EQ(GetThreadLocale(), 1031u);
        // An unknown id is refused.
        EXPECT_FALSE(SetThreadLocale(0x0999));
    }
    // Both scopes have ended, so the earlier system locale must be back.
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
}
} // namespace
