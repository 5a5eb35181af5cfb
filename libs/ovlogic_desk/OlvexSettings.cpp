#include "ovlogic_desk/OlvexSettings.h"

#include "basalt/RegistryString.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PaletteDefinition.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <memory>
#include <mutex>

namespace quarnet
{
namespace
{
std::mutex& OlvexSettingsLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<COlvexSettings>& OlvexSettingsInstance()
{
    static std::unique_ptr<COlvexSettings> instance;
    return instance;
}

bool ReadOlvexSettingsDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

bool WriteOlvexSettingsDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

bool WriteOlvexSettingsString(HKEY key, const char* name, const CString& value)
{
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                         static_cast<DWORD>(value.GetLength() + 1)) == ERROR_SUCCESS;
}
} // namespace

COlvexSettings& COlvexSettings::Instance()
{
    std::lock_guard<std::mutex> guard(OlvexSettingsLock());
    auto& instance = OlvexSettingsInstance();
    if (!instance)
    {
        instance = std::make_unique<COlvexSettings>();
        instance->LoadSettings();
    }
    return *instance;
}

void COlvexSettings::Reset()
{
    std::lock_guard<std::mutex> guard(OlvexSettingsLock());
    OlvexSettingsInstance().reset();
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
    return definition.GetPaletteName().CompareNoCase(m_palette->GetPaletteName()) != 0 ||
           definition.GetColorSteps() != m_palette->GetColorSteps() ||
           definition.GetContrastEnhancement().m_method != m_palette->GetContrastEnhancement().m_method;
}

void COlvexSettings::SetDefaultPalette(const KaloPaletteDefinition& definition)
{
    m_palette->DefaultInit(nullptr);
    m_palette->SetPaletteName(definition.GetPaletteName(), nullptr);
    m_palette->SetColorSteps(definition.GetColorSteps(), nullptr);
    m_palette->SetContrastEnhancement(definition.GetContrastEnhancement(), nullptr);
}

void COlvexSettings::LoadSettings()
{
    m_reportImageFormat = e_ReportImagePrint;
    m_palette->DefaultInit(nullptr);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    if (ReadOlvexSettingsDword(key, "ReportImageFormat", value) && value <= 1)
        m_reportImageFormat = static_cast<e_ReportImageFormat>(value);
    CString name;
    if (QueryRegistryString(key, "PaletteName", name) == ERROR_SUCCESS && !name.IsEmpty())
        m_palette->SetPaletteName(name, nullptr);
    // Colour steps: 16, or -1 for the palette's own count; anything else is not a stored value.
    if (ReadOlvexSettingsDword(key, "PaletteSteps", value) && (value == 16 || static_cast<int>(value) == -1))
        m_palette->SetColorSteps(static_cast<int>(value), nullptr);
    CString method;
    if (QueryRegistryString(key, "ContrastEnhMethod", method) == ERROR_SUCCESS && !method.IsEmpty())
        for (int m = e_ContrastNone; m <= e_PlateauEqualization; ++m)
        {
            const auto candidate = static_cast<e_ContrastEnhancementMethod>(m);
            if (ContrastEnhancement::ToString(candidate).CompareNoCase(method) == 0)
            {
                m_palette->SetContrastEnhancement(ContrastEnhancement{candidate, 0.5}, nullptr);
                break;
            }
        }
    RegCloseKey(key);
}

BOOL COlvexSettings::StoreSettings() const
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    bool ok = WriteOlvexSettingsDword(key, "ReportImageFormat", static_cast<DWORD>(m_reportImageFormat));
    ok = WriteOlvexSettingsString(key, "PaletteName", m_palette->GetPaletteName()) && ok;
    ok = WriteOlvexSettingsDword(key, "PaletteSteps", static_cast<DWORD>(m_palette->GetColorSteps())) && ok;
    ok = WriteOlvexSettingsString(key, "ContrastEnhMethod",
                                  ContrastEnhancement::ToString(m_palette->GetContrastEnhancement().m_method)) &&
         ok;
    RegCloseKey(key);
    return ok ? TRUE : FALSE;
}
} // namespace quarnet
