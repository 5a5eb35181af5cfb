#pragma once
// Whether the application is drawn with visual styles and which colour variant of the style is
// current. This platform draws its own look, which stands for the standard style in its normal
// colour ("NormalColor"); tests and settings may set another state.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CUXThemeLibrary
{
public:
    static CUXThemeLibrary& Instance();

    BOOL IsAppThemed() const;
    // The colour name of the current visual style; empty while visual styles are off.
    CString GetThemeColorName() const;
    // The current style's file, colour and size names; FALSE while visual styles are off.
    BOOL GetCurrentThemeName(CString& fileName, CString& colorName, CString& sizeName) const;

    // Replaces the state that the functions above report.
    void SetState(BOOL themed, const CString& colorName);

private:
    CUXThemeLibrary() = default;
    BOOL m_themed = TRUE;
    CString m_colorName = "NormalColor";
};
} // namespace quarnet
