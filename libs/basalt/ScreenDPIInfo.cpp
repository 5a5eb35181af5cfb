/*
 * Scales sizes designed for 96 DPI by one process-wide resolution, which stays at 96 until SetDPI
 * replaces both axes together or neither.
 */
#include "basalt/ScreenDPIInfo.h"

namespace quarnet
{
CScreenDPIInfo& CScreenDPIInfo::Instance()
{
    static CScreenDPIInfo info;
    return info;
}

int CScreenDPIInfo::ToScreenDPI(int value) const
{
    return MulDiv(value, m_dpiX, 96);
}

int CScreenDPIInfo::ToScreenDPIY(int value) const
{
    return MulDiv(value, m_dpiY, 96);
}

CSize CScreenDPIInfo::ToScreenDPI(const CSize& size) const
{
    return CSize(ToScreenDPI(size.cx), ToScreenDPIY(size.cy));
}

CSize CScreenDPIInfo::ToolbarIconSize(const CSize& size, bool scaled) const
{
    if (!scaled)
        return m_dpiX > 144 ? CSize(size.cx * 2, size.cy * 2) : size;
    auto scale = [](int v, int dpi)
    {
        // The integer division drops to a multiple of 4: 18 at 120 DPI scales to 23 and becomes
        // 20. At 72 DPI, 16 would give 12, so 16 is returned.
        const int s = MulDiv(v, dpi, 96) / 4 * 4;
        return s < v ? v : s;
    };
    return CSize(scale(size.cx, m_dpiX), scale(size.cy, m_dpiY));
}

BOOL CScreenDPIInfo::SetDPI(int dpiX, int dpiY)
{
    if (dpiX < 48 || dpiX > 960 || dpiY < 48 || dpiY > 960)
        return FALSE;
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    return TRUE;
}
} // namespace quarnet
