#pragma once
// The one-line entry dialog of the base library: a caption, an edit pre-filled with a text, OK
// and Cancel. In numeric mode OK is refused, with a message, until the edit holds a number (in the
// user's decimal notation or with a point).

#include "afx/Dialog.h"

namespace quarnet
{
// A check of the entered text that the dialog's user supplies (slot order kept).
class IDialogEnterCheck
{
public:
    virtual ~IDialogEnterCheck() = default;
    // Whether OK is enabled for the text as it is typed.
    virtual bool AcceptInput(const CString& text) = 0;
    // Whether OK may close the dialog; otherwise error says why (shown in a warning box).
    virtual bool Validate(const CString& text, CString& error) = 0;
};

class CDialogEnter : public CDialog
{
public:
    static constexpr UINT kTemplateId = 30271;
    static constexpr UINT kEditId = 1000;
    // The same dialog with a multi-line edit (texts of several lines, Enter starts a new line).
    static constexpr UINT kMultiLineTemplateId = 30272;

    explicit CDialogEnter(const CString& caption, const CString& text = CString(), CWnd* parent = nullptr);

    void SetNumeric(bool numeric) { m_numeric = numeric; }
    bool IsNumeric() const { return m_numeric; }
    void SetMultiLine(bool multiLine) { m_lpszTemplateName = multiLine ? kMultiLineTemplateId : kTemplateId; }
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
    // A check of the caller's own, kept by pointer (it must outlive the dialog); null for none.
    void SetCustomCheck(IDialogEnterCheck* check) { m_customCheck = check; }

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
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void ScaleLayout();
    void UpdateOkButton();

private:
    CString m_caption;
    CString m_text;
    bool m_numeric = false;
    int m_check = 0;
    IDialogEnterCheck* m_customCheck = nullptr;
    double m_widthFactor = 1.0;
    double m_heightFactor = 1.0;
    double m_minimum = 0;
    double m_maximum = 0;
    int m_decimals = 0;
};
} // namespace quarnet
