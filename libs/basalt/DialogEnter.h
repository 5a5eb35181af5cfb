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

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString m_caption;
    CString m_text;
    bool m_numeric = false;
};
} // namespace quarnet
