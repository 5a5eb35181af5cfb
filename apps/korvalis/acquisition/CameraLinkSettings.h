#pragma once
// Which camera link driver feeds the live document, with which settings of its own, at which rates,
// with how long a history and how much averaging. Stored in the section "CameraLinkSettings" of
// the current image-acquisition project: the driver and its own settings in the master project's
// section (the project's own when it has no master), everything else in the project's section.
// Settings are read afresh at every use.

#include "feedcore/FrameRateUnit.h"
#include "feedcore/ThermoImageSource.h"
#include "win/String.h"

#include <cstdint>

namespace quarnet
{
struct RealtimeSupplySettings;

// The name of the project section all these settings live in.
extern const char* const kCameraLinkSection;

class CameraLinkSettings
{
public:
    CameraLinkSettings() = default;

    // Reads the stored settings over the current values; a stored rate that is not a finite
    // number keeps the value that stood before.
    void Load();
    // Writes the driver (only when the project has no master project), then the rates, buffer
    // and averaging into the project section.
    void Save() const;
    // Parts of Save: the two rates with their units and the averaging; the history length.
    void SaveRatesAndAveraging() const;
    void SaveBufferLength() const;

    CString DriverId;
    e_FrameRateUnit FrameRateUnit = e_FrameRateUnit_FPS;
    e_FrameRateUnit ProcessingFrameRateUnit = e_FrameRateUnit_FPS;
    double FrameRate = 60.0;
    double ProcessingFrameRate = 60.0;
    int32_t BufferLengthInFrames = 100;
    int32_t FramesToAverage = 1;
};

// The stored settings as the creation record of a realtime supply (without a source); false when
// no camera is configured.
bool GetConfiguredSupplyParameters(RealtimeSupplySettings& parameters);
// The rates, history length and averaging of the settings into a supply's creation record, with
// the given source.
void FillSupplySettings(const CameraLinkSettings& settings, ThermoImageSource* source, RealtimeSupplySettings& supply);
// Reads the settings stored for the driver from the master section; false when nothing is stored
// or the stored text does not read.
bool LoadSourceSettings(const CString& driverId, ThermoSourceSettings& settings);
// Stores the source's own settings under its driver's name, only when the project has no master
// project.
void SaveSourceSettings(ThermoImageSource* source);
// Connects the source with the settings stored for its own driver; false when there are none or
// the source does not connect.
bool ConnectWithStoredSettings(ThermoImageSource* source);
// A new source of the factory (owned by the caller); null for a null factory.
ThermoImageSource* CreateSourceFromFactory(ThermoImageSourceFactory* factory);
// An error entry "Image acquisition auto-start failed. Error: ..." in the system log, at the
// current time; nothing is shown to the user.
void LogAutoStartFailure(const CString& text);
} // namespace quarnet
