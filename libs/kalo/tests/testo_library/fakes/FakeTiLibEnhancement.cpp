// A stand-in for the Testo enhancement library: the output is twice the size of the run, its
// values 50, 50.5, 51 ...; the answer of one addImage call and of the size query are set by the
// test, and the calls are counted.
#include <cstdint>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
int g_width = 0, g_height = 0;
int g_adds = 0, g_releases = 0, g_inits = 0;
int g_failingAdd = 0, g_addCode = 0, g_queryCode = 0, g_initCode = 7;
} // namespace

// The answer of the add-th addImage call (1 for the first), of the query, and of init.
FAKE_EXPORT void FakeEnhancementSet(int failingAdd, int addCode, int queryCode, int initCode)
{
    g_failingAdd = failingAdd;
    g_addCode = addCode;
    g_queryCode = queryCode;
    g_initCode = initCode;
    g_adds = g_releases = g_inits = 0;
}

FAKE_EXPORT int FakeEnhancementAdds()
{
    return g_adds;
}

FAKE_EXPORT int FakeEnhancementReleases()
{
    return g_releases;
}

FAKE_EXPORT int FakeEnhancementInits()
{
    return g_inits;
}

FAKE_EXPORT int Superresolution_init(int width, int height)
{
    ++g_inits;
    g_width = width;
    g_height = height;
    return g_initCode;
}

FAKE_EXPORT int Superresolution_release(int)
{
    return ++g_releases;
}

FAKE_EXPORT int Superresolution_addImage(int, const float*)
{
    return ++g_adds == g_failingAdd ? g_addCode : 0;
}

FAKE_EXPORT int Superresolution_queryOutputImageSize(int, int* width, int* height)
{
    *width = 2 * g_width;
    *height = 2 * g_height;
    return g_queryCode;
}

FAKE_EXPORT int Superresolution_getSuperresolutionImage(int, float* values)
{
    for (int i = 0; i < 4 * g_width * g_height; ++i)
        values[i] = 50.0f + 0.5f * static_cast<float>(i);
    return -5;
}
