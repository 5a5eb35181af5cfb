// A stand-in for the Testo radiometry library: it records the arguments of its last call and adds
// 100 to every value, or fails, or marks the second value with NaN, as the test sets it.
#include <cmath>
#include <cstdint>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
int g_mode = 0;
int g_calls = 0;
float g_floats[9] = {};
int g_ints[9] = {};
} // namespace

FAKE_EXPORT void FakeRadiometrySetMode(int mode)
{
    g_mode = mode;
}

FAKE_EXPORT int FakeRadiometryCalls()
{
    return g_calls;
}

FAKE_EXPORT void FakeRadiometryReset()
{
    g_calls = 0;
    g_mode = 0;
}

// e0, r0, a0, the three A parameters in the order passed, e1, r1, a1.
FAKE_EXPORT const float* FakeRadiometryFloats()
{
    return g_floats;
}

// count, the constant, sampling dimensions 1 and 0, coefficient dimensions 1 and 0, t1, the first
// sampling byte and the first coefficient byte.
FAKE_EXPORT const int* FakeRadiometryInts()
{
    return g_ints;
}

FAKE_EXPORT int Radiometry_recomputeRadiometric(const float* in, float* out, int count, int one, float e0, float r0,
                                                float a0, float p1, float p2, float p3, float e1, float r1, float a1,
                                                const void* sampling, int samplingDim1, int samplingDim0,
                                                const void* coefficients, int coefficientDim1, int coefficientDim0,
                                                int coefficientT1)
{
    ++g_calls;
    const float floats[9] = {e0, r0, a0, p1, p2, p3, e1, r1, a1};
    std::memcpy(g_floats, floats, sizeof floats);
    const int ints[9] = {count,
                         one,
                         samplingDim1,
                         samplingDim0,
                         coefficientDim1,
                         coefficientDim0,
                         coefficientT1,
                         *static_cast<const uint8_t*>(sampling),
                         *static_cast<const uint8_t*>(coefficients)};
    std::memcpy(g_ints, ints, sizeof ints);
    if (g_mode == 1)
        return -1;
    for (int i = 0; i < count; ++i)
        out[i] = in[i] + 100;
    if (g_mode == 2 && count > 1)
        out[1] = std::nanf("");
    return 0;
}

FAKE_EXPORT int Radiometry_recomputeRadiometric_ext()
{
    return -1;
}
