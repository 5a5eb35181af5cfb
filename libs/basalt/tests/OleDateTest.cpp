// OLE dates: day numbers, splitting and adding with carries, the conversions to file times, C
// run-time times and 100 ns ticks, the date-format setting and its texts; the GPS record.
#include "basalt/OleDate.h"
#include "basalt/DateTime.h"
#include "basalt/GPSFrame.h"
#include "basalt/StreamMemory.h"

#include "testsupport/TempRoot.h"
#include "testsupport/UserLocaleScope.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "win/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// The fields stand in the argument order of MakeOleDate and SplitOleDate. It stays a plain
// aggregate so that the tables can fill it with braces and Moment{} means all zeros.
struct Moment
{
    int year, month, day, hour, minute, second, ms;
};

Moment Split(double date)
{
    Moment m{};
    SplitOleDate(&date, &m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second, &m.ms);
    return m;
}

bool operator==(const Moment& a, const Moment& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.ms == b.ms;
}

// Lets a failed EXPECT_EQ print the two moments in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Moment& m)
{
    return os << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute << ":" << m.second << "."
              << m.ms;
}

// The reverse of Split. A moment outside the calendar fails the running test here, but the
// function still returns, so the caller goes on with whatever date was written.
double Date(const Moment& m)
{
    double d = -1;
    EXPECT_EQ(1, MakeOleDate(&d, m.year, m.month, m.day, m.hour, m.minute, m.second, m.ms));
    return d;
}
} // namespace

TEST(OleDate, DayNumbers)
{
    struct Case
    {
        int year, month, day;
        int ok;
        double expected;
    };
    // Years below 100 are short for a year near 2000: 30 gives 2030 (47484), 31 gives 1931 (11324)
    // and 99 gives 1999. From 100 on the year is taken as it stands. 2000 is a leap year, 1900 and
    // 2100 are not.
    const Case cases[] = {
        {1899, 12, 30, 1, 0}, {2000, 1, 1, 1, 36526},     {99, 12, 31, 1, 36525},  {30, 1, 1, 1, 47484},
        {31, 1, 1, 1, 11324}, {2000, 2, 29, 1, 36585},    {1900, 1, 1, 1, 2},      {2100, 2, 29, 0, 0},
        {1900, 2, 29, 0, 0},  {2023, 13, 1, 0, 0},        {2023, 4, 31, 0, 0},     {2023, 0, 1, 0, 0},
        {10000, 1, 1, 0, 0},  {9999, 12, 31, 1, 2958465}, {100, 1, 1, 1, -657434},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 so that the 0 expected for a refused date proves that it was written. 30
        // December 1899 is 0 as well, so only the return value tells the two apart.
        double date = -1;
        EXPECT_EQ(c.ok, OleDayNumber(c.year, c.month, c.day, &date)) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(c.expected, date) << c.year << "-" << c.month << "-" << c.day;
    }
    double date = -1;
    EXPECT_EQ(0, MakeOleDate(&date, 2023, 2, 30, 1, 2, 3, 4));
    EXPECT_EQ(0.0, date);
}

