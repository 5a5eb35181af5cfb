#pragma once
// The optional Testo libraries of the "Testo" folder beside the program: the radiometry library
// recomputes temperatures for new emissivity, reflected and atmospheric temperature from the
// camera's calibration matrices, the enhancement library combines extra frames into a
// super-resolved image. Each is loaded on its first use, at most once per run; without it
// temperatures are recomputed by a fourth-power formula and images keep their resolution.

#include "basalt/RefCount.h"
#include "kalo/formats/other/TestoBlocks.h"

#include <vector>

namespace quarnet
{

class CThermo;
class TestoBlockDirectory;
class TestoRadialDistorsion;

// File names of the libraries in the Testo folder.
constexpr const char* kTestoRadiometryLibraryName = "TiLibRadiometry.so";
constexpr const char* kTestoEnhancementLibraryName = "TiLibEnhancement.so";

typedef int (*PFN_TESTO_RECOMPUTE)(const float* in, float* out, int count, int one, float e0, float r0, float a0,
                                   float A1, float A0, float A2, float e1, float r1, float a1, const void* samplingData,
                                   int samplingDim1, int samplingDim0, const void* coefficientData, int coefficientDim1,
                                   int coefficientDim0, int coefficientT1);
typedef int (*PFN_SR_INIT)(int width, int height);
typedef int (*PFN_SR_RELEASE)(int handle);
typedef int (*PFN_SR_ADD_IMAGE)(int handle, const float* values);
typedef int (*PFN_SR_QUERY_SIZE)(int handle, int* width, int* height);
typedef int (*PFN_SR_GET_IMAGE)(int handle, float* values);

struct TestoRadiometryLibrary
{
    PFN_TESTO_RECOMPUTE recompute = nullptr;
    void* recomputeExt = nullptr; // looked up, never called
};

struct TestoEnhancementLibrary
{
    PFN_SR_INIT init = nullptr;
    PFN_SR_RELEASE release = nullptr;
    PFN_SR_ADD_IMAGE addImage = nullptr;
    PFN_SR_QUERY_SIZE querySize = nullptr;
    PFN_SR_GET_IMAGE getImage = nullptr;
};

// The libraries, loaded on the first call (once per run, under a lock).
const TestoRadiometryLibrary& GetTestoRadiometryLibrary();
const TestoEnhancementLibrary& GetTestoEnhancementLibrary();

// The parameters of one recomputation, taken from a T890 thermogram.
struct Testo890Radiometry
{
    explicit Testo890Radiometry(const CThermo* thermo);

    float e0 = 1, r0 = 20, a0 = 20; // at capture: B0, B1, B2 (degrees Celsius)
    const TestoRadiometryLibrary* library = nullptr;
    CRefcountPtr<TestoAddonCVMat> coefficients;
    CRefcountPtr<TestoAddonCVMat> sampling;
    float A3 = 0, span = 1; // raw 0 and the span of the raw scale
    float A0 = 1, A1 = 1, A2 = 1;
    float e1 = 1, r1 = 20, a1 = 20; // current emissivity, reflected and atmospheric temperature
};

// The fallback: the radiance received at capture, taken back to an object temperature under the
// new emissivity and reflected temperature; -273.15 when there is none.
double RecomputeBlackbody(double t, float e0, float r0, float e1, float r1);
double RecomputeTemperature(const Testo890Radiometry& parameters, double t, float e0, float r0, float a0, float e1,
                            float r1, float a1);
void RecomputeTemperatures(const Testo890Radiometry& parameters, const float* in, float* out, int count, float e0,
                           float r0, float a0, float e1, float r1, float a1);

// Every extra frame (kind 41) in file order; true when there is at least one and all were read.
bool CollectSuperResolutionFrames(const TestoBlockDirectory& directory,
                                  std::vector<CRefcountPtr<TestoAddonSRSingleImage>>& frames);
// Throws CCustomException "SuperResolution error: <code>" for a negative code.
void CheckSuperResolutionResult(int code);
// The super-resolved image of the main image and the file's extra frames, or null (no library,
// no frames or any error: the caller keeps its image).
CRefcountPtr<TestoAddonRadImage> SuperResolveTesto890(const TestoAddonRadImage& image,
                                                      const TestoBlockDirectory& directory,
                                                      const TestoRadialDistorsion& distorsion);

} // namespace quarnet
