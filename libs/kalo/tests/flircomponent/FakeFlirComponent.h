#pragma once
// A small stand-in for FLIR's image component: files are described by the test (images of float
// values with their times, camera texts), the object answers the component's dispatch ids from
// them and records what it was asked. Registered under the component's class for a scope.
//
// Temperatures in value mode 0 are value / emissivity + reflected / 10 (degrees Celsius), so
// every correction parameter that matters shows in the answer.

#include "win/Types.h"

#include <map>
#include <string>
#include <vector>

namespace quarnet::test
{

struct FakeImage
{
    int width = 0;
    int height = 0;
    std::vector<float> values;
    double time = 0; // seconds since 1970, UTC
};

struct FakeFile
{
    std::vector<FakeImage> images;
    std::string cameraName = "ThermaCAM PM695 PAL";
    std::string serial = "22501234";
    std::string rangeMin = "-20";
    std::string rangeMax = "120";
    bool saveSucceeds = true;
};

struct FakeCall
{
    int dispid;
    int kind;                    // DISPATCH_METHOD, _PROPERTYGET or _PROPERTYPUT
    std::vector<double> numbers; // numeric arguments, in order
    std::string text;            // the text argument, if any
};

struct FakeComponentState
{
    // By path; a file on disk whose content is "FAKE:" and a key of this map stands for that
    // entry too, as a copy of the file would.
    std::map<std::string, FakeFile> files;
    double parameters[9] = {0.95, 3.0, 20.0, 22.0, 0.5, 0.0, 0.87, 20.0, 1.0};
    // The scale the component reports in value mode 4, as an offset inside the raw range.
    double levelScaleInset = 2.0;
    // Member that fails with failingResult and "The component refused." (0: none); PixelTemperature fails when
    // failTemperatures is set.
    int failingDispid = 0;
    HRESULT failingResult = E_FAIL;
    bool failTemperatures = false;
    // What came in.
    std::vector<FakeCall> calls;
    std::vector<std::string> savedPaths;
    int pixelQueries = 0;
    int liveObjects = 0;

    // The temperature the component gives a raw value with its current parameters.
    double Temperature(double value) const { return value / parameters[0] + parameters[2] / 10.0; }
    // How many calls of a dispatch id (and kind, when given) came in.
    int CountCalls(int dispid, int kind = 0) const;
};

// The state every fake object answers from; reset by each FakeComponentRegistration.
FakeComponentState& FakeComponent();

// Registers the fake under the component's class for its lifetime, with a fresh state.
class FakeComponentRegistration
{
public:
    FakeComponentRegistration();
    ~FakeComponentRegistration();
    FakeComponentRegistration(const FakeComponentRegistration&) = delete;
    FakeComponentRegistration& operator=(const FakeComponentRegistration&) = delete;

private:
    DWORD m_cookie = 0;
};

} // namespace quarnet::test