TEST(OleDate, SplitsAndMakesBothWays)
{
    // Read linearly, -0.25 is six hours before 30 December 1899, so 18:00 on the 29th. The
    // Automation convention would take the fraction as a time of day and read 06:00 on the 30th.
    const struct
    {
        double date;
        Moment moment;
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {36526.5, {2000, 1, 1, 12, 0, 0, 0}},
        {36585.75, {2000, 2, 29, 18, 0, 0, 0}},
        {-0.25, {1899, 12, 29, 18, 0, 0, 0}}, // negative dates read linearly
        {45000.0 + (3600000.0 * 8 + 60000.0 * 5 + 9000 + 123) / 86400000.0, {2023, 3, 15, 8, 5, 9, 123}},
        {2958465.0, {9999, 12, 31, 0, 0, 0, 0}},
        {-657434.0, {100, 1, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.moment, Split(c.date)) << c.date;
        // 1e-9 of a day is about 0.09 ms, less than the millisecond that a Moment can hold.
        EXPECT_NEAR(c.date, Date(c.moment), 1e-9) << c.date;
    }
    // The rounding to the millisecond reaches a full day.
    EXPECT_EQ((Moment{2000, 1, 2, 0, 0, 0, 0}), Split(36526.999999999));
    // Outside the calendar every field is 0.
    EXPECT_EQ((Moment{}), Split(1e300));
    // NaN makes every ordered comparison false, so a range check that only looks for values too
    // small or too large would let it through.
    EXPECT_EQ((Moment{}), Split(NAN));
}

TEST(OleDate, AddsWithCarriesBothWays)
{
    // In the last row 5 min - 90 s + 2.5 s makes 212.5 s, so 10:30:00 becomes 10:33:32.500. The
    // rows with 29 days start on 31 January and end on 1 March in 2023 but on 29 February in the
    // leap year 2024.
    const struct
    {
        Moment start;
        int minutes, seconds, ms;
        Moment expected;
    } cases[] = {
        {{2000, 3, 1, 0, 0, 0, 0}, -1, 0, 0, {2000, 2, 29, 23, 59, 0, 0}},
        {{1999, 12, 31, 23, 59, 59, 500}, 0, 0, 600, {2000, 1, 1, 0, 0, 0, 100}},
        {{2000, 1, 1, 0, 0, 0, 0}, 0, 0, -1, {1999, 12, 31, 23, 59, 59, 999}},
        {{2023, 1, 31, 12, 0, 0, 0}, 60 * 24 * 29, 0, 0, {2023, 3, 1, 12, 0, 0, 0}},
        {{2024, 1, 31, 12, 0, 0, 0}, 60 * 24 * 29, 0, 0, {2024, 2, 29, 12, 0, 0, 0}},
        {{2023, 6, 15, 10, 30, 0, 0}, 5, -90, 2500, {2023, 6, 15, 10, 33, 32, 500}},
    };
    for (const auto& c : cases)
    {
        double date = Date(c.start);
        // The date is changed in place and the same pointer comes back, which is what lets the
        // last check dereference the call directly.
        EXPECT_EQ(&date, AddToOleDate(&date, c.minutes, c.seconds, c.ms));
        EXPECT_EQ(c.expected, Split(date)) << c.start;
    }
    // Leaving the calendar gives 0.
    double last = Date({9999, 12, 31, 23, 59, 0, 0});
    EXPECT_EQ(0.0, *AddToOleDate(&last, 1, 0, 0));
}

TEST(OleDate, TicksBothWays)
{
    // Ticks count 100 ns from 1 January of year 1, 864000000000 to a day. Date -1.25 is day -1
    // plus a quarter, 06:00 on the 29th, and so three quarters of a day (648000000000) before day
    // 0. SplitOleDate reads negative fractions differently, so the two must not be mixed for such
    // dates.
    const struct
    {
        double date;
        int64_t ticks;
    } cases[] = {
        {0.0, 599264352000000000LL},
        {36526.0, 630822816000000000LL},
        {36526.5, 630823248000000000LL},
        {-1.25, 599264352000000000LL - 648000000000LL}, // 29 Dec 1899 06:00: the fraction counts forward
        {2958465.0, 3155378112000000000LL},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.ticks, OleDateToTicks(&c.date)) << c.date;
        double back = -7;
        TicksToOleDate(&back, c.ticks);
        EXPECT_DOUBLE_EQ(c.date, back) << c.ticks;
    }
    // A count below one day is a time of day.
    double date = -7;
    // 36000000000 ticks are 3600 s, one hour. Being less than a day, they become 1/24 on day 0 and
    // not a moment in year 1.
    TicksToOleDate(&date, 36000000000LL);
    EXPECT_DOUBLE_EQ(1.0 / 24, date);
    // Zero, and counts before the year 100, give the date 0; dates outside 100..9999 give 0 ticks.
    for (int64_t ticks : {int64_t(0), int64_t(31241375999999999LL), int64_t(1000000000000LL)})
    {
        // 31241375999999999 is the last tick before the year 100. 1000000000000 is a little more
        // than one day, so it no longer passes as a time of day.
        TicksToOleDate(&date, ticks);
        EXPECT_EQ(0.0, date) << ticks;
    }
    // The first two are the days just after 31 December 9999 (2958465) and just before 1 January
    // 100 (-657434).
    for (double outside : {2958466.0, -657435.0, 1e300, double(NAN)})
        EXPECT_EQ(0, OleDateToTicks(&outside)) << outside;
}

