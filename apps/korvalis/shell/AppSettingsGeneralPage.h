#pragma once
// The General page of the settings sheet: user-interface language, temperature unit and precision,
// date format and distance unit. Changes take effect when the program starts again, which the page
// offers to do.

#include "korvalis/shell/AppSettingsPage.h"

namespace quarnet
{
class AppSettingsGeneralPage : public AppSettingsPage
{
public:
    enum : UINT
    {
        IDD = 174,
        IDC_LANGUAGES = 348,
        IDC_UNIT = 197,
        IDC_PRECISION = 562,
        IDC_PRECISION_SPIN = 564,
        IDC_DATE_FORMAT = 565,
        IDC_DISTANCE_UNIT = 566,
    };

    AppSettingsGeneralPage();

    BOOL OnInitDialog() override;
    void OnOK() override;
};
} // namespace quarnet
