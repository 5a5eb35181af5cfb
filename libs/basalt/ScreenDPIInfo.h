#pragma once
// The screen's resolution in dots per inch and the sizes derived from it. Pixel sizes written for
// 96 DPI are scaled with ToScreenDPI.

#include "win/Geometry.h"
#include "win/Types.h"

namespace quarnet
{
class CScreenDPIInfo
{
public:
    static CScreenDPIInfo& Instance();

    int GetDPIX() const { return m_dpiX; }
    int GetDPIY() const { return m_dpiY; }
    // A horizontal (or vertical) size for 96 DPI at the screen's DPI (MulDiv rounding).
    int ToScreenDPI(int value) const;
    int ToScreenDPIY(int value) const;
    // A length for 96 DPI at the screen's DPI, unrounded (pen widths derived from it).
    double ToScreenDPI(double value) const { return value * m_dpiX / 96.0; }
    CSize ToScreenDPI(const CSize& size) const;
    // The icon size a tool bar uses for icons designed at `size` (for 96 DPI). Unscaled, the size
    // itself up to 150 % of 96 DPI and double that above; scaled, the size at the screen's DPI,
    // rounded down to a multiple of 4 (never below the size itself).
    CSize ToolbarIconSize(const CSize& size, bool scaled) const;

    // The screen's DPI; values below 48 or above 960 are refused (FALSE).
    BOOL SetDPI(int dpiX, int dpiY);

private:
    CScreenDPIInfo() = default;
    int m_dpiX = 96;
    int m_dpiY = 96;
};
} // namespace quarnet