TEST(OleDate, FileTimesAndRunTimeTimes)
{
    const double date = Date({2024, 7, 4, 13, 14, 15, 678});
    const FILETIME ft = OleDateToFileTime(&date);
    SYSTEMTIME st;
    // Reading the file time through SYSTEMTIME checks it without the date code's own way back,
    // including that the milliseconds survive.
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(2024, st.wYear);
    EXPECT_EQ(678, st.wMilliseconds);
    double back = 0;
    EXPECT_EQ(1, FileTimeToOleDate(&back, ft));
    EXPECT_NEAR(date, back, 1e-9);

    // 2000-01-01 12:00:00 UTC is 946728000 s after 1970.
    const double noon = 36526.5;
    EXPECT_EQ(946728000, OleDateToTime64(&noon));
    EXPECT_EQ(1, Time64ToOleDate(&back, 946728000, 1));
    EXPECT_DOUBLE_EQ(noon, back);
    // A time before 1970 is refused and the date is set to 0, overwriting the noon left in back.
    // The other direction reports such a date with -1.
    EXPECT_EQ(0, Time64ToOleDate(&back, -1, 1));
    EXPECT_EQ(0.0, back);
    const double before1970 = 100.0;
    EXPECT_EQ(-1, OleDateToTime64(&before1970));
}

