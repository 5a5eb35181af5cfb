/*
 * Builds the settings sheet from the pages whose bits are in the mask and runs it modally. The
 * pages are members of the sheet, so the pointers given to AddPage stay valid while it runs.
 */
#include "korvalis/shell/ApplicationSettingsDialog.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
ApplicationSettingsDialog::ApplicationSettingsDialog(CWnd* parent, int pageMask)
    : CPropertySheet(static_cast<LPCTSTR>(nullptr), parent), m_pageMask(pageMask)
{
    struct Entry
    {
        int bit;
        CPropertyPage* page;
        const char* key;
        const char* text;
    };
    const Entry entries[] = {
        {kSettingsPageGeneral, &m_general, "S0103", "General"},
        {kSettingsPageScale, &m_scale, "D0162", "Temperature Scale"},
        {kSettingsPageReports, &m_reporting, "S0104", "Reports"},
        {kSettingsPageOthers, &m_others, "QV001777", "Others"},
    };
    // The table sets the order, not the bit values: mask 6 adds Temperature Scale, then Reports.
    for (const Entry& entry : entries)
        if (pageMask & entry.bit)
        {
            entry.page->m_strCaption = TranslateText(entry.key, entry.text);
            AddPage(entry.page);
        }
    SetTitle(TranslateText("OV0145", "Settings"));
}

INT_PTR RunApplicationSettingsDialog(CWnd* parent, int pageMask)
{
    ApplicationSettingsDialog dialog(parent, pageMask);
    // A mask without a known bit, such as 16, yields no page and opens nothing.
    if (dialog.GetPageCount() == 0)
        return IDCANCEL;
    return dialog.DoModal();
}
} // namespace quarnet
