// TC2 temperature transformers: the Brisavo coefficient layout, the sectioned curve and its
// inverse, the registry (also from several threads) and the table cache with the conversions.
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/tests/support/TcrFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace quarnet::test
{
namespace
{
using namespace tcr;

std::unique_ptr<CTCRTempTransformerBrisavo> Build(const std::vector<float>& f, uint32_t kind = 3)
{
    auto t = std::make_unique<CTCRTempTransformerBrisavo>();
    t->Build(kind, f);
    return t;
}

int64_t Intern(const std::vector<float>& f, uint32_t kind = 3)
{
    CRefcountPtr<CDataSegmentImageCoefficients> segment(new CDataSegmentImageCoefficients());
    segment->Set(kind, f);
    return CreateBrisavoTransformerIndex(*segment);
}

TEST(TcrTransformer, BrisavoCoefficientLayout)
{
    auto f = SampleCoefficients();
    f[15] = 2.7f; // truncated to 2 sections
    auto t = Build(f);
    ASSERT_TRUE(t->IsValid());
    ASSERT_EQ(t->GetSections().size(), 2u);
    EXPECT_DOUBLE_EQ(t->GetTMin(), -20);
    EXPECT_DOUBLE_EQ(t->GetTMax(), 500);
    EXPECT_NEAR(t->GetGain(), 0.2, 1e-7);
    EXPECT_NEAR(t->GetOffset(), 500, 1e-9);
    EXPECT_NEAR(t->RawToSignal(32768 + 100), 520, 1e-5);
    EXPECT_NEAR(t->SignalToRaw(t->RawToSignal(40000)), 40000, 1e-6);

    // The curve and its inverse agree inside the calibrated range; with emissivity 1 the
    // conversion is the plain inverse, whatever the ambient temperature.
    for (double T : {-20.0, -5.0, 0.0, 37.5, 99.9, 100.0, 250.0, 499.0})
    {
        const double S = t->Curve(T);
        EXPECT_NEAR(t->InverseCurve(S), T, 1e-6) << T;
        for (double ambient : {-10.0, 20.0, 300.0})
            EXPECT_NEAR(t->SignalToTemperature(S, 1.0, ambient), t->InverseCurve(S), 1e-9);
        EXPECT_NEAR(t->SignalToTemperature(t->TemperatureToSignal(T, 0.8, 22), 0.8, 22), T, 1e-6) << T;
    }
    const double A = 0.02f; // the coefficients are single precision
    EXPECT_DOUBLE_EQ(t->Curve(50), A * 2500 + 150 + 1000);
    // Below T_min the tangent at T_min continues the curve.
    EXPECT_NEAR(t->Curve(-30), t->Curve(-20) - 10 * (2 * A * -20 + 3), 1e-9);

    // Sections whose ends are equal are left out; an explicit range after them wins.
    auto g = SampleCoefficients();
    g[16 + 1] = g[16]; // first section: t_lo = t_hi
    g.insert(g.end(), {0, 0, -50, 600});
    auto u = Build(g);
    EXPECT_EQ(u->GetSections().size(), 1u);
    EXPECT_DOUBLE_EQ(u->GetRangeLow(), -50);
    EXPECT_DOUBLE_EQ(u->GetTMin(), -50);
    EXPECT_DOUBLE_EQ(u->GetTMax(), 600);
}

TEST(TcrTransformer, InvalidCoefficientSets)
{
    auto zeroF5 = SampleCoefficients();
    zeroF5[5] = 0;
    auto noSections = SampleCoefficients();
    noSections[15] = 0.9f;
    auto negative = SampleCoefficients();
    negative[15] = -3;
    auto tooFew = SampleCoefficients();
    tooFew[15] = 3;
    auto noGain = SampleCoefficients();
    noGain[0] = 0;
    struct Case
    {
        const char* what;
        std::vector<float> f;
        uint32_t kind;
    } cases[] = {{"kind 2", SampleCoefficients(), 2},
                 {"f[5] = 0", zeroF5, 3},
                 {"f[15] below 1", noSections, 3},
                 {"negative f[15]", negative, 3},
                 {"fewer values than sections", tooFew, 3},
                 {"gain 0", noGain, 3},
                 {"15 values", std::vector<float>(15, 1.0f), 3}};
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Build(c.f, c.kind)->IsValid()) << c.what;
        EXPECT_EQ(Intern(c.f, c.kind), -1) << c.what;
    }
    EXPECT_EQ(static_cast<CTCRTempTransformer*>(GetTransformer(-1)), nullptr);
    EXPECT_EQ(static_cast<CTCRTempTransformer*>(GetTransformer(1 << 30)), nullptr);
}

TEST(TcrTransformer, InversionEnds)
{
    // A flat curve below T_min: its tangent has no slope, so low signals invert to T_min.
    CTCRTempTransformerBrisavo flat;
    auto f = SampleCoefficients();
    f[16 + 2] = 0.01f; // A
    f[16 + 3] = 0.4f;  // B: slope 2 A T + B is 0 at T = -20
    f[16 + 4] = 1000;
    flat.Build(3, f);
    ASSERT_TRUE(flat.IsValid());
    EXPECT_DOUBLE_EQ(flat.InverseCurve(flat.Curve(-20) - 50), -20);
    // A falling section inverts a signal far below it to a temperature far above: held at
    // 100000. A signal beyond every section inverts the last one without that limit.
    auto falling = SampleCoefficients();
    falling[16 + 2] = 0;
    falling[16 + 3] = -3;
    auto down = Build(falling);
    ASSERT_TRUE(down->IsValid());
    EXPECT_DOUBLE_EQ(down->InverseCurve(-1e9), 100000);
    auto t = Build(SampleCoefficients());
    EXPECT_GT(t->InverseCurve(1e9), 100000);
}

