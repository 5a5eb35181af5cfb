// The Testo types with the optional radiometry and enhancement libraries present (fakes that
// honour the calls): the arguments passed, the fallbacks per value and per batch, and the
// super-resolution run with its warning codes and its single release.
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeTestoT890.h"
#include "kalo/formats/other/TestoLibraries.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/testo/TestoFixtures.h"
#include "kalo/tests/testo/TestoTestEnvironment.h"
#include "testsupport/TempRoot.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

// An exported function of a fake, which the code under test has loaded.
template <class F> F Fake(const char* library, const char* name)
{
    // GetModuleHandle finds a module that is already loaded and does not load one. The library
    // must therefore have been requested through the code under test first, as the constructors
    // below do, and under this same path.
    HMODULE module = GetModuleHandle((TestoFolder() + "/" + library).c_str());
    EXPECT_NE(nullptr, module) << library;
    F f = module ? reinterpret_cast<F>(::GetProcAddress(module, name)) : nullptr;
    EXPECT_NE(nullptr, f) << name;
    return f;
}

struct Radiometry
{
    Radiometry()
    {
        // The order matters: the first call loads the library, which Fake needs in order to find
        // it. The counters live in the library and outlast a test, and a table cached by an
        // earlier test would save a call that a later one counts.
        GetTestoRadiometryLibrary();
        Fake<void (*)()>(kTestoRadiometryLibraryName, "FakeRadiometryReset")();
        CKaloTypeTestoT890::ClearTableCacheForTests();
    }
    void SetMode(int mode) { Fake<void (*)(int)>(kTestoRadiometryLibraryName, "FakeRadiometrySetMode")(mode); }
    int Calls() { return Fake<int (*)()>(kTestoRadiometryLibraryName, "FakeRadiometryCalls")(); }
    // Floats and Ints point into the fake's own arrays, which the next recomputation overwrites,
    // so they must be read or copied before another temperature is asked for.
    const float* Floats() { return Fake<const float* (*)()>(kTestoRadiometryLibraryName, "FakeRadiometryFloats")(); }
    const int* Ints() { return Fake<const int* (*)()>(kTestoRadiometryLibraryName, "FakeRadiometryInts")(); }
};

struct Enhancement
{
    // failingAdd counts from 1, so 0 lets each addImage call succeed. A negative initCode is a
    // failure; the default 7 serves as a valid handle. Setting the answers also zeroes the fake's
    // counters.
    Enhancement(int failingAdd, int addCode, int queryCode = 0, int initCode = 7)
    {
        GetTestoEnhancementLibrary();
        Fake<void (*)(int, int, int, int)>(kTestoEnhancementLibraryName, "FakeEnhancementSet")(failingAdd, addCode,
                                                                                               queryCode, initCode);
    }
    int Adds() { return Fake<int (*)()>(kTestoEnhancementLibraryName, "FakeEnhancementAdds")(); }
    int Releases() { return Fake<int (*)()>(kTestoEnhancementLibraryName, "FakeEnhancementReleases")(); }
};

CRefcountPtr<CThermo> Load(const std::vector<uint8_t>& bytes)
{
    TempDir dir;
    WriteBytes(dir.File("t.bmt"), bytes);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_TRUE(LoadWith(T890(), thermo, dir.File("t.bmt"))) << T890().GetLastError().GetString();
    return thermo;
}

std::vector<TestoBlockSpec> Matrices()
{
    // The dimensions and fill bytes of the two matrices all differ, so swapped arguments would
    // show. The sizes fit: 2 * 3 * 4 = 24 bytes and 5 * 6 * 1 = 30 bytes.
    return {EnvironmentBlock(50, 22, 18, 2, 3, 4), ObjectPropertiesBlock(0.9f),
            MatrixBlock(43, {2, 3}, 9, 4, 1, std::vector<uint8_t>(24, 0xC1)),
            MatrixBlock(44, {5, 6}, 9, 1, 1, std::vector<uint8_t>(30, 0x5A))};
}

std::vector<TestoBlockSpec> Frames(bool secondShort)
{
    TestoBlockSpec frame = ImageBlock(41, 3, 2, Ramp(3, 2, 5, 1));
    TestoBlockSpec second = frame;
    // One missing byte makes the body too small for its 3 x 2 values while the block itself stays
    // readable.
    if (secondShort)
        second.body.pop_back();
    return {frame, second};
}

} // namespace

TEST(TestoLibraries, RadiometryTakesTheArgumentsInItsOrder)
{
    Radiometry fake;
    CRefcountPtr<CThermo> thermo = Load(BuildT890(2, 1, {10, 20}, Matrices()));
    const int before = fake.Calls(); // the load converts the current and display ranges
    const double t = T890().GetPixelTemperature(thermo, 1, 0);
    // The fake adds 100 to the pixel's 20. The edited parameters equal the capture ones here, so
    // this also shows that the library is asked even when nothing was changed.
    EXPECT_NEAR(120.0, t, 1e-3);
    ASSERT_EQ(before + 1, fake.Calls());
    // e0 r0 a0, then A1 A0 A2, then e1 r1 a1.
    const float* f = fake.Floats();
    EXPECT_EQ((std::vector<float>{0.9f, 18, 22, 3, 2, 4, 0.9f, 18, 22}), std::vector<float>(f, f + 9));
    // count 1, the constant 1, sampling dimensions 1 and 0, coefficient dimensions 1 and 0, t1.
    const int* i = fake.Ints();
    EXPECT_EQ((std::vector<int>{1, 1, 6, 5, 3, 2, 4, 0x5A, 0xC1}), std::vector<int>(i, i + 9));
}

