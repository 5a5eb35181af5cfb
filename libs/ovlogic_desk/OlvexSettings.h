#pragma once
// The organiser's own settings: the picture format of images put into reports and the default
// palette of newly shown images. Kept in the section "Settings" of the application's profile (the
// report frames read the picture format from there too); read on first use, written by
// StoreSettings. Without an application the defaults stand and nothing is stored.

#include "ovlogic_desk/MeasurementReportFrameData.h"
#include "win/String.h"

#include <memory>

namespace quarnet
{
class KaloPaletteDefinition;
class PalScale;

class COlvexSettings
{
public:
    static constexpr const char* kSection = "Settings";

    // The program's settings, loaded on first use.
    static COlvexSettings& Instance();
    // Forgets what was loaded, so the next Instance reads the registry again (tests).
    static void Reset();

    COlvexSettings();
    ~COlvexSettings();
    COlvexSettings(const COlvexSettings&) = delete;
    COlvexSettings& operator=(const COlvexSettings&) = delete;

    e_ReportImageFormat GetReportImageFormat() const { return m_reportImageFormat; }
    void SetReportImageFormat(e_ReportImageFormat format);

    // The scale's palette definition takes the default palette's name, colour steps and contrast
    // enhancement.
    void UpdateWithDefaultPalette(PalScale& scale) const;
    void UpdateWithDefaultPalette(KaloPaletteDefinition& definition) const;
    // Whether the definition differs from the default palette in name, colour steps or method.
    bool IsPaletteDiffer(const KaloPaletteDefinition& definition) const;
    void SetDefaultPalette(const KaloPaletteDefinition& definition);
    const KaloPaletteDefinition& GetDefaultPalette() const { return *m_palette; }

    // Reads the stored values (defaults for what is missing or unreadable).
    void LoadSettings();
    // Writes every value; FALSE without an application or when the profile cannot be written.
    BOOL StoreSettings() const;

private:
    e_ReportImageFormat m_reportImageFormat = e_ReportImagePrint;
    std::unique_ptr<KaloPaletteDefinition> m_palette;
};
} // namespace quarnet
