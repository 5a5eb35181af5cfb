// The Avio radiometry: the signal function with its tangent lines, the atmosphere and reflection
// terms, the Newton inversion, the cached tables and the rectangle conversions of the types.
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AtmosphericTransmission.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarnet::test
{
namespace
{

// The id matches the m_typeId that Calibrated() sets. The result of GetType is dereferenced
// without a check, so the type has to be registered before a test calls this.
CKaloType& Type()
{
    return *CKalo::GetType(7);
}

// A thermogram of the TVS700 type; temperatures in degrees Celsius.
CRefcountPtr<CThermo> Calibrated(std::initializer_list<float> a, std::initializer_list<float> b, double emissivity = 1,
                                 double ambientC = 20)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = 7;
    t->m_valueFlags = 7;
    // The list length alone decides how many floats are copied, so a list must not exceed the
    // coefficient array. An empty list leaves the coefficients as Create() set them.
    std::copy(a.begin(), a.end(), t->m_A);
    std::copy(b.begin(), b.end(), t->m_B);
    // The range ends, 223.15 K and 423.15 K (-50 and 150 °C), are the knees of the signal curve.
    // They are stored in the current unit, so a TemperatureSettingsScope has to be in place before
    // Calibrated() runs.
    t->m_fullMin = KelvinToCurrentUnit(223.15);
    t->m_fullMax = KelvinToCurrentUnit(423.15);
    t->m_emissivity = emissivity;
    t->m_ambient = KelvinToCurrentUnit(ambientC + 273.15);
    // This assigns the flags instead of adding to them; tests that need more fields valid must OR
    // them in afterwards.
    t->m_presence = CThermo::pfFullRange | CThermo::pfEmissivity | CThermo::pfAmbient;
    return t;
}

TEST(AvioCalibration, SignalFollowsTheTangentLinesBeyondTheKnees)
{
    CRefcountPtr<CThermo> t = Calibrated({-2000, 10, 0.01f, 0, 0}, {});
    const AvioCalibration c = MakeAvioCalibration(t);
    // a2 is the float 0.01f widened to double, the same value m_A holds. The double 0.01 would
    // shift p(300) by about 2e-5, far beyond the 1e-9 tolerance.
    const double a0 = -2000, a1 = 10, a2 = 0.01f;
    auto p = [&](double k) { return a0 + a1 * k + a2 * k * k; };
    auto dp = [&](double k) { return a1 + 2 * a2 * k; };
    EXPECT_NEAR(c.Signal(300), p(300), 1e-9);
    // Below the lower knee the signal runs along the tangent at 223.15 K: 729.46 + 14.463 * (200 -
    // 223.15) is about 394.6, while the polynomial itself gives 400 at 200 K.
    EXPECT_NEAR(c.Signal(200), p(223.15) + dp(223.15) * (200 - 223.15), 1e-9);
    EXPECT_NEAR(c.Signal(500), p(423.15) + dp(423.15) * (500 - 423.15), 1e-9);
    EXPECT_NE(c.Signal(500), p(500)) << "not the polynomial beyond the upper knee";
    // On a tangent line the slope stays that of its knee, so 100 K answers with the slope at
    // 223.15 K.
    EXPECT_DOUBLE_EQ(c.Slope(100), dp(223.15));
    EXPECT_DOUBLE_EQ(c.Slope(300), dp(300));
}

TEST(AvioCalibration, AtmosphereAndReflectionByCorrectionMode)
{
    const double e = 0.8;
    struct Case
    {
        int mode;
        uint32_t valid;
        bool usesTransmission;
        bool usesModel;
    };
    // Modes 0 and 5 get the full set of flags, which shows that the mode and not the flags
    // switches the atmosphere on.
    const uint32_t all = CThermo::pfTransmission | CThermo::pfAtmosphere | CThermo::pfDistance | CThermo::pfHumidity;
    const Case cases[] = {
        {0, all, false, false},
        {1, CThermo::pfTransmission, false, false}, // atmosphere not valid: as mode 0
        {1, CThermo::pfTransmission | CThermo::pfAtmosphere, true, false},
        {2, CThermo::pfAtmosphere | CThermo::pfDistance, false, false}, // humidity missing
        {2, CThermo::pfAtmosphere | CThermo::pfDistance | CThermo::pfHumidity, false, true},
        {5, all, false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " flags " << k.valid);
        // With A = {0, 10} the signal is ten times the kelvin value, so the ambient of 293.15 K
        // gives 2931.5 and the atmosphere of 303.15 K gives 3031.5.
        CRefcountPtr<CThermo> t = Calibrated({0, 10, 0, 0, 0}, {}, e, 20);
        t->m_correctionMode = k.mode;
        t->m_presence |= k.valid;
        // The fields are filled in for each case, even where their flags are missing, so a
        // correction that ignores the flags would change the result.
        t->m_transmission = 0.7;
        t->m_atmosphere = KelvinToCurrentUnit(303.15);
        t->m_distance = 400;
        t->m_humidity = 0.6;
        const AvioCalibration c = MakeAvioCalibration(t);
        double tau = 1;
        if (k.usesTransmission)
            tau = 0.7;
        if (k.usesModel)
            tau = AvioPolynomialTemperature(30, 400, 0.6, 0.006569f, 0.01262f, -0.002276f, -0.00667f, 1.9f);
        // Zero is harmless where no atmosphere applies: tau is then 1 and the factor (1 - tau)
        // removes the term.
        const double atmosphere = (k.usesTransmission || k.usesModel) ? 3031.5 : 0;
        EXPECT_DOUBLE_EQ(c.transmission, tau);
        // For mode 1 with both flags this is 0.2 * 0.7 * 2931.5 + 0.3 * 3031.5 = 1319.86; without
        // an atmosphere it is 0.2 * 2931.5 = 586.3.
        EXPECT_NEAR(c.background, (1 - e) * tau * 2931.5 + (1 - tau) * atmosphere, 1e-9);
        EXPECT_EQ(c.offset, c.background);
    }
}

TEST(AvioCalibration, TransmissionModelLimits)
{
    auto model = [](double t, double d, double h)
    { return AvioPolynomialTemperature(t, d, h, 0.006569f, 0.01262f, -0.002276f, -0.00667f, 1.9f); };
    // The model limits its temperature argument: 120 answers exactly like 90, and -50 like -30.
    EXPECT_EQ(model(120, 50, 0.5), model(90, 50, 0.5));
    EXPECT_EQ(model(-50, 50, 0.5), model(-30, 50, 0.5));
    // An extreme distance ends at the floor of exactly 0.4 instead of decaying towards zero.
    EXPECT_EQ(model(20, 1e7, 1), 0.4);
    const double tau = model(20, 100, 0.5);
    EXPECT_GT(tau, 0.4);
    EXPECT_LE(tau, 1.0);
}

TEST(AvioCalibration, TemperatureToSignalAndBackAcrossTheCalibratedRange)
{
    // P = 1e-7 T^4 with the matching fourth-root estimate.
    CRefcountPtr<CThermo> t = Calibrated({0, 0, 0, 0, 1e-7f}, {0, 56.2341f, 0, 0, 0}, 0.9, 25);
    // The steps stay between the knees at -50 and 150. The inverse factor fits because (1e7)^(1/4)
    // is 56.2341; emissivity 0.9 and the reflected ambient then move the signal off that pure
    // curve, so the estimate alone would miss the tolerance.
    for (double c = -45; c <= 145; c += 10)
    {
        const double signal = AvioTemperatureToSignal(t, c);
        EXPECT_NEAR(AvioSignalToTemperature(t, signal), c, 0.01) << c;
    }
}

TEST(AvioCalibration, SolverKeepsTheBetterPointWhenItCannotConverge)
{
    CRefcountPtr<CThermo> t = Calibrated({0, 10, 0, 0, 0}, {});
    AvioCalibration c = MakeAvioCalibration(t);
    // The solver looks for the zero of the curve plus offset, so a target signal goes in as a
    // negative offset: 10 * T - 3000 = 0 gives 300 K.
    c.offset = -3000;
    AvioSolverLimits none;
    none.maxIterations = 0;
    EXPECT_EQ(AvioSolveTemperature(none, 250, c), 250);
    EXPECT_NEAR(AvioSolveTemperature(AvioSolverLimits(), 250, c), 300, 1e-9);
    // A zero emissivity gives the solver no slope: it answers its start.
    c.emissivity = 0;
    EXPECT_EQ(AvioSolveTemperature(AvioSolverLimits(), 250, c), 250);
}

TEST(AvioCalibration, TableSolvesEveryRawValueForItself)
{
    ClearAvioTableCache();
    // Linear: T = raw / 10 kelvin; the estimate saturates at raw 16383.
    CRefcountPtr<CThermo> t = Calibrated({0, 10, 0, 0, 0}, {0, 0, 0, 0, 0.1f});
    {
        // The lock is held while the table pointer is read, since a later request may evict
        // tables. The inner block releases it before the second lock below is taken.
        AvioTableCache::Lock lock(GetAvioTableCache());
        const double* table = GetAvioTable(t);
        EXPECT_NEAR(table[16383], 1638.3, 1e-3);
        // The estimate stops at 1638.3 K for raw values above 16383, so 4000 K can only come from
        // solving this entry itself.
        EXPECT_NEAR(table[40000], 4000.0, 1e-3);
        EXPECT_NEAR(table[65535], 6553.5, 1e-3);
        EXPECT_NEAR(table[0], 0.0, 1e-3);
    }
    // A curved calibration agrees with the single-value conversion.
    CRefcountPtr<CThermo> curved = Calibrated({0, 0, 0, 0, 1e-7f}, {0, 56.2341f, 0, 0, 0}, 0.95, 15);
    AvioTableCache::Lock lock(GetAvioTableCache());
    const double* table = GetAvioTable(curved);
    // The values cover the three parts of the curve: 100 lies below the lower knee (about 270),
    // 810 to 2560 between the knees, 16383 and 30000 above the upper one (about 3080). The table
    // holds kelvin, hence the conversion.
    for (int raw : {100, 810, 2000, 2560, 16383, 30000})
        EXPECT_NEAR(table[raw], CurrentUnitToKelvin(AvioSignalToTemperature(curved, raw)), 0.01) << raw;
}

TEST(AvioCalibration, FloatingPointPixelsAreSolvedOneByOne)
{
    CRefcountPtr<CThermo> t = Calibrated({0, 10, 0, 0, 0}, {0, 0, 0, 0, 0.1f});
    t->m_width = 3;
    t->m_height = 1;
    std::vector<double> signals = {-50, 0, 3000};
    t->m_signal = signals.data();
    double out[3] = {};
    const RECT all{0, 0, 3, 1};
    Type().RawToTemperature(t, out, 3, &all);
    // The vector is destroyed before t, so the borrowed pointer is taken back first.
    t->m_signal = nullptr;
    // A negative value starts from the estimate of 0 but is solved for its own value.
    EXPECT_NEAR(out[0], KelvinToCurrentUnit(-5), 1e-6);
    EXPECT_NEAR(out[1], KelvinToCurrentUnit(0), 1e-6);
    EXPECT_NEAR(out[2], KelvinToCurrentUnit(300), 1e-6);
}

TEST(AvioCalibration, CacheEvictsTheLeastRecentlyUsedOfTenTables)
{
    ClearAvioTableCache();
    std::vector<CRefcountPtr<CThermo>> sets;
    for (int i = 0; i < 11; ++i)
        sets.push_back(Calibrated({0, 10, 0, 0, 0}, {0, 0, 0, 0, 0.1f}, 0.5 + 0.01 * i));
    AvioTableCache& cache = GetAvioTableCache();
    AvioTableCache::Lock lock(cache);
    for (int i = 0; i < 10; ++i)
        GetAvioTable(sets[i]);
    // This second request moves set 0 behind set 1 in the eviction order; without it set 0 would
    // be the one dropped for set 10.
    GetAvioTable(sets[0]); // now the most recently used
    GetAvioTable(sets[10]);
    EXPECT_EQ(cache.GetTableCount(), 10u);
    EXPECT_TRUE(cache.Contains(AvioTableKey::FromThermo(sets[0])));
    EXPECT_FALSE(cache.Contains(AvioTableKey::FromThermo(sets[1])));
    EXPECT_TRUE(cache.Contains(AvioTableKey::FromThermo(sets[10])));
}

TEST(AvioCalibration, KeyOrdersByTheAtmosphereFieldsFirst)
{
    CRefcountPtr<CThermo> a = Calibrated({0, 10, 0, 0, 0}, {}, 0.9);
    CRefcountPtr<CThermo> b = Calibrated({0, 10, 0, 0, 0}, {}, 0.5);
    b->m_correctionMode = 1;
    const AvioTableKey ka = AvioTableKey::FromThermo(a), kb = AvioTableKey::FromThermo(b);
    // The two orders disagree on purpose: by the common key b comes first because of its lower
    // emissivity, but the full key compares the correction mode before that.
    EXPECT_TRUE(kb.base < ka.base);
    EXPECT_TRUE(AvioTableKey::Less(ka, kb));
    EXPECT_FALSE(AvioTableKey::Less(kb, ka));
    // Keys that differ only in a field the common key leaves out get tables of their own.
    CRefcountPtr<CThermo> c = Calibrated({0, 10, 0, 0, 0}, {}, 0.9);
    c->m_humidity = 0.9;
    const AvioTableKey kc = AvioTableKey::FromThermo(c);
    // If neither key were less than the other, they would count as equal and one thermogram would
    // be served the other's table.
    EXPECT_TRUE(AvioTableKey::Less(ka, kc) || AvioTableKey::Less(kc, ka));
}

TEST(AvioCalibration, RectanglesAgreeWithSinglePixelsInEveryUnit)
{
    for (const char* unit : {"C", "F", "K"})
    {
        // The scope comes before Calibrated(), which stores its temperatures in the unit of the
        // moment.
        TemperatureSettingsScope scope(unit);
        SCOPED_TRACE(unit);
        CRefcountPtr<CThermo> t = Calibrated({0, 0, 0, 0, 1e-7f}, {0, 56.2341f, 0, 0, 0}, 0.9, 10);
        t->m_width = 5;
        t->m_height = 3;
        ASSERT_TRUE(t->AllocRawData());
        // A width of 5 is stored in rows of 6 words, so the padding column is filled as well; a
        // wrong stride then picks up a wrong value.
        for (int i = 0; i < 6 * 3; ++i)
            t->m_raw[i] = static_cast<WORD>(700 + 97 * i);
        const RECT inner{1, 1, 5, 3};
        std::vector<double> out(4 * 2, 0);
        Type().RawToTemperature(t, out.data(), 4, &inner);
        std::vector<double> again(4 * 2, 0);
        Type().RawBufferToTemperature(t, t->m_raw, 6, again.data(), 4, &inner);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 5; ++x)
            {
                // Pixel (1, 1) is raw index 7, that is 1379, and lands in out[0], because the
                // output starts at the rectangle's corner.
                const double single = Type().GetPixelTemperature(t, x, y);
                EXPECT_NEAR(out[(y - 1) * 4 + (x - 1)], single, 0.01) << x << "," << y;
                EXPECT_EQ(again[(y - 1) * 4 + (x - 1)], out[(y - 1) * 4 + (x - 1)]);
            }
    }
}

} // namespace
} // namespace quarnet::test