TEST(TestoLibraries, RadiometryIsNotCalledWithoutTheMatrices)
{
    Radiometry fake;
    CRefcountPtr<CThermo> thermo = Load(BuildT890(2, 1, {10, 20}));
    EXPECT_NEAR(20.0, T890().GetPixelTemperature(thermo, 1, 0), 1e-3);
    RECT rect{0, 0, 2, 1};
    double out[2];
    T890().RawToTemperature(thermo, out, 2, &rect);
    // Counted from before the load, so neither loading, nor the single pixel, nor the table may
    // reach the library.
    EXPECT_EQ(0, fake.Calls());
}

TEST(TestoLibraries, FailedOrMarkedValuesFallBack)
{
    Radiometry fake;
    CRefcountPtr<CThermo> thermo = Load(BuildT890(2, 1, {10, 20}, Matrices()));
    const Testo890Radiometry p(thermo);
    const float in[3] = {10, 20, 30};
    float out[3] = {};
    // In mode 2 the call succeeds but marks the second value with NaN. That value alone is
    // replaced by the fallback, which takes no atmosphere temperature; its neighbours keep the
    // library's 10 + 100 and 30 + 100.
    fake.SetMode(2);
    RecomputeTemperatures(p, in, out, 3, 0.9f, 18, 22, 0.5f, 18, 22);
    EXPECT_FLOAT_EQ(110.0f, out[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(RecomputeBlackbody(20, 0.9f, 18, 0.5f, 18)), out[1]);
    EXPECT_FLOAT_EQ(130.0f, out[2]);
    // In mode 1 the whole call fails, so the first value, 110 a moment ago, must now be the
    // fallback's too. The single-value function has to agree with the batch.
    fake.SetMode(1);
    RecomputeTemperatures(p, in, out, 3, 0.9f, 18, 22, 0.5f, 18, 22);
    EXPECT_FLOAT_EQ(static_cast<float>(RecomputeBlackbody(10, 0.9f, 18, 0.5f, 18)), out[0]);
    EXPECT_NEAR(RecomputeBlackbody(20, 0.9f, 18, 0.5f, 18), RecomputeTemperature(p, 20, 0.9f, 18, 22, 0.5f, 18, 22),
                1e-9);
}

TEST(TestoLibraries, OneTableIsOneBatchCall)
{
    Radiometry fake;
    CRefcountPtr<CThermo> thermo = Load(BuildT890(2, 1, {10, 20}, Matrices()));
    // Taken after the load, which makes calls of its own. The first conversion then fills a table
    // with one entry for each of the 65536 raw values, and the second must find it in the cache.
    const int before = fake.Calls();
    RECT rect{0, 0, 2, 1};
    double out[2];
    T890().RawToTemperature(thermo, out, 2, &rect);
    T890().RawToTemperature(thermo, out, 2, &rect);
    EXPECT_EQ(before + 1, fake.Calls());
    EXPECT_EQ(65536, fake.Ints()[0]);
    EXPECT_NEAR(120.0, out[1], 1e-2);
}

TEST(TestoLibraries, SuperResolutionReplacesTheImage)
{
    // A warning code of addImage does not stop the run.
    Enhancement fake(2, -3, -5);
    CRefcountPtr<CThermo> thermo = Load(BuildT890(3, 2, Ramp(3, 2, 1, 1), Frames(false)));
    // Twice the 3 x 2 input. The three addImage calls are the main image and its two extra frames.
    EXPECT_EQ(6, thermo->m_width);
    EXPECT_EQ(4, thermo->m_height);
    EXPECT_EQ(3, fake.Adds());
    EXPECT_EQ(1, fake.Releases());
    // The scale follows the super-resolved values, 50 to 61.5.
    EXPECT_FLOAT_EQ(50.0f - 1.15f, thermo->m_A[3]);
    EXPECT_NEAR(61.5, T890().GetPixelTemperature(thermo, 5, 3), 1e-3);
}

TEST(TestoLibraries, FailedRunsReleaseOnceAndKeepTheImage)
{
    const struct
    {
        const char* name;
        int failingAdd, addCode, queryCode, initCode;
        bool secondShort;
        int adds, releases;
    } cases[] = {
        {"addImage error", 2, -7, 0, 7, false, 2, 1},
        {"query error", 0, 0, -1, 7, false, 3, 1},
        {"init error", 0, 0, 0, -2, false, 0, 0},
        {"a frame one byte short", 0, 0, 0, 7, true, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enhancement fake(c.failingAdd, c.addCode, c.queryCode, c.initCode);
        // Load expects success itself, so a failed enhancement must not fail the loading of the
        // image.
        CRefcountPtr<CThermo> thermo = Load(BuildT890(3, 2, Ramp(3, 2, 1, 1), Frames(c.secondShort)));
        EXPECT_EQ(3, thermo->m_width);
        EXPECT_EQ(2, thermo->m_height);
        EXPECT_EQ(c.adds, fake.Adds());
        EXPECT_EQ(c.releases, fake.Releases());
    }
    EXPECT_NO_THROW(CheckSuperResolutionResult(0));
    bool thrown = false;
    try
    {
        // The exception is thrown as a pointer in the MFC manner, so the handler has to call
        // Delete on it. The flag is needed because the test would otherwise pass if nothing were
        // thrown.
        CheckSuperResolutionResult(-9);
    }
    catch (CException* e)
    {
        char text[64] = {};
        e->GetErrorMessage(text, sizeof text);
        EXPECT_STREQ("SuperResolution error: -9", text);
        e->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}
