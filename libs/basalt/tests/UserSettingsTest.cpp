// The settings every program of the suite shares (date format, distance unit, language) and the
// text of a GPS position.

#include "basalt/DateTime.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/GPSFrame.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/OleDate.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
void SetValue(const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY handle = nullptr;
    // A failed ASSERT in a helper leaves only the helper. The test goes on and then fails at its
    // own checks.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(handle, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
}
} // namespace

TEST(UserSettings, DateFormatIsStoredAndInForceAtOnce)
{
    test::ScopedQuarnetRoot root;
    // The format is remembered within the process. Without this call a value left by another test
    // would be returned instead of the stored one.
    ForgetDateFormatSetting();
    // OLE dates count days from 30 December 1899, and the half is noon, which the date text does
    // not show.
    const double date = 36526.5; // 1 January 2000
    // The order matters: the loop ends with format 0, which the day-first text and the later
    // checks expect to be in force.
    for (int format : {2, 1, 0})
    {
        EXPECT_TRUE(CDateTime::SetDateFormat(format));
        EXPECT_EQ(CDateTime::GetDateFormat(), format);
    }
    EXPECT_EQ(FormatOleDate(&date), "01.01.2000");
    // Refused numbers must leave the current format as it is.
    EXPECT_FALSE(CDateTime::SetDateFormat(3));
    EXPECT_FALSE(CDateTime::SetDateFormat(-1));
    EXPECT_EQ(CDateTime::GetDateFormat(), 0);
    ForgetDateFormatSetting();
    EXPECT_EQ(CDateTime::GetDateFormat(), 0) << "read back from the registry";

    struct Case
    {
        int format, digits;
        const char* wildcard;
    };
    // The second number is the count of year digits, 2 giving YY and 4 giving YYYY. An unknown
    // format gives an empty wildcard.
    for (const Case& c : {Case{0, 4, "DD.MM.YYYY"}, Case{1, 2, "MM/DD/YY"}, Case{2, 4, "YYYY-MM-DD"}, Case{5, 4, ""}})
        EXPECT_EQ(CDateTime::GetDateWildcard(c.format, c.digits), c.wildcard) << c.format;
    ForgetDateFormatSetting();
}

TEST(UserSettings, DistanceUnitAndLanguageIgnoreValuesThatAreNotTheirs)
{
    test::ScopedQuarnetRoot root;
    // Metric is the answer as long as nothing is stored.
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kMetric);
    EXPECT_TRUE(DistanceUnitConverter::SetDistanceUnit(DistanceUnitConverter::kImperial));
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kImperial);
    EXPECT_FALSE(DistanceUnitConverter::SetDistanceUnit(2));
    const DWORD seven = 7;
    // Written straight to the registry, past the setter that would refuse it. An unknown number
    // read back counts as metric, although imperial was chosen before.
    SetValue("SOFTWARE\\Vantrel\\Common\\Units", "Distance", REG_DWORD, &seven, sizeof seven);
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kMetric);
    // A text "1" is not taken for the number 1: the type of the value has to match as well. The
    // size 2 includes the terminating zero.
    SetValue("SOFTWARE\\Vantrel\\Common\\Units", "Distance", REG_SZ, "1", 2);
    EXPECT_EQ(DistanceUnitConverter::GetDistanceUnit(), DistanceUnitConverter::kMetric);
    EXPECT_NE(GetDistanceUnitSelectionDisplayString(1), GetDistanceUnitSelectionDisplayString(0));

    CLanguageManagerSettings& languages = CLanguageManagerSettings::instance();
    EXPECT_EQ(languages.Load(), "");
    EXPECT_TRUE(languages.Save("Deutsch"));
    EXPECT_EQ(languages.Load(), "Deutsch");
    // The bytes FF and FE cannot occur in UTF-8. The size 5 covers the four characters and the
    // terminating zero.
    SetValue("SOFTWARE\\Vantrel\\Common\\Languages", "", REG_SZ, "De\xff\xfe", 5);
    EXPECT_EQ(languages.Load(), "") << "a name that is no UTF-8 text";
}

TEST(GPSFrame, PositionTextInDegreesAndMinutes)
{
    struct Case
    {
        double latitude, longitude;
        int style;
        const char* text;
    };
    // The fraction of a degree times 60 gives the minutes: 0.31 becomes 18.600. For 10.9999999
    // they are 59.999994, which rounds to 60.000 and so must show as 11 0.000. The limits 90 and
    // 180 are still positions, 180.5 is not.
    const Case cases[] = {
        {28.31, -88.72, 1, "N 28 18.600 W 88 43.200"},
        {-0.5, 10.9999999, 1, "S 0 30.000 E 11 0.000"}, // minutes rounding up carry into degrees
        {90, 180, 1, "N 90 0.000 E 180 0.000"},
        {28.31, -88.72, 0, "28.310000 -88.720000"},
        {CGPSFrame::kNoPosition, 0, 1, "No position"},
        {0, 180.5, 1, "No position"},
    };
    for (const Case& c : cases)
    {
        CGPSFrame frame;
        frame.m_latitude = c.latitude;
        frame.m_longitude = c.longitude;
        EXPECT_EQ(frame.GetLatLongString(c.style), c.text) << c.latitude << " " << c.longitude;
    }
}
