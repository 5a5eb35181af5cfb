#pragma once
// The probed image as scripts see it: an object of the class "ProbedThermoImage" (module
// "korv_probe") that gives the values of the image's measurement sources by name:
//
//     img.GetValue("point Sp1 :max")   # a measurement in its stored form
//     img.GetValue("point Sp1")        # the source's default measurement
//     img.GetWidth(), img.GetHeight()  # the frame's size (0 without a frame)
//
// GetValue answers None when the image has no such source or the source no value.

#include "basalt/RefCount.h"
#include "feedcore/ActionMeasurementSet.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CThermo;
class PythonCallEnv;
struct PythonExtensionModule;

// What the binding reads of a probed image; it is read on the interpreter's thread after the
// thread that made it has handed it over.
class PythonProbedImageSource : public IRefCounterT<CRefCountMultiThreadModel>, public ThermoProbeSourceFinder
{
public:
    virtual bool GetDefaultMeasurement(const CString& sourceName, int& measurement) = 0;
    // May be null.
    virtual CThermo* GetThermo() = 0;
};

CString GetProbedThermoImagePythonClassName();
// The modules that carry the probed image's class.
std::vector<const PythonExtensionModule*> GetThermoProbePythonExtensionModules();
// An environment that offers the image under the name (a script's variable, a function's
// argument); the image lives as long as the environment or the script's object.
void CreateProbedThermoImagePythonCallEnv(PythonProbedImageSource* image, const CString& name,
                                          CRefcountPtr<PythonCallEnv>& env);
} // namespace quarnet
