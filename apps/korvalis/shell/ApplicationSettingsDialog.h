#pragma once
// The modal "Settings" sheet of the analysis program: up to four pages (General, Temperature Scale,
// Reports, Others) chosen by a page mask. The settings command opens it with every page; the report
// picture settings are offered alone with the Reports page.

#include "afx/PropertySheet.h"

namespace quarnet
{
// Bits of the page mask.
enum : int
{
    kSettingsPageGeneral = 1,
    kSettingsPageReports = 2,
    kSettingsPageScale = 4,
    kSettingsPageOthers = 8,
    kSettingsPagesAll = 15,
};

// Builds the sheet with the pages of the mask over the parent (null: the main window) and runs it;
// IDOK or IDCANCEL.
INT_PTR RunApplicationSettingsDialog(CWnd* parent, int pageMask);
} // namespace quarnet