TEST(TcrTransformer, RegistryKeepsOneIndexPerCalibration)
{
    const auto f = SampleCoefficients();
    const int64_t a = Intern(f);
    ASSERT_GE(a, 0);
    EXPECT_EQ(Intern(f), a);
    auto otherGain = f;
    otherGain[0] = 0.25f;
    const int64_t b = Intern(otherGain);
    EXPECT_NE(b, a);
    ASSERT_NE(static_cast<CTCRTempTransformer*>(GetTransformer(b)), nullptr);
    EXPECT_NEAR(static_cast<CTCRTempTransformerBrisavo&>(GetTransformer(b)->Impl()).GetGain(), 0.25, 1e-7);

    // Loaders on several threads intern the same new calibration: one entry, one index.
    auto shared = f;
    shared[1] = 612;
    const size_t before = RegisteredTransformerCount();
    std::vector<int64_t> indexes(8, -2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < indexes.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int k = 0; k < 50; ++k)
                    indexes[i] = Intern(shared);
            });
    for (auto& thread : threads)
        thread.join();
    for (int64_t index : indexes)
        EXPECT_EQ(index, indexes[0]);
    EXPECT_EQ(RegisteredTransformerCount(), before + 1);
}

TEST(TcrTransformer, TablesAndConversions)
{
    const int64_t index = Intern(SampleCoefficients());
    const CTCRTempTransformerImpl& t = GetTransformer(index)->Impl();
    auto thermo = CThermo::Create();
    thermo->m_width = 3;
    thermo->m_height = 2;
    thermo->m_emissivity = 0.9;
    thermo->m_ambient = 21;
    thermo->m_calibrationTable = index;
    ASSERT_TRUE(thermo->AllocRawData());
    const int stride = thermo->RawDataWidth();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            thermo->m_raw[y * stride + x] = static_cast<WORD>(36000 + 1000 * (y * 3 + x));

    const double ambient = CurrentUnitToKelvin(21) - 273.15;
    auto expected = [&](double value)
    { return KelvinToCurrentUnit(t.SignalToTemperature(t.RawToSignal(value), 0.9, ambient) + 273.15); };

    // The output starts at the rectangle's corner.
    std::vector<double> out(4, -1);
    const RECT rect{1, 0, 3, 2};
    TCRRawToTemperature(thermo, out.data(), 2, &rect);
    EXPECT_NEAR(out[0], expected(37000), 1e-9);
    EXPECT_NEAR(out[1], expected(38000), 1e-9);
    EXPECT_NEAR(out[3], expected(41000), 1e-9);
    const double v = 40000;
    const double s = t.RawToSignal(v);
    EXPECT_NEAR(TCRSignalToTemperature(thermo, &s), expected(v), 1e-9);
    const double temperature = expected(v);
    const double signal = TCRTemperatureToSignal(thermo, &temperature);
    EXPECT_NEAR(TCRSignalToRaw(thermo, &signal), v, 1e-6);
    EXPECT_NEAR(TCRRawToSignal(thermo, &v), s, 1e-12);

    // Without a transformer every value is 0.
    thermo->m_calibrationTable = -1;
    TCRRawBufferToTemperature(thermo, thermo->m_raw, stride, out.data(), 2, &rect);
    EXPECT_EQ(out[0], KelvinToCurrentUnit(0));
    EXPECT_EQ(TCRRawToSignal(thermo, &v), 0);
    EXPECT_EQ(TCRSignalToTemperature(thermo, &s), 0);

    // Ten tables are kept; the eleventh combination drops the least recently used one.
    thermo->m_calibrationTable = index;
    CConversionTableCache& cache = TCRConversionTableCache();
    cache.ClearForTests();
    auto emissivity = [](int i) { return 0.5 + i * 0.01; };
    for (int i = 0; i < 11; ++i)
    {
        thermo->m_emissivity = emissivity(i);
        TCRRawToTemperature(thermo, out.data(), 2, &rect);
        if (i == 1)
        {
            // The first is used again, so the second is now the oldest.
            thermo->m_emissivity = emissivity(0);
            TCRRawToTemperature(thermo, out.data(), 2, &rect);
        }
    }
    EXPECT_EQ(cache.GetTableCount(), 10u);
    thermo->m_emissivity = emissivity(0);
    EXPECT_TRUE(cache.Contains(ConversionKey::FromThermo(thermo)));
    thermo->m_emissivity = emissivity(1);
    EXPECT_FALSE(cache.Contains(ConversionKey::FromThermo(thermo)));
    thermo->m_emissivity = emissivity(10);
    EXPECT_TRUE(cache.Contains(ConversionKey::FromThermo(thermo)));
}

} // namespace
} // namespace quarnet::test
