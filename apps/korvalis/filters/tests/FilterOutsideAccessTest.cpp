/*
 * Tests for the ways a filter reaches data outside its own chain: the null access that refuses
 * requests, the text form of a measurement id, and the access built over probed data. The
 * probed-data tests build a ProbedScene, hand its data, thermogram and buffer to a
 * FilterOutsideAccessProbedData, and compare the answers with values worked out from the scene's
 * simple temperature formula. Output variables start at values no right answer gives, so a refused
 * request can be seen to have written nothing.
 */
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/probes/tests/FakeProbedData.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/FilterOutsideAccessProbedData.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quarnet
{
namespace
{
using test::FakeProbedData;

ObjectMeasurementKey Id(int measurement, int index, BYTE kind)
{
    ObjectMeasurementKey id;
    id.measurement = measurement;
    id.index = index;
    id.kind = kind;
    return id;
}

// A 4 x 3 thermogram whose temperature at (x, y) is 300 + 10 y + x, a spot at (2, 1) and an area
// (index 1) over columns 1 to 3 of the first two rows (301 to 313).
struct ProbedScene
{
    ProbedScene()
    {
        thermo = CThermo::Create();
        thermo->m_width = 4;
        thermo->m_height = 3;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                temperatures.push_back(300.0 + 10 * y + x);
        // The pointer is taken only once the vector is full, since push_back may move its storage.
        // The vector must not grow after this.
        thermo->m_temperatures = temperatures.data();
        spot = std::make_unique<AnaPointObj>(nullptr, 0, POINT{2, 1});
        // The rectangle leaves out its right and bottom edges, so the area holds 301, 302, 303,
        // 311, 312 and 313.
        area = std::make_unique<AnaHistObj>(nullptr, 1, 8, CRect(1, 0, 4, 2));
        data = new FakeProbedData(thermo, {spot.get(), area.get()});
        buffer = new ThermoDocProbeTempBuffer;
    }
    // The array belongs to the vector, so the thermogram lets go of it before the members are
    // destroyed; another holder of the thermogram is then not left with a pointer into freed
    // storage.
    ~ProbedScene() { thermo->m_temperatures = nullptr; }
    // Sets the presence bit along with the kind; a scene shows temperatures unless this was called
    // before the access is used.
    void ShowPlainValues()
    {
        thermo->m_presence |= CThermo::pfValueKind;
        thermo->m_valueKind = CThermo::vkPlainValue;
    }

    std::vector<double> temperatures;
    CRefcountPtr<CThermo> thermo;
    std::unique_ptr<AnaPointObj> spot;
    std::unique_ptr<AnaHistObj> area;
    CRefcountPtr<ThermoDocProbedData> data;
    CRefcountPtr<ThermoDocProbeTempBuffer> buffer;
};

TEST(FilterOutsideAccess, NullAccessHasNothingAndLeavesTheValueAlone)
{
    FilterOutsideAccessNull& access = FilterOutsideAccessNull::Instance();
    double value = 42;
    EXPECT_FALSE(access.GetMeasurement(Id(0, 0, ObjectMeasurementKey::e_Spot), &value));
    EXPECT_EQ(42, value);
    double temperature = 300, intensity = -1;
    EXPECT_FALSE(access.TemperaturesToIntensities(Id(31, 0, 0), &temperature, 1, &intensity));
    EXPECT_EQ(-1, intensity);
    EXPECT_EQ(nullptr, access.GetThermo());
}

// The number in the text is the index plus one, so index 4 reads "point 5". The largest int index
// must read 2147483648, which a 32-bit signed sum cannot hold.
TEST(FilterOutsideAccess, MeasurementIdsReadAsKindNumberAndMeasurement)
{
    const struct
    {
        ObjectMeasurementKey id;
        const char* text;
    } cases[] = {
        {Id(2, 0, ObjectMeasurementKey::e_Area), "area 1 max"},
        {Id(0, 4, ObjectMeasurementKey::e_Spot), "point 5 val"},
        {Id(3, 11, ObjectMeasurementKey::e_Line), "line 12 avr"},
        {Id(1, 2147483647, ObjectMeasurementKey::e_Area), "area 2147483648 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.text), FormatMeasurementId(c.id));
}

TEST(FilterOutsideAccessProbedData, ReadsTheObjectsMeasurementsOnTheThermogramsScale)
{
    const BYTE spot = ObjectMeasurementKey::e_Spot, area = ObjectMeasurementKey::e_Area;
    // The expected values follow from the scene: the spot at (2, 1) is 300 + 10 + 2 = 312. The
    // area's average is 1842 / 6 = 307, so its largest deviation is 313 - 307 = 6.
    const struct
    {
        bool plain;
        ObjectMeasurementKey id;
        bool found;
        double value;
    } cases[] = {
        {false, Id(0, 0, spot), true, 312}, // the spot's temperature
        {false, Id(2, 1, area), true, 313}, // the area's maximum
        {false, Id(4, 1, area), true, 6},   // its largest deviation from the average
        {false, Id(12, 1, area), false, 0}, // a raw number while temperatures are shown
        {false, Id(0, 1, spot), false, 0},  // no spot 1
        {false, Id(0, 0, area), false, 0},  // no area 0
        {true, Id(1, 1, area), true, 301},  // a temperature measurement read as its raw counterpart
        {true, Id(0, 0, spot), true, 312},
    };
    for (const auto& c : cases)
    {
        // A fresh scene for each case keeps the plain-value setting and the nested buffer of one
        // case out of the next.
        ProbedScene scene;
        if (c.plain)
            scene.ShowPlainValues();
        FilterOutsideAccessProbedData access(scene.data, scene.thermo, scene.buffer, 0);
        double value = -7;
        EXPECT_EQ(c.found, access.GetMeasurement(c.id, &value)) << FormatMeasurementId(c.id).GetString();
        EXPECT_EQ(c.found ? c.value : -7, value) << FormatMeasurementId(c.id).GetString();
        // The measurement ran on the nested buffer, kept for the next images; the frame's own
        // temperatures stay in place.
        EXPECT_NE(nullptr, static_cast<ThermoDocProbeTempBuffer*>(scene.buffer->nested));
        EXPECT_EQ(scene.temperatures.data(), scene.thermo->m_temperatures);
    }
}

TEST(FilterOutsideAccessProbedData, UnavailableMeasurementsStillConvert)
{
    ProbedScene scene;
    // The last argument is the only difference from the case above that reads 312 for this spot;
    // with 1 the measurement is refused while conversions go on working.
    FilterOutsideAccessProbedData access(scene.data, scene.thermo, scene.buffer, 1);
    double value = -7;
    EXPECT_FALSE(access.GetMeasurement(Id(0, 0, ObjectMeasurementKey::e_Spot), &value));
    EXPECT_EQ(-7, value);
    const double temperatures[2] = {300, 310};
    double intensities[2] = {-1, -1};
    EXPECT_TRUE(
        access.TemperaturesToIntensities(Id(31, 0, ObjectMeasurementKey::e_Spot), temperatures, 2, intensities));
    EXPECT_EQ(scene.thermo->T2I(300), intensities[0]);
    EXPECT_EQ(scene.thermo->T2I(310), intensities[1]);
    // No such object: nothing converted; no arrays: nothing to convert, yet answered.
    intensities[0] = -1;
    EXPECT_FALSE(
        access.TemperaturesToIntensities(Id(31, 5, ObjectMeasurementKey::e_Spot), temperatures, 2, intensities));
    EXPECT_EQ(-1, intensities[0]);
    EXPECT_TRUE(access.TemperaturesToIntensities(Id(31, 1, ObjectMeasurementKey::e_Area), nullptr, 2, nullptr));
}

TEST(FilterOutsideAccessProbedData, WithoutThermogramOrBufferNothingIsMeasured)
{
    ProbedScene scene;
    FilterOutsideAccessProbedData noThermo(scene.data, nullptr, scene.buffer, 0);
    FilterOutsideAccessProbedData noBuffer(scene.data, scene.thermo, nullptr, 0);
    EXPECT_FALSE(noThermo.GetMeasurement(Id(0, 0, ObjectMeasurementKey::e_Spot), nullptr));
    EXPECT_FALSE(noBuffer.GetMeasurement(Id(0, 0, ObjectMeasurementKey::e_Spot), nullptr));
    // The control case: the same request with a null result pointer succeeds once both parts are
    // there, so the two refusals above come from the missing part and not from the pointer.
    EXPECT_TRUE(FilterOutsideAccessProbedData(scene.data, scene.thermo, scene.buffer, 0)
                    .GetMeasurement(Id(0, 0, ObjectMeasurementKey::e_Spot), nullptr));
}
} // namespace
} // namespace quarnet
