#pragma once
// The Temperature Scale page of the settings sheet: the palette, range and contrast enhancement
// every newly opened image starts with, and whether the last used ones carry over. The custom
// limits are kept in degrees Celsius and shown and typed in the display unit.

#include "afx/Controls.h"
#include "kalo/core/PaletteComboBox.h"
#include "kalo/core/PalettePreviewWnd.h"
#include "korvalis/shell/AppSettingsPage.h"
#include "korvalis/shell/PaletteDefaults.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AppSettingsScalePage : public AppSettingsPage
{
public:
    enum : UINT
    {
        IDD = 203,
        IDC_PALETTE = 570,
        IDC_16_COLORS = 1027,
        IDC_PALETTE_PLACE = 582,
        IDC_REMEMBER_PALETTE = 575,
        IDC_PRESET = 649,
        IDC_AUTO = 651,
        IDC_CUSTOM = 655,
        IDC_CUSTOM_MIN = 662,
        IDC_CUSTOM_MAX = 660,
        IDC_REMEMBER_RANGE = 579,
        IDC_CONTRAST_FIRST = 7059,
        IDC_CONTRAST_LAST = 7064,
    };

    AppSettingsScalePage();
    ~AppSettingsScalePage() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    PalettePreviewWnd& GetPreview() { return m_preview; }

protected:
    afx_msg void OnRangeType(UINT id);
    afx_msg void OnPaletteChanged();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The definition as the controls give it.
    void DefinitionFromControls();
    // Parses the edit's text as a number in the display unit; false (with the focus on the edit
    // and the message shown) when it is not one.
    bool ReadLimit(UINT id, double& value);
    void Refuse(UINT id, const CString& message);

    PaletteDefaults m_defaults;
    int m_rememberPalette = 1;
    int m_rememberRange = 0;
    PaletteComboBox m_palettes;
    PalettePreviewWnd m_preview;
    std::vector<std::unique_ptr<CButton>> m_contrastRadios;
};
} // namespace quarnet