TEST(OleDate, LocalTimeToUtcFollowsTheTimeZone)
{
    const char* previous = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    // POSIX zone texts give the hours to add to reach UTC, so CET-1 is one hour ahead of it.
    // Summer time runs from the last Sunday of March to the last Sunday of October, so local noon
    // is 11:00 UTC in January and 10:00 UTC in July.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const double winter = Date({2024, 1, 15, 12, 0, 0, 0});
    const double summer = Date({2024, 7, 15, 12, 0, 0, 0});
    double utc = 0;
    LocalOleDateToUtc(&winter, &utc);
    EXPECT_EQ((Moment{2024, 1, 15, 11, 0, 0, 0}), Split(utc));
    LocalOleDateToUtc(&summer, &utc);
    EXPECT_EQ((Moment{2024, 7, 15, 10, 0, 0, 0}), Split(utc));
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

class DateFormat : public ::testing::Test
{
protected:
    // The date order is remembered for the whole process. It is forgotten before each test so that
    // the test's own setting is read, and after it so that nothing carries over.
    void SetUp() override { ForgetDateFormatSetting(); }
    void TearDown() override { ForgetDateFormatSetting(); }

    static void SetSetting(const char* value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Languages", &key));
        // The length includes the terminating zero, as REG_SZ data should. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, "DateFormat", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                               static_cast<DWORD>(std::strlen(value) + 1)));
        RegCloseKey(key);
    }

    // As a member it is in place before SetUp and lasts until after TearDown.
    ScopedQuarnetRoot m_root;
};

TEST_F(DateFormat, TheSettingChoosesTheOrder)
{
    const double date = 36526.5;
    const struct
    {
        const char* setting;
        const char* text;
    } cases[] = {
        {"YearMonthDay", "2000-01-01"},
        {"MonthDayYear", "01/01/2000"},
        {"DayMonthYear", "01.01.2000"},
    };
    for (const auto& c : cases)
    {
        SetSetting(c.setting);
        // Without this the order remembered from the first row would be used for the other two.
        ForgetDateFormatSetting();
        EXPECT_EQ(c.text, FormatOleDate(&date)) << c.setting;
    }
    EXPECT_EQ("12:00:00", FormatOleTime(&date));
    const double late = Date({1999, 12, 31, 8, 5, 9, 0});
    // The order is still DayMonthYear from the last row of the table.
    EXPECT_EQ("31.12.1999 - 08:05:09", FormatOleDateTime(&late, " - "));
}

TEST_F(DateFormat, IsReadOnceAndFallsBackToTheLocale)
{
    const double date = 36526.5;
    {
        UserLocaleScope german(1031);
        EXPECT_EQ(e_DateDayMonthYear, GetLocaleDateOrder());
        EXPECT_EQ("01.01.2000", FormatOleDate(&date));
    }
    // Remembered: neither a new setting nor a new locale changes it in this process.
    SetSetting("YearMonthDay");
    EXPECT_EQ("01.01.2000", FormatOleDate(&date));
    ForgetDateFormatSetting();
    // A text that names no known order counts like a missing setting, so the locale decides: month
    // first for 1033, as it was day first for 1031.
    SetSetting("Something else");
    {
        UserLocaleScope american(1033);
        EXPECT_EQ(e_DateMonthDayYear, GetLocaleDateOrder());
        EXPECT_EQ("01/01/2000", FormatOleDate(&date));
    }
}

// ---- GPS frames ----

TEST(GPSFrame, ValidityAndTheCurrentTimeStamp)
{
    CGPSFrame none;
    EXPECT_FALSE(none.IsValid());
    // The default lies outside the range of latitudes, so a frame without a position is told apart
    // from one at 0, 0.
    EXPECT_EQ(-360.0, none.m_latitude);

    CGPSFrame origin(0, 0);
    EXPECT_TRUE(origin.IsValid());
    EXPECT_FALSE(origin.m_time.IsEmpty());
    origin.m_longitude = 180.5;
    // Validity follows the present values of the fields, so changing one after construction is
    // enough to lose it.
    EXPECT_FALSE(origin.IsValid());

    CGPSFrame copy = origin;
    EXPECT_EQ(origin.m_time, copy.m_time);
    EXPECT_EQ(180.5, copy.m_longitude);
    EXPECT_EQ("gps_frame", copy.GetPersistID());
}

TEST(GPSFrame, SavesSignedCoordinatesWithHemispheres)
{
    CGPSFrame frame(-12.5, 33.25);
    frame.m_bearing = 90.5f;
    frame.m_speed = 3.5f;
    frame.m_height = 412.25f;
    frame.m_satellites = 7;
    frame.m_quality = 2;

    CStreamMemory stream;
    frame.Save(&stream);
    stream.SeekBegin();
    CGPSFrame loaded;
    loaded.LoadKnown(&stream);
    EXPECT_EQ(frame.m_time, loaded.m_time);
    // The saved value is negative and has an "S" beside it; loading must not negate it a second
    // time.
    EXPECT_EQ(-12.5, loaded.m_latitude);
    EXPECT_EQ(33.25, loaded.m_longitude);
    EXPECT_EQ(90.5f, loaded.m_bearing);
    EXPECT_EQ(3.5f, loaded.m_speed);
    EXPECT_EQ(412.25f, loaded.m_height);
    EXPECT_EQ(7, loaded.m_satellites);
    EXPECT_EQ(2, loaded.m_quality);

    // The hemisphere records as written: the character codes of "S" and "E".
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    stream.BeginCompositeIn();
    std::map<std::string, int> hemispheres;
    while (stream.BeginRecordIn(name))
    {
        // Each record's value has to be read or skipped before the next name can be read.
        if (name.Find("hemisphere") >= 0)
            hemispheres[name.GetString()] = stream.ReadInt();
        else
            stream.SkipRecord();
    }
    // A record that was not found reads as 0 from the map and fails here.
    EXPECT_EQ('S', hemispheres["latitude_hemisphere"]);
    EXPECT_EQ('E', hemispheres["longitude_hemisphere"]);
}

TEST(GPSFrame, HemisphereRecordsNegatePositiveCoordinates)
{
    // A writer that stores magnitudes and hemispheres.
    CStreamMemory stream;
    stream.BeginRecordOut("gps_frame");
    stream.BeginCompositeOut();
    stream.BeginRecordOut("latitude");
    stream.WriteDbl(12.5);
    stream.BeginRecordOut("latitude_hemisphere");
    // Turns the positive 12.5 before it into -12.5, while "E" leaves 8.0 as it is.
    stream.WriteInt('S');
    stream.BeginRecordOut("longitude");
    stream.WriteDbl(8.0);
    stream.BeginRecordOut("longitude_hemisphere");
    stream.WriteInt('E');
    // A name that CGPSFrame does not know must be passed over without spoiling the load.
    stream.BeginRecordOut("future_field");
    stream.WriteStr("skipped");
    stream.EndCompositeOut();
    stream.SeekBegin();
    CGPSFrame loaded;
    loaded.LoadKnown(&stream);
    EXPECT_EQ(-12.5, loaded.m_latitude);
    EXPECT_EQ(8.0, loaded.m_longitude);
}

// ---- CDateTime: texts, parsing and the time zone

TEST_F(DateFormat, MomentTextsReadBackInTheUserFormatAndBadTextsLeaveTheValue)
{
    SetSetting("DayMonthYear");
    CDateTime moment;
    ASSERT_TRUE(moment.SetFromStrings("24.12.2023", "18:30:05"));
    EXPECT_EQ((Moment{2023, 12, 24, 18, 30, 5, 0}), Split(moment.GetOleDate()));
    EXPECT_EQ(CString("24.12.2023"), moment.GetDateString());
    EXPECT_EQ(CString("2023-12-24"), moment.GetDateString(2));
    EXPECT_EQ(CString("18:30:05"), moment.GetTimeString(1));
    EXPECT_EQ(CString("18:30"), moment.GetTimeString(0));

    const double kept = moment.GetOleDate();
    // Format 1 is month/day/year, 2 is year-month-day and -1 follows the user's setting, so "3 2
    // 99" is 3 February 1999. A date alone gets midnight and a time alone gets day 0. Hours may
    // have one digit, but the minutes in "12:7" may not.
    const struct
    {
        const char* date;
        const char* time;
        int format;
        bool parsed;
        Moment expected;
    } cases[] = {
        {"12/24/2023", "", 1, true, {2023, 12, 24, 0, 0, 0, 0}},
        {"2023-02-03", "", 2, true, {2023, 2, 3, 0, 0, 0, 0}},
        {"3 2 99", "", -1, true, {1999, 2, 3, 0, 0, 0, 0}},
        {"", "7:05", -1, true, {1899, 12, 30, 7, 5, 0, 0}},
        // Not real dates or times, stray characters, nothing at all.
        {"30.02.2023", "", -1, false, {}},
        {"24.13.2023", "", -1, false, {}},
        {"24.12.2023x", "", -1, false, {}},
        {"24.12", "", -1, false, {}},
        {"", "24:00", -1, false, {}},
        {"", "12:7", -1, false, {}},
        {"", "", -1, false, {}},
    };
    for (const auto& c : cases)
    {
        // Starts from a known value so that a refused text can be seen to leave it unchanged.
        CDateTime parsed(kept);
        EXPECT_EQ(c.parsed, parsed.SetFromStrings(c.date, c.time, c.format)) << c.date << "|" << c.time;
        if (c.parsed)
            EXPECT_EQ(c.expected, Split(parsed.GetOleDate())) << c.date << "|" << c.time;
        else
            EXPECT_EQ(kept, parsed.GetOleDate()) << c.date << "|" << c.time;
    }
}

TEST(DateTime, UtcAndLocalTimeFollowTheZoneAndATimeOfDayAloneTakesTodaysOffset)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    // No summer time: the offset of a time of day alone does not depend on today's date.
    setenv("TZ", "UTC-3", 1);
    tzset();
    double summer = 0;
    MakeOleDate(&summer, 2024, 7, 15, 12, 0, 0, 0);
    // "UTC-3" means three hours ahead of UTC, so 12:00 becomes 15:00 going to local time and 09:00
    // going to UTC.
    EXPECT_EQ((Moment{2024, 7, 15, 15, 0, 0, 0}), Split(CDateTime(summer).GetUTCAsLocal().GetOleDate()));
    EXPECT_EQ((Moment{2024, 7, 15, 9, 0, 0, 0}), Split(CDateTime(summer).GetLocalAsUTC().GetOleDate()));
    const double timeOfDay = 0.5;
    EXPECT_EQ((Moment{1899, 12, 30, 9, 0, 0, 0}), Split(CDateTime(timeOfDay).GetLocalAsUTC().GetOleDate()));
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
