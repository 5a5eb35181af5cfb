/*
 * Lets the user pick the picture quality and an optional background colour for report pictures.
 * OnInitDialog loads ReportPictureSettings into the controls and m_color, the click handlers
 * change only the state of the page, and OnOK writes that state back. The page's m_color is the
 * master value: UpdateSwatch copies it to the swatch and enables the swatch and the colour button
 * together from the check box. Code that changes the colour or the check state has to call
 * UpdateSwatch afterwards.
 */
#include "korvalis/shell/AppSettingsReportingPage.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/reports/ReportPictureSettings.h"

#include <mutex>

namespace quarnet
{
namespace
{
using P = AppSettingsReportingPage;

void RegisterTemplate()
{
    // The constructor calls this for each page made, so the flag lives for the whole run and lets
    // one registration through.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // WS_GROUP on the first radio opens a group and WS_GROUP on the check box
                       // starts the next one, so the two quality radios exclude each other and
                       // nothing else.
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{P::IDD,
                                               "D0318_Reporting",
                                               0,
                                               0,
                                               252,
                                               140,
                                               WS_CHILD | WS_CAPTION,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Button", 0xFFFF, "Picture quality", 7, 7, 238, 44, BS_GROUPBOX},
                                                   {"Button", P::IDC_ON_SCREEN, "QV001920_On-screen quality", 15, 19,
                                                    220, 10, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                                                   {"Button", P::IDC_PRINTING, "QV001921_Printing quality", 15, 33, 220,
                                                    10, BS_AUTORADIOBUTTON},
                                                   {"Button", P::IDC_BACKGROUND, "D0329_Change background color", 7, 60,
                                                    160, 10, WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                                                   {"Button", P::IDC_CHOOSE_COLOR, "...", 205, 58, 20, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(ColorSwatchWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void ColorSwatchWnd::OnPaint()
{
    // Made before the enabled test, because its constructor and destructor begin and end the paint
    // and so validate the window. Returning without it would make Windows send WM_PAINT again and
    // again.
    CPaintDC dc(this);
    if (!IsWindowEnabled())
        return;
    RECT client;
    GetClientRect(&client);
    // A new brush for each paint, so the colour shown is always the page's.
    CBrush brush(m_color);
    dc.FillRect(&client, &brush);
    ++m_fills;
}

BEGIN_MESSAGE_MAP(AppSettingsReportingPage, AppSettingsPage)
ON_BN_CLICKED(AppSettingsReportingPage::IDC_BACKGROUND, OnBackground)
ON_BN_CLICKED(AppSettingsReportingPage::IDC_CHOOSE_COLOR, OnChooseColor)
END_MESSAGE_MAP()

AppSettingsReportingPage::AppSettingsReportingPage() : AppSettingsPage(IDD)
{
    RegisterTemplate();
}

BOOL AppSettingsReportingPage::OnInitDialog()
{
    AppSettingsPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    ReportPictureSettings settings;
    settings.Load();
    CheckDlgButton(IDC_BACKGROUND, settings.background ? BST_CHECKED : BST_UNCHECKED);
    m_color = settings.background_color;
    // Formats 1 and 2 share the on-screen radio. A stored value that matches neither test leaves
    // both radios clear, and OnOK then saves kFormatBitmap.
    if (settings.format == 1 || settings.format == 2)
        CheckDlgButton(IDC_ON_SCREEN, BST_CHECKED);
    else if (settings.format == ReportPictureSettings::kFormatMetafile)
        CheckDlgButton(IDC_PRINTING, BST_CHECKED);
    // The swatch sits between the check box and the "..." button.
    CRect place(0, 0, 0, 0);
    if (CWnd* button = GetDlgItem(IDC_CHOOSE_COLOR))
    {
        button->GetWindowRect(&place);
        ScreenToClient(&place);
        // The swatch is twice as wide as the button is high and ends 4 pixels before it: a button
        // at left 300 with height 20 gives a swatch from 256 to 296.
        const int width = place.Height() * 2;
        place = CRect(place.left - width - 4, place.top, place.left - 4, place.bottom);
    }
    m_swatch.m_color = m_color;
    m_swatch.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, place, this, IDC_SWATCH, nullptr);
    // CheckDlgButton sends no click notification, so the enabled states are set here by a direct
    // call.
    UpdateSwatch();
    return TRUE;
}

void AppSettingsReportingPage::UpdateSwatch()
{
    const BOOL on = IsDlgButtonChecked(IDC_BACKGROUND) ? TRUE : FALSE;
    m_swatch.m_color = m_color;
    if (m_swatch.m_hWnd)
    {
        m_swatch.EnableWindow(on);
        // A new m_color does not repaint the window by itself.
        m_swatch.Invalidate();
    }
    if (CWnd* button = GetDlgItem(IDC_CHOOSE_COLOR))
        button->EnableWindow(on);
}

void AppSettingsReportingPage::OnBackground()
{
    UpdateSwatch();
}

void AppSettingsReportingPage::OnChooseColor()
{
    CColorDialog dialog(m_color, 0, this);
    if (dialog.DoModal() != IDOK)
        return;
    // Keeps the three colour bytes and clears the high one, so 0x02336699 becomes 0x00336699.
    m_color = dialog.GetColor() & 0xFFFFFFu;
    UpdateSwatch();
}

void AppSettingsReportingPage::OnOK()
{
    ReportPictureSettings settings;
    settings.background = IsDlgButtonChecked(IDC_BACKGROUND) ? 1 : 0;
    settings.background_color = m_color;
    // Bitmap is the fallback: metafile is saved only when the printing radio alone is checked.
    settings.format = IsDlgButtonChecked(IDC_PRINTING) && !IsDlgButtonChecked(IDC_ON_SCREEN)
                          ? ReportPictureSettings::kFormatMetafile
                          : ReportPictureSettings::kFormatBitmap;
    settings.Save();
    AppSettingsPage::OnOK();
}
} // namespace quarnet
