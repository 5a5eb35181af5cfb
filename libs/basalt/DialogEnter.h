#pragma once
// The one-line entry dialog of the base library: a caption, an edit pre-filled with a text, OK
// and Cancel. In numeric mode OK is refused, with a message, until the edit holds a number (in the
// user's decimal notation or with a point).

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogEnter : public CDialog
{
public:
    static constexpr UINT kTemplateId = 30271;
    static constexpr UINT kEditId = 1000;

    explicit CDialogEnter(const CString& caption, const CString& text = CString(), CWnd* parent = nullptr);

    void SetNumeric(bool numeric) { m_numeric = numeric; }
    bool IsNumeric() const { return m_numeric; }
    // The text as entered (after OK).
    const CString& GetText() const { return m_text; }
    // The entered number; false when the text is not one.
    bool GetNumber(double& value) const { return ParseNumber(m_text, value); }

    // A whole text that reads as a finite number: blanks around it are allowed, the user's
    // decimal separator and the point both count.
    static bool ParseNumber(const CString& text, double& value);

    // The dialog's width and height as factors of its standard size; the controls follow.
    void SetSizeMultiplier(double width, double height)
    {
        m_widthFactor = width;
        m_heightFactor = height;
    }
    // The check OK makes: 0 as SetNumeric says; 1 an empty text, or a number within the range.
    void SetCheck(int check) { m_check = check; }
    // The range and decimals of numbers the check 1 accepts.
    void SetRange(double minimum, double maximum, int decimals)
    {
        m_minimum = minimum;
        m_maximum = maximum;
        m_decimals = decimals;
    }
    // The entered number (after OK); 0 when the text is none.
    double InputAsFloat() const
    {
        double value = 0;
        return ParseNumber(m_text, value) ? value : 0.0;
    }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void ScaleLayout();

private:
    CString m_caption;
    CString m_text;
    bool m_numeric = false;
    int m_check = 0;
    double m_widthFactor = 1.0;
    double m_heightFactor = 1.0;
    double m_minimum = 0;
    double m_maximum = 0;
    int m_decimals = 0;
};
} // namespace quarnet
