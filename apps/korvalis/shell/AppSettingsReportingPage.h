#pragma once
// The Reports page of the settings sheet: the quality of report and clipboard pictures and their
// background colour.

#include "afx/Wnd.h"
#include "korvalis/shell/AppSettingsPage.h"

namespace quarnet
{
// The colour swatch of the page: filled with a solid brush of the colour while enabled, left
// unpainted while disabled.
class ColorSwatchWnd : public CWnd
{
public:
    COLORREF m_color = 0xFFFFFF;
    // How many times the swatch was filled (for tests of the enabling rule).
    int m_fills = 0;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class AppSettingsReportingPage : public AppSettingsPage
{
public:
    enum : UINT
    {
        IDD = 178,
        IDC_ON_SCREEN = 231,
        IDC_PRINTING = 232,
        IDC_BACKGROUND = 399,
        IDC_SWATCH = 400,
        IDC_CHOOSE_COLOR = 398,
    };

    AppSettingsReportingPage();

    BOOL OnInitDialog() override;
    void OnOK() override;

    COLORREF GetColor() const { return m_color; }
    ColorSwatchWnd& GetSwatch() { return m_swatch; }

protected:
    afx_msg void OnBackground();
    afx_msg void OnChooseColor();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateSwatch();

    COLORREF m_color = 0xFFFFFF;
    ColorSwatchWnd m_swatch;
};
} // namespace quarnet
