/*
 * Maps the camera link configuration between project sections and memory. Load fills a
 * CameraLinkSettings from two sections: the driver from the master one, rates, history and
 * averaging from the project's own. The free functions build on it. FillSupplySettings copies the
 * values into a creation record, and LoadSourceSettings and SaveSourceSettings keep one text per
 * driver, under the driver's name, in the same named section. ConnectWithStoredSettings joins the
 * stored text to a live source. No state is kept here between calls, so a change in the project
 * takes effect at the next Load.
 */
#include "korvalis/acquisition/CameraLinkSettings.h"

#include "afx/Cursor.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/SourceSettingsText.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Time.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quarnet
{
const char* const kCameraLinkSection = "CameraLinkSettings";

namespace
{
CRefcountPtr<SettingsProfile> ProjectSection()
{
    return ProjectManager::Instance().GetProjectSection(kCameraLinkSection);
}

// Driver data is read through this section but written through ProjectSection, which is why both
// driver writes first ask MayWriteDriver.
CRefcountPtr<SettingsProfile> MasterSection()
{
    return ProjectManager::Instance().GetMasterSection(kCameraLinkSection);
}

bool MayWriteDriver()
{
    return ProjectManager::Instance().LacksMasterProject();
}

// The number of a stored text, independent of the user's locale (surrounding blanks allowed);
// false for anything else, also for texts that name no finite number ("nan", "inf"), so that no
// such rate reaches a conversion or a division.
bool ParseStoredNumber(const CString& text, double& value)
{
    std::string_view s(text.GetString(), static_cast<size_t>(text.GetLength()));
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is dropped here: " +12.5
    // " becomes "12.5" and reads as 12.5.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double parsed = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // The end pointer check refuses trailing text, so "12.5x" fails instead of reading as 12.5.
    // The caller's value is written only after all checks have passed.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// "%g" of the C run time in the classic locale, whatever the user's locale says.
CString FormatStoredNumber(double value)
{
    // Six significant digits are kept, so 29.97 is stored as "29.97" but 1234567 as "1.23457e+06".
    // The longest such text is far shorter than the buffer, so the result code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return CString(buffer, static_cast<int>(result.ptr - buffer));
}

// Unit and rate are both input and output: what the caller passes in is the default for a missing
// key. The two fall back separately, so a stored unit can be combined with the caller's rate.
void ReadRate(SettingsProfile& section, const char* unitKey, const char* rateKey, e_FrameRateUnit& unit, double& rate)
{
    unit = StringToFrameRateUnit(section.GetProfileString(unitKey, FrameRateUnitToString(unit)));
    ParseStoredNumber(section.GetProfileString(rateKey, CString()), rate);
}
} // namespace

void CameraLinkSettings::Load()
{
    CRefcountPtr<SettingsProfile> master = MasterSection();
    CRefcountPtr<SettingsProfile> project = ProjectSection();
    DriverId = master->GetProfileString("DriverId", DriverId);
    ReadRate(*project, "FrameRateUnit", "FrameRate", FrameRateUnit, FrameRate);
    // A project without processing keys processes every frame.
    ProcessingFrameRateUnit = FrameRateUnit;
    // This copy must come after the acquisition rate is read and before the processing rate is,
    // because ReadRate falls back to the values it finds here.
    ProcessingFrameRate = FrameRate;
    ReadRate(*project, "ProcessingFrameRateUnit", "ProcessingFrameRate", ProcessingFrameRateUnit, ProcessingFrameRate);
    BufferLengthInFrames = project->GetProfileInt("BufferLengthInFrames", BufferLengthInFrames);
    FramesToAverage = project->GetProfileInt("FramesToAverage", FramesToAverage);
    // The average spans 1 to 10 frames: a stored 0 becomes 1 and a stored 25 becomes 10.
    if (FramesToAverage < 1)
        FramesToAverage = 1;
    else if (FramesToAverage > 10)
        FramesToAverage = 10;
}

void CameraLinkSettings::Save() const
{
    if (MayWriteDriver())
        ProjectSection()->WriteProfileString("DriverId", DriverId);
    SaveRatesAndAveraging();
    SaveBufferLength();
}

void CameraLinkSettings::SaveRatesAndAveraging() const
{
    CRefcountPtr<SettingsProfile> project = ProjectSection();
    project->WriteProfileString("FrameRateUnit", FrameRateUnitToString(FrameRateUnit));
    project->WriteProfileString("FrameRate", FormatStoredNumber(FrameRate));
    project->WriteProfileString("ProcessingFrameRateUnit", FrameRateUnitToString(ProcessingFrameRateUnit));
    project->WriteProfileString("ProcessingFrameRate", FormatStoredNumber(ProcessingFrameRate));
    project->WriteProfileInt("FramesToAverage", FramesToAverage);
}

void CameraLinkSettings::SaveBufferLength() const
{
    ProjectSection()->WriteProfileInt("BufferLengthInFrames", BufferLengthInFrames);
}

bool GetConfiguredSupplyParameters(RealtimeSupplySettings& parameters)
{
    CameraLinkSettings settings;
    settings.Load();
    // The caller's record stays untouched when no driver is stored.
    if (settings.DriverId.IsEmpty())
        return false;
    FillSupplySettings(settings, nullptr, parameters);
    return true;
}

void FillSupplySettings(const CameraLinkSettings& settings, ThermoImageSource* source, RealtimeSupplySettings& supply)
{
    supply.source = source;
    supply.FrameRate = settings.FrameRate;
    supply.FrameRateUnit = settings.FrameRateUnit;
    supply.ProcessingFrameRate = settings.ProcessingFrameRate;
    supply.ProcessingFrameRateUnit = settings.ProcessingFrameRateUnit;
    supply.BufferLengthInFrames = settings.BufferLengthInFrames;
    supply.FramesToAverage = settings.FramesToAverage;
}

bool LoadSourceSettings(const CString& driverId, ThermoSourceSettings& settings)
{
    CRefcountPtr<SettingsProfile> master = MasterSection();
    // The driver's name is itself the key, so each driver keeps its own settings when the user
    // switches between them.
    const CString text = master->GetProfileString(driverId, CString());
    if (text.IsEmpty())
        return false;
    CString origin;
    if (auto* section = dynamic_cast<SettingsProfileSection*>(static_cast<SettingsProfile*>(master)))
        origin = section->GetName();
    return ReadFromString(text, settings, origin);
}

void SaveSourceSettings(ThermoImageSource* source)
{
    if (!source || !MayWriteDriver())
        return;
    // The key comes from the source's factory, the same name that ConnectWithStoredSettings later
    // looks up. A source without a factory or without settings leaves the stored text as it was.
    ThermoImageSourceFactory* factory = source->GetFactory();
    ThermoSourceSettings settings;
    if (!factory || !source->GetSettings(settings))
        return;
    ProjectSection()->WriteProfileString(factory->GetName(), WriteToString(settings));
}

bool ConnectWithStoredSettings(ThermoImageSource* source)
{
    if (!source || !source->GetFactory())
        return false;
    ThermoSourceSettings settings;
    if (!LoadSourceSettings(source->GetFactory()->GetName(), settings))
        return false;
    CWaitCursor wait;
    return source->Connect(settings, 0) != 0;
}

ThermoImageSource* CreateSourceFromFactory(ThermoImageSourceFactory* factory)
{
    return factory ? factory->CreateSource() : nullptr;
}

void LogAutoStartFailure(const CString& text)
{
    CString entry;
    entry.Format(TranslateText("QV001882", "Image acquisition auto-start failed. Error:\n'%s'").GetString(),
                 text.GetString());
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddError(entry, now);
}
} // namespace quarnet
