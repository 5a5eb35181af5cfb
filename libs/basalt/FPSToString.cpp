#include "basalt/FPSToString.h"

#include "win/Locale.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace quarnet
{
CString FPSToString(double fps)
{
    if (!std::isfinite(fps))
        fps = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", fps);
    std::string text(buffer);
    // snprintf may have used the C locale's point; the user's separator replaces it.
    const size_t point = text.find_first_of(".,");
    if (point != std::string::npos)
    {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (text.size() == point + 1)
            text.pop_back();
        else
            text.replace(point, 1, win::GetUserLocale().decimal);
    }
    if (text == "-0")
        text = "0";
    return CString((text + " fps").c_str());
}
} // namespace quarnet
