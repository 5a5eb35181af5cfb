// GPS coordinates typed by users: the accepted forms and what is refused, degrees, minutes and
// seconds written and read back, distances and their text in the user's unit.

#include "basalt/GPSCoordinates.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/GPSFrame.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;

// Each valid pair goes through Parse and comes back in signed decimal degrees, south and west
// negative.
TEST(GPSCoordinates, ParseReadsTheUsualFormsAndRefusesTheRest)
{
    // The expected values follow from the units: "48 07.038 N" is 48 + 7.038/60 = 48.1173, and "S
    // 33 51 0" is -(33 + 51/60) = -33.85. The hemisphere letter may lead or follow, in either
    // case.
    const struct
    {
        const char* latitude;
        const char* longitude;
        double lat;
        double lon;
    } valid[] = {
        {"48.1173", "11.5", 48.1173, 11.5},
        {"-33.85", "-151.2", -33.85, -151.2},
        {"48 07.038 N", "011 31.000 E", 48.1173, 11.516666666666667},
        {"48\xC2\xB0"
         "07'02.28\" N",
         "11\xC2\xB0"
         "31'00\" e",
         48.1173, 11.516666666666667},
        {"S 33 51 0", "W 151 12", -33.85, -151.2},
        {"  +90 ", "180", 90, 180},
    };
    for (const auto& c : valid)
    {
        CGPSCoordinates position;
        ASSERT_TRUE(position.Parse(c.latitude, c.longitude)) << c.latitude << " / " << c.longitude;
        EXPECT_NEAR(c.lat, position.GetLatitude(), 1e-9) << c.latitude;
        EXPECT_NEAR(c.lon, position.GetLongitude(), 1e-9) << c.longitude;
    }
    // One coordinate of each pair is acceptable, so a single bad one must refuse the whole pair.
    // Refused are 60 minutes or seconds, a fraction followed by a smaller unit, a sign together
    // with a letter, two letters, and a letter of the other axis.
    const struct
    {
        const char* latitude;
        const char* longitude;
    } invalid[] = {
        {"", "11"},        {"48", ""},        {"abc", "11"},      {"90.5", "11"},  {"48", "180.1"},  {"48 60 N", "11"},
        {"48 7 60", "11"}, {"48.5 7", "11"},  {"48 7.5 3", "11"}, {"-48 N", "11"}, {"N 48 S", "11"}, {"48 E", "11"},
        {"48", "11 N"},    {"1 2 3 4", "11"}, {"48 N 7", "11"},   {"nan", "11"},   {"1e400", "11"},  {"48,5", "11"},
    };
    for (const auto& c : invalid)
    {
        // Starting from 1 and 2 shows that a refused pair changes neither value, even when the
        // latitude was fine, as in "48" with "180.1".
        CGPSCoordinates position(1, 2);
        EXPECT_FALSE(position.Parse(c.latitude, c.longitude)) << c.latitude << " / " << c.longitude;
        EXPECT_EQ(1, position.GetLatitude());
        EXPECT_EQ(2, position.GetLongitude());
    }
    EXPECT_FALSE(CGPSCoordinates().IsValid());
}

TEST(GPSCoordinates, DegreesMinutesSecondsReadBackToTheirPrecision)
{
    // 0.1173 degrees is 7.038 minutes, and 0.038 minutes is 2.28 seconds.
    EXPECT_EQ(CString("48\xC2\xB0"
                      "07'02.28\" N"),
              LatitudeToDMS(48.1173).ToString());
    EXPECT_EQ(CString("151\xC2\xB0"
                      "12'00.00\" W"),
              LongitudeToDMS(-151.2).ToString());
    // Rounding never gives 60 seconds.
    EXPECT_EQ(CString("1\xC2\xB0"
                      "00'00.00\" N"),
              LatitudeToDMS(0.9999999999).ToString());
    for (const double lat : {0.0, 12.3456789, -89.9999, 45.000001})
        for (const double lon : {0.0, -179.99999, 100.123456})
        {
            CGPSCoordinates position;
            ASSERT_TRUE(position.Parse(LatitudeToDMS(lat).ToString(), LongitudeToDMS(lon).ToString()));
            // A hundredth of a second of arc.
            EXPECT_NEAR(lat, position.GetLatitude(), 0.005 / 3600 + 1e-12);
            // The text keeps hundredths of a second, so rounding may move a value by half of that,
            // 0.005/3600 or about 1.4e-6 degrees. 45.000001 is 0.0036 seconds past 45 and reads
            // back as 45.
            EXPECT_NEAR(lon, position.GetLongitude(), 0.005 / 3600 + 1e-12);
        }
}

TEST(GPSCoordinates, DistancesAndTheirText)
{
    const CGPSCoordinates munich(48.1351, 11.582);
    const CGPSCoordinates berlin(52.52, 13.405);
    EXPECT_NEAR(504400, munich.DistanceTo(berlin), 2000);
    EXPECT_DOUBLE_EQ(0, munich.DistanceTo(munich));
    // A default position is not valid, and its distance is negative, which no real distance can
    // be.
    EXPECT_LT(munich.DistanceTo(CGPSCoordinates()), 0);

    test::ScopedQuarnetRoot root;
    EXPECT_EQ(CString("850 m"), DistanceUnitConverter::FormatDistanceWithUnit(850));
    EXPECT_EQ(CString("12.35 km"), DistanceUnitConverter::FormatDistanceWithUnit(12346));
    // The metric checks must come before this switch. 30.48 m is then 100 ft.
    ASSERT_TRUE(DistanceUnitConverter::SetDistanceUnit(DistanceUnitConverter::kImperial));
    EXPECT_EQ(CString("100 ft"), DistanceUnitConverter::FormatDistanceWithUnit(30.48));
    EXPECT_EQ(CString("2.00 mi"), DistanceUnitConverter::FormatDistanceWithUnit(2 * 1609.344));
    EXPECT_EQ(CString("--"), DistanceUnitConverter::FormatDistanceWithUnit(std::nan("")));

    CGPSFrame frame(48.1173, -11.5);
    frame.m_height = 545.4f;
    EXPECT_EQ(CString("48\xC2\xB0"
                      "07'02.28\" N"),
              frame.GetLatString());
    EXPECT_EQ(CString("11\xC2\xB0"
                      "30'00.00\" W"),
              frame.GetLongString());
    // Heights stay in metres although the distance unit is imperial by now.
    EXPECT_EQ(CString("545.4 m"), frame.GetHeightString());
}
