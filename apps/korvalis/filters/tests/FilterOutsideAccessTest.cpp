#include "korvalis/filters/FilterOutsideAccess.h"

#include "kalo/core/Thermo.h"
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
ThermoProbeMeasurementId Id(int measurement, int index, BYTE kind)
{
    ThermoProbeMeasurementId id;
    id.measurement = measurement;
    id.index = index;
    id.kind = kind;
    return id;
}

// An area whose last statistics are fixed.
class FixedArea : public AnaObject
{
public:
    FixedArea(int index, double minimum, double maximum, double average)
        : AnaObject(nullptr, index, 8, CRect(0, 0, 2, 2)), m_min(minimum), m_max(maximum), m_avg(average)
    {
    }
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override
    {
        minimum = m_min;
        maximum = m_max;
        average = m_avg;
    }

private:
    double m_min, m_max, m_avg;
};

// A 4 x 3 thermogram whose temperature at (x, y) is 300 + 10 y + x, a spot at (2, 1) computed
// over it and an area (index 1) with fixed statistics.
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
        thermo->m_temperatures = temperatures.data();
        spot = std::make_unique<AnaPointObj>(nullptr, 0, POINT{2, 1});
        spot->Calculate(thermo);
        area = std::make_unique<FixedArea>(1, 290, 330, 300);
        data = new ThermoDocProbedData(thermo);
        data->SetObjects({spot.get(), area.get()});
        holder = new ThermoDocProbedDataHolder;
    }
    ~ProbedScene() { thermo->m_temperatures = nullptr; }
    void ShowPlainValues()
    {
        thermo->m_presence |= CThermo::pfValueKind;
        thermo->m_valueKind = CThermo::vkPlainValue;
    }

    std::vector<double> temperatures;
    CRefcountPtr<CThermo> thermo;
    std::unique_ptr<AnaPointObj> spot;
    std::unique_ptr<FixedArea> area;
    CRefcountPtr<ThermoDocProbedData> data;
    CRefcountPtr<ThermoDocProbedDataHolder> holder;
};

TEST(FilterOutsideAccess, NullAccessHasNothingAndLeavesTheValueAlone)
{
    FilterOutsideAccessNull& access = FilterOutsideAccessNull::Instance();
    double value = 42;
    EXPECT_FALSE(access.GetMeasurement(Id(0, 0, ThermoProbeMeasurementId::e_Spot), &value));
    EXPECT_EQ(42, value);
    double temperature = 300, intensity = -1;
    EXPECT_FALSE(access.TemperaturesToIntensities(Id(31, 0, 0), &temperature, 1, &intensity));
    EXPECT_EQ(-1, intensity);
    EXPECT_EQ(nullptr, access.GetThermo());
}

TEST(FilterOutsideAccess, MeasurementIdsReadAsKindNumberAndMeasurement)
{
    const struct
    {
        ThermoProbeMeasurementId id;
        const char* text;
    } cases[] = {
        {Id(2, 0, ThermoProbeMeasurementId::e_Area), "area 1 max"},
        {Id(0, 4, ThermoProbeMeasurementId::e_Spot), "point 5 val"},
        {Id(3, 11, ThermoProbeMeasurementId::e_Line), "line 12 avr"},
        {Id(1, 2147483647, ThermoProbeMeasurementId::e_Area), "area 2147483648 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.text), FormatMeasurementId(c.id));
}

TEST(FilterOutsideAccessProbedData, ReadsTheObjectsMeasurementsOnTheThermogramsScale)
{
    const BYTE spot = ThermoProbeMeasurementId::e_Spot, area = ThermoProbeMeasurementId::e_Area;
    const struct
    {
        bool plain;
        ThermoProbeMeasurementId id;
        bool found;
        double value;
    } cases[] = {
        {false, Id(0, 0, spot), true, 312},  // the spot's temperature
        {false, Id(2, 1, area), true, 330},  // the area's maximum
        {false, Id(4, 1, area), true, 30},   // its largest deviation from the average
        {false, Id(12, 1, area), false, 0},  // a raw number while temperatures are shown
        {false, Id(0, 1, spot), false, 0},   // no spot 1
        {false, Id(0, 0, area), false, 0},   // no area 0
        {true, Id(1, 1, area), true, 290},   // a temperature measurement read as its raw counterpart
        {true, Id(0, 0, spot), true, 312},
    };
    for (const auto& c : cases)
    {
        ProbedScene scene;
        if (c.plain)
            scene.ShowPlainValues();
        FilterOutsideAccessProbedData access(scene.data, scene.thermo, scene.holder, 0);
        double value = -7;
        EXPECT_EQ(c.found, access.GetMeasurement(c.id, &value)) << FormatMeasurementId(c.id).GetString();
        EXPECT_EQ(c.found ? c.value : -7, value) << FormatMeasurementId(c.id).GetString();
        // The holder got a temperature buffer to keep for the next images.
        EXPECT_NE(nullptr, static_cast<ThermoDocProbeTempBuffer*>(scene.holder->tempBuffer));
    }
}

TEST(FilterOutsideAccessProbedData, UnavailableMeasurementsStillConvert)
{
    ProbedScene scene;
    FilterOutsideAccessProbedData access(scene.data, scene.thermo, scene.holder, 1);
    double value = -7;
    EXPECT_FALSE(access.GetMeasurement(Id(0, 0, ThermoProbeMeasurementId::e_Spot), &value));
    EXPECT_EQ(-7, value);
    const double temperatures[2] = {300, 310};
    double intensities[2] = {-1, -1};
    EXPECT_TRUE(access.TemperaturesToIntensities(Id(31, 0, ThermoProbeMeasurementId::e_Spot), temperatures, 2,
                                                 intensities));
    EXPECT_EQ(scene.thermo->T2I(300), intensities[0]);
    EXPECT_EQ(scene.thermo->T2I(310), intensities[1]);
    // No such object: nothing converted; no arrays: nothing to convert, yet answered.
    intensities[0] = -1;
    EXPECT_FALSE(access.TemperaturesToIntensities(Id(31, 5, ThermoProbeMeasurementId::e_Spot), temperatures, 2,
                                                  intensities));
    EXPECT_EQ(-1, intensities[0]);
    EXPECT_TRUE(access.TemperaturesToIntensities(Id(31, 1, ThermoProbeMeasurementId::e_Area), nullptr, 2, nullptr));
}

TEST(FilterOutsideAccessProbedData, WithoutThermogramOrHolderNothingIsMeasured)
{
    ProbedScene scene;
    FilterOutsideAccessProbedData noThermo(scene.data, nullptr, scene.holder, 0);
    FilterOutsideAccessProbedData noHolder(scene.data, scene.thermo, nullptr, 0);
    EXPECT_FALSE(noThermo.GetMeasurement(Id(0, 0, ThermoProbeMeasurementId::e_Spot), nullptr));
    EXPECT_FALSE(noHolder.GetMeasurement(Id(0, 0, ThermoProbeMeasurementId::e_Spot), nullptr));
    EXPECT_TRUE(FilterOutsideAccessProbedData(scene.data, scene.thermo, scene.holder, 0)
                    .GetMeasurement(Id(0, 0, ThermoProbeMeasurementId::e_Spot), nullptr));
}
} // namespace
} // namespace quarnet
