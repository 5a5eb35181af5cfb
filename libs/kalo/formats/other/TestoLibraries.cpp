/*
 * Recalculates temperatures for changed object parameters and combines an image with its extra
 * frames into a new one, using two optional libraries from the Testo folder. Their function
 * pointers are looked up once and kept for the run; a missing file or export leaves them null, and
 * they are tested before use. Recalculation then falls back to a fourth-power radiation formula,
 * while super-resolution has no substitute and returns null. The folder therefore has to be set
 * before the first request for a library.
 */
#include "kalo/formats/other/TestoLibraries.h"

#include "basalt/CustomException.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/formats/other/TestoUserData.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/Module.h"

#include <cmath>
#include <new>

namespace quarnet
{

namespace
{

// The module of a library of the Testo folder, freed at program end; null when it is absent.
class LoadedModule
{
public:
    explicit LoadedModule(const char* name)
    {
        const CString path = GetTestoFolder() + "/" + name;
        CFileStatus status;
        // The altered search path makes Windows look for the library's own dependencies in its
        // folder first.
        if (CFile::GetStatus(path, status))
            m_module = LoadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ~LoadedModule()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    // A copy would free the same module a second time.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    template <class F> F Lookup(const char* name) const
    {
        return m_module ? reinterpret_cast<F>(::GetProcAddress(m_module, name)) : nullptr;
    }

private:
    HMODULE m_module = nullptr;
};

// Radiated power grows with the fourth power of absolute temperature, so object and reflection are
// added and subtracted in these terms, not in degrees.
double Kelvin4(double celsius)
{
    const double k = celsius + 273.15;
    return k * k * k * k;
}

float Celsius(double currentUnit)
{
    return static_cast<float>(CurrentUnitToKelvin(currentUnit) - 273.15);
}

// Whether the library can be called for these parameters.
bool CanCall(const Testo890Radiometry& p)
{
    return p.library && p.library->recompute && p.coefficients && p.sampling;
}

// The first parameter triple belongs to the input values, the second to the values wanted. p must
// have passed CanCall, as the library and matrix pointers are used here without a test.
int Call(const Testo890Radiometry& p, const float* in, float* out, int count, float e0, float r0, float a0, float e1,
         float r1, float a1)
{
    const TestoAddonCVMat& s = *p.sampling;
    const TestoAddonCVMat& c = *p.coefficients;
    return p.library->recompute(in, out, count, 1, e0, r0, a0, p.A1, p.A0, p.A2, e1, r1, a1, s.m_data.data(), s.Dim(1),
                                s.Dim(0), c.m_data.data(), c.Dim(1), c.Dim(0), c.m_t1);
}

// One super-resolution run: released once on every path after a successful init.
class TestoSuperResolution
{
public:
    TestoSuperResolution(const TestoEnhancementLibrary& library, int width, int height)
        : m_library(library), m_width(width), m_height(height)
    {
        // A negative handle throws before m_started is set. A constructor that throws gets no
        // destructor call, so a failed init is not followed by a release.
        const int handle = m_library.init(width, height);
        CheckSuperResolutionResult(handle);
        m_handle = handle;
        m_started = true;
    }
    ~TestoSuperResolution()
    {
        if (m_started)
            m_library.release(m_handle);
    }
    TestoSuperResolution(const TestoSuperResolution&) = delete;
    TestoSuperResolution& operator=(const TestoSuperResolution&) = delete;

    void Add(int width, int height, const std::vector<float>& values)
    {
        if (width != m_width || height != m_height ||
            values.size() < static_cast<size_t>(m_width) * static_cast<size_t>(m_height))
            AfxThrowInvalidArgException();
        const int result = m_library.addImage(m_handle, values.data());
        // These four codes do not stop the run, and the next image can still be added; other
        // negative codes, such as -1 or -5, throw.
        if (result < 0 && result != -2 && result != -3 && result != -4 && result != -6)
            CheckSuperResolutionResult(result);
    }

