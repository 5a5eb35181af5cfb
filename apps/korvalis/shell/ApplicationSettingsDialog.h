#pragma once
// The modal "Settings" sheet of the analysis program: up to four pages (General, Temperature Scale,
// Reports, Others) chosen by a page mask. The settings command opens it with every page; the report
// picture settings are offered alone with the Reports page.

#include "afx/PropertySheet.h"
#include "korvalis/shell/AppSettingsGeneralPage.h"
#include "korvalis/shell/AppSettingsOthersPage.h"
#include "korvalis/shell/AppSettingsReportingPage.h"
#include "korvalis/shell/AppSettingsScalePage.h"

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

class ApplicationSettingsDialog : public CPropertySheet
{
public:
    // The pages of the mask, in the order General, Temperature Scale, Reports, Others; tab texts
    // and the title translated.
    ApplicationSettingsDialog(CWnd* parent, int pageMask);

    int GetPageMask() const { return m_pageMask; }
    AppSettingsGeneralPage& GetGeneralPage() { return m_general; }
    AppSettingsScalePage& GetScalePage() { return m_scale; }
    AppSettingsReportingPage& GetReportingPage() { return m_reporting; }
    AppSettingsOthersPage& GetOthersPage() { return m_others; }

private:
    AppSettingsGeneralPage m_general;
    AppSettingsScalePage m_scale;
    AppSettingsReportingPage m_reporting;
    AppSettingsOthersPage m_others;
    int m_pageMask;
};

// Builds the sheet with the pages of the mask over the parent (null: the main window) and runs it;
// IDOK or IDCANCEL.
INT_PTR RunApplicationSettingsDialog(CWnd* parent, int pageMask);
} // namespace quarnet
