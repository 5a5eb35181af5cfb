/*
 * Holds one process-wide record of the visual style, which SetState replaces and the other
 * functions report.
 */
#include "basalt/UXThemeLibrary.h"

namespace quarnet
{
CUXThemeLibrary& CUXThemeLibrary::Instance()
{
    static CUXThemeLibrary library;
    return library;
}

BOOL CUXThemeLibrary::IsAppThemed() const
{
    return m_themed;
}

CString CUXThemeLibrary::GetThemeColorName() const
{
    return m_themed ? m_colorName : CString();
}

BOOL CUXThemeLibrary::GetCurrentThemeName(CString& fileName, CString& colorName, CString& sizeName) const
{
    // Empties all three names, so nothing the caller passed in can be taken for a theme.
    if (!m_themed)
    {
        fileName.Empty();
        colorName.Empty();
        sizeName.Empty();
        return FALSE;
    }
    fileName = "Standard";
    colorName = m_colorName;
    sizeName = "NormalSize";
    return TRUE;
}

void CUXThemeLibrary::SetState(BOOL themed, const CString& colorName)
{
    // The colour name is stored even when themed is FALSE; the getters hide it.
    m_themed = themed;
    m_colorName = colorName;
}
} // namespace quarnet