    CRefcountPtr<TestoAddonRadImage> Result()
    {
        int width = 0, height = 0;
        const int query = m_library.querySize(m_handle, &width, &height);
        if (query < 0 && query != -5)
            CheckSuperResolutionResult(query);
        // An output the library cannot mean: nothing to allocate.
        if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (int64_t{1} << 28))
            AfxThrowInvalidArgException();
        // At most 2^28 values get here, 1 GiB of floats. The check above multiplies in 64 bits
        // because a size such as 65536 by 65536 does not fit in an int.
        std::vector<float> values(static_cast<size_t>(width) * static_cast<size_t>(height));
        const int got = m_library.getImage(m_handle, values.data());
        if (got < 0 && got != -5)
            CheckSuperResolutionResult(got);
        return new TestoAddonRadImage(width, height, std::move(values));
    }

private:
    const TestoEnhancementLibrary& m_library;
    int m_width, m_height;
    int m_handle = 0;
    bool m_started = false;
};

} // namespace

const TestoRadiometryLibrary& GetTestoRadiometryLibrary()
{
    // A function-local static: loaded once per run, also when several threads ask first.
    static const LoadedModule module(kTestoRadiometryLibraryName);
    // Declared after the module and so destroyed before it, which keeps the pointers from
    // outliving the loaded code. A library found absent is not looked for again in this run.
    static const TestoRadiometryLibrary library = []
    {
        TestoRadiometryLibrary l;
        l.recompute = module.Lookup<PFN_TESTO_RECOMPUTE>("Radiometry_recomputeRadiometric");
        l.recomputeExt = reinterpret_cast<void*>(module.Lookup<FARPROC>("Radiometry_recomputeRadiometric_ext"));
        return l;
    }();
    return library;
}

const TestoEnhancementLibrary& GetTestoEnhancementLibrary()
{
    static const LoadedModule module(kTestoEnhancementLibraryName);
    static const TestoEnhancementLibrary library = []
    {
        TestoEnhancementLibrary l;
        l.init = module.Lookup<PFN_SR_INIT>("Superresolution_init");
        l.release = module.Lookup<PFN_SR_RELEASE>("Superresolution_release");
        l.addImage = module.Lookup<PFN_SR_ADD_IMAGE>("Superresolution_addImage");
        l.querySize = module.Lookup<PFN_SR_QUERY_SIZE>("Superresolution_queryOutputImageSize");
        l.getImage = module.Lookup<PFN_SR_GET_IMAGE>("Superresolution_getSuperresolutionImage");
        return l;
    }();
    return library;
}

// thermo must not be null. The triple from m_B is the starting point of a recalculation; the
// thermo's current emissivity, ambient and atmosphere are its target, the last two converted to
// Celsius. Without 890 user data the matrices are not assigned here, and the library call needs
// both.
Testo890Radiometry::Testo890Radiometry(const CThermo* thermo)
{
    e0 = thermo->m_B[0];
    r0 = thermo->m_B[1];
    a0 = thermo->m_B[2];
    library = &GetTestoRadiometryLibrary();
    if (const Testo890UserData* data = GetTesto890UserData(thermo))
    {
        coefficients = data->m_coefficients;
        sampling = data->m_sampling;
    }
    A3 = thermo->m_A[3];
    span = thermo->m_A[4] - thermo->m_A[3];
    A0 = thermo->m_A[0];
    A1 = thermo->m_A[1];
    A2 = thermo->m_A[2];
    e1 = static_cast<float>(thermo->m_emissivity);
    r1 = Celsius(thermo->m_ambient);
    a1 = Celsius(thermo->m_atmosphere);
}

// First restores the radiation received, object plus reflection under e0 and r0, then takes away
// the new reflection and divides by the new emissivity. For t = 100, e0 = 1, e1 = 0.9 and r1 = 20
// the result is about 106.3. The atmosphere plays no part.
double RecomputeBlackbody(double t, float e0, float r0, float e1, float r1)
{
    const double received = e0 * Kelvin4(t) + (1.0 - e0) * Kelvin4(r0);
    const double object = (received - (1.0 - e1) * Kelvin4(r1)) / e1;
    // The new reflection can exceed what was received, and a negative number has no real fourth
    // root. NaN fails this test as well, so both give absolute zero.
    if (!(object > 0))
        return -273.15;
    return std::pow(object, 0.25) - 273.15;
}

double RecomputeTemperature(const Testo890Radiometry& p, double t, float e0, float r0, float a0, float e1, float r1,
                            float a1)
{
    if (CanCall(p))
    {
        const float in = static_cast<float>(t);
        float out = 0;
        if (Call(p, &in, &out, 1, e0, r0, a0, e1, r1, a1) >= 0 && TestoPixelCode(out) == 0)
            return out;
    }
    return RecomputeBlackbody(t, e0, r0, e1, r1);
}

void RecomputeTemperatures(const Testo890Radiometry& p, const float* in, float* out, int count, float e0, float r0,
                           float a0, float e1, float r1, float a1)
{
    // One call covers the whole array, but the fallback is chosen pixel by pixel. As in is read
    // again after the library has written, out should be a separate buffer.
    const bool called = CanCall(p) && Call(p, in, out, count, e0, r0, a0, e1, r1, a1) >= 0;
    for (int i = 0; i < count; ++i)
        if (!called || TestoPixelCode(out[i]) != 0)
            out[i] = static_cast<float>(RecomputeBlackbody(in[i], e0, r0, e1, r1));
}

// Zero and above is success, which lets the handle from init be checked here too. The exception
// lives on the heap, so whoever catches it must Delete it.
void CheckSuperResolutionResult(int code)
{
    if (code >= 0)
        return;
    CString text;
    text.Format("SuperResolution error: %d", code);
    throw new CCustomException(text);
}

// On false, frames may already hold the blocks read before the bad one, so the caller must discard
// the vector. A file with no such block also gives false.
bool CollectSuperResolutionFrames(const TestoBlockDirectory& directory,
                                  std::vector<CRefcountPtr<TestoAddonSRSingleImage>>& frames)
{
    CFile& file = directory.File();
    for (const TestoBlockEntry& entry : directory.Entries())
    {
        if (entry.kind != tbSRSingleImage)
            continue;
        if (entry.offset > file.GetLength())
            return false;
        file.Seek(static_cast<LONGLONG>(entry.offset), CFile::begin);
        CRefcountPtr<TestoAddonSRSingleImage> frame = new TestoAddonSRSingleImage;
        if (!frame->Read(file, entry.size, false))
            return false;
        frames.push_back(frame);
    }
    return !frames.empty();
}

CRefcountPtr<TestoAddonRadImage> SuperResolveTesto890(const TestoAddonRadImage& image,
                                                      const TestoBlockDirectory& directory,
                                                      const TestoRadialDistorsion& distorsion)
{
    std::vector<CRefcountPtr<TestoAddonSRSingleImage>> frames;
    if (!CollectSuperResolutionFrames(directory, frames))
        return nullptr;
    // Only the frames are corrected here, and only those of the tables' size; the image itself
    // goes in as passed.
    for (auto& frame : frames)
        if (frame->m_width == distorsion.Width() && frame->m_height == distorsion.Height())
            distorsion.Apply(frame->m_values);
    try
    {
        const TestoEnhancementLibrary& library = GetTestoEnhancementLibrary();
        // Thrown so that an incomplete library ends in the same null result as a failed run.
        if (!library.init || !library.release || !library.addImage || !library.querySize || !library.getImage)
            AfxThrowInvalidArgException();
        // The run releases itself once, whichever step fails.
        TestoSuperResolution run(library, image.m_width, image.m_height);
        run.Add(image.m_width, image.m_height, image.m_temperatures);
        for (const auto& frame : frames)
            run.Add(frame->m_width, frame->m_height, frame->m_values);
        return run.Result();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return nullptr;
}

} // namespace quarnet
