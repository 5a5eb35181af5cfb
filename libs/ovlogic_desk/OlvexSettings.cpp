/*
 * Holds one settings object, created on demand, and supplies its palette to CMeasurement through a
 * callback registered during static initialisation. The callback goes through Instance, which
 * loads the profile the first time; after that, changes live in memory until StoreSettings writes
 * them. SetDefaultPalette and Reset also tell CMeasurement that the default palette changed, which
 * LoadSettings does not.
 */
#include "ovlogic_desk/OlvexSettings.h"

#include "afx/WinApp.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PaletteDefinition.h"
#include "ovlogic/Measurement.h"

#include <memory>
#include <mutex>

namespace quarnet
{
namespace
{
// A function-local static is built on first use, so the lock exists even if another file's static
// initialisation asks for it early.
std::mutex& OlvexSettingsLock()
{
    static std::mutex lock;
    return lock;
}

// To be touched only with OlvexSettingsLock held, as Instance and Reset do.
std::unique_ptr<COlvexSettings>& OlvexSettingsInstance()
{
    static std::unique_ptr<COlvexSettings> instance;
    return instance;
}

// Fetches the instance at each call instead of keeping a reference, so it still works after a
// Reset.
void ApplyOlvexDefaultPalette(PalScale& scale)
{
    COlvexSettings::Instance().UpdateWithDefaultPalette(scale);
}

// Images whose palette was never adjusted show the organiser's default palette.
[[maybe_unused]] const bool g_olvexPaletteDefaults = []
{
    CMeasurement::SetPaletteDefaults(&ApplyOlvexDefaultPalette);
    return true;
}();
} // namespace

COlvexSettings& COlvexSettings::Instance()
{
    std::lock_guard<std::mutex> guard(OlvexSettingsLock());
    auto& instance = OlvexSettingsInstance();
    // Loading happens under the lock, so a second thread waits for the finished object.
    // LoadSettings must not call Instance, because the mutex is not recursive.
    if (!instance)
    {
        instance = std::make_unique<COlvexSettings>();
        instance->LoadSettings();
    }
    return *instance;
}

// Destroys the object, so references obtained from Instance earlier must not be used afterwards.
void COlvexSettings::Reset()
{
    {
        std::lock_guard<std::mutex> guard(OlvexSettingsLock());
        OlvexSettingsInstance().reset();
    }
    // Stands outside the locked block: if the notification leads to ApplyOlvexDefaultPalette, that
    // takes the same mutex through Instance and would deadlock inside it.
    CMeasurement::DefaultPaletteChanged();
}

COlvexSettings::COlvexSettings() : m_palette(std::make_unique<KaloPaletteDefinition>())
{
    m_palette->DefaultInit(nullptr);
}

COlvexSettings::~COlvexSettings() = default;

void COlvexSettings::SetReportImageFormat(e_ReportImageFormat format)
{
    m_reportImageFormat = format == e_ReportImageScreen ? e_ReportImageScreen : e_ReportImagePrint;
}

void COlvexSettings::UpdateWithDefaultPalette(PalScale& scale) const
{
    UpdateWithDefaultPalette(scale.GetDefinition());
}

void COlvexSettings::UpdateWithDefaultPalette(KaloPaletteDefinition& definition) const
{
    definition.SetPaletteName(m_palette->GetPaletteName(), nullptr);
    definition.SetColorSteps(m_palette->GetColorSteps(), nullptr);
    definition.SetContrastEnhancement(m_palette->GetContrastEnhancement(), nullptr);
}

bool COlvexSettings::IsPaletteDiffer(const KaloPaletteDefinition& definition) const
{
    // Names compare without regard to case, and a contrast enhancement with the same method but
    // another parameter does not count as different.
    return definition.GetPaletteName().CompareNoCase(m_palette->GetPaletteName()) != 0 ||
           definition.GetColorSteps() != m_palette->GetColorSteps() ||
           definition.GetContrastEnhancement().m_method != m_palette->GetContrastEnhancement().m_method;
}

void COlvexSettings::SetDefaultPalette(const KaloPaletteDefinition& definition)
{
    // The reset drops whatever the former default held beyond the three properties copied below.
    // The argument must not be the object GetDefaultPalette returns, which would be reset before
    // it is read.
    m_palette->DefaultInit(nullptr);
    m_palette->SetPaletteName(definition.GetPaletteName(), nullptr);
    m_palette->SetColorSteps(definition.GetColorSteps(), nullptr);
    m_palette->SetContrastEnhancement(definition.GetContrastEnhancement(), nullptr);
    CMeasurement::DefaultPaletteChanged();
}

void COlvexSettings::LoadSettings()
{
    // Defaults go in first, so a value that is missing or refused below keeps its default.
    m_reportImageFormat = e_ReportImagePrint;
    m_palette->DefaultInit(nullptr);
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const int format = static_cast<int>(app->GetProfileInt(kSection, "ReportImageFormat", e_ReportImagePrint));
    m_reportImageFormat = format == e_ReportImageScreen ? e_ReportImageScreen : e_ReportImagePrint;
    const CString name = app->GetProfileString(kSection, "PaletteName", "");
    if (!name.IsEmpty())
        m_palette->SetPaletteName(name, nullptr);
    // Colour steps: 16, or -1 for the palette's own count; anything else is no stored value.
    const int steps = static_cast<int>(app->GetProfileInt(kSection, "PaletteSteps", 0));
    // A missing entry reads as 0, which passes neither test and leaves the default steps.
    if (steps == 16 || steps == -1)
        m_palette->SetColorSteps(steps, nullptr);
    const CString method = app->GetProfileString(kSection, "ContrastEnhMethod", "");
    // The method is stored as text and found by comparing it with each enumerator's name, so the
    // enumerators in this range must be contiguous. Unknown text leaves the default.
    if (!method.IsEmpty())
        for (int m = e_ContrastNone; m <= e_PlateauEqualization; ++m)
        {
            const auto candidate = static_cast<e_ContrastEnhancementMethod>(m);
            if (ContrastEnhancement::ToString(candidate).CompareNoCase(method) == 0)
            {
                // StoreSettings writes only the method, so the parameter is 0.5 after every load,
                // whatever it was before.
                m_palette->SetContrastEnhancement(ContrastEnhancement{candidate, 0.5}, nullptr);
                break;
            }
        }
}

BOOL COlvexSettings::StoreSettings() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    BOOL ok = app->WriteProfileInt(kSection, "ReportImageFormat", m_reportImageFormat);
    // The write stands left of && so that it runs even after an earlier failure: one failed value
    // spoils the result but does not keep the others from being written.
    ok = app->WriteProfileString(kSection, "PaletteName", m_palette->GetPaletteName()) && ok;
    ok = app->WriteProfileInt(kSection, "PaletteSteps", m_palette->GetColorSteps()) && ok;
    ok = app->WriteProfileString(kSection, "ContrastEnhMethod",
                                 ContrastEnhancement::ToString(m_palette->GetContrastEnhancement().m_method)) &&
         ok;
    return ok ? TRUE : FALSE;
}
} // namespace quarnet
