#pragma once
// The organiser's two settings dialogs. The settings dialog (147) holds the interface language,
// the temperature unit and precision, the date format, the distance unit, the picture format of
// report images and the default palette with its colour count and contrast enhancement; settings
// that need a restart end with the module reloader's restart question. The report settings dialog
// (166) holds only the picture format of report images.

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "kalo/core/PaletteComboBox.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/PalettePreviewWnd.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CModuleReloader;

// The program's module reloader (the organiser application's; the settings one without it).
CModuleReloader& GetProgramReloader();

class CDialogSettings : public CDialog
{
public:
    enum : UINT
    {
        IDD = 147,
        IDC_LANGUAGES = 1013,
        IDC_TEMPERATURE_UNIT = 1014,
        IDC_DATE_FORMAT = 1015,
        IDC_DISTANCE_UNIT = 566,
        IDC_REPORT_IMAGE_FORMAT = 1016,
        IDC_PRECISION = 1017,
        IDC_PRECISION_SPIN = 1018,
        IDC_PALETTE_PLACE = 1025,
        IDC_PALETTE = 1026,
        IDC_16_COLORS = 1027,
        IDC_CONTRAST_FIRST = 1028,
        IDC_CONTRAST_LAST = 1033
    };

    // reloader: the one that asks for the restart; null takes the program's.
    explicit CDialogSettings(CWnd* parent = nullptr, CModuleReloader* reloader = nullptr);
    ~CDialogSettings() override;

    // The definition OK stores (and the preview's palette).
    KaloPaletteDefinition& GetWorkingDefinition() { return m_definition; }
    PalettePreviewWnd& GetPreview() { return m_preview; }
    // After OK: whether the restart question was asked.
    bool HasAskedForRestart() const { return m_askedRestart; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaletteChanged();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CModuleReloader* m_reloader;
    KaloPaletteDefinition m_definition;
    PaletteComboBox m_palettes;
    PalettePreviewWnd m_preview;
    std::vector<std::unique_ptr<CButton>> m_contrastRadios;
    bool m_askedRestart = false;
};

class CDialogReportSettings : public CDialog
{
public:
    enum : UINT
    {
        IDD = 166,
        IDC_REPORT_IMAGE_FORMAT = 1016
    };

    explicit CDialogReportSettings(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListDoubleClick();
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
