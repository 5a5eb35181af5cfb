#pragma once
// Colours of the drawing and label objects as their dialogs show them. The objects keep
// 0xAARRGGBB values (alpha, red, green, blue); the dialogs show and edit 0x00BBGGRR values, the
// colour dialog's form, so red and blue change places on the way.

#include "afx/Wnd.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
// The dialog form of a stored colour; its alpha is dropped.
COLORREF ArgbToColorRef(DWORD argb);
// The stored form of a dialog colour with the alpha byte.
DWORD ColorRefToArgb(COLORREF color, BYTE alpha);
// The alpha byte of a stored colour.
inline BYTE ArgbAlpha(DWORD argb)
{
    return static_cast<BYTE>(argb >> 24);
}
// The text beside a swatch: "0x" and six hexadecimal digits of the dialog form.
CString ColorText(COLORREF color);
// Opens the colour dialog with the colour; true and the chosen colour when the user confirmed,
// false with the colour untouched otherwise.
bool PickColor(CWnd* parent, COLORREF& color);

// A colour swatch of a dialog: a child window that fills itself with its colour and tells its
// dialog of a click like a notifying static (STN_CLICKED with its id). It takes the place and id
// of a placeholder item of the dialog's template.
class ColorSwatch : public CWnd
{
public:
    // Replaces the dialog's item of the id by the swatch (same place, same id); false when the
    // dialog has no such item.
    bool ReplaceItem(CWnd* dialog, UINT id);
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    // How many times the swatch filled itself (tests of the repaint).
    int GetFillCount() const { return m_fills; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_color = 0;
    int m_fills = 0;
};

// A static text of a dialog that tells its dialog of a click (STN_CLICKED with its id), as the
// colour texts beside the swatches do.
class ClickableText : public CWnd
{
public:
    // Takes over the dialog's item of the id; false when the dialog has no such item.
    bool AttachItem(CWnd* dialog, UINT id) { return SubclassDlgItem(id, dialog) != FALSE; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
