#pragma once
// A scope in which numbers formatted with the C run time ("%g", "%.1f") use the decimal separator
// of the user's locale (the window layer's locale settings), for texts shown to the user. The
// previous number format of the thread comes back when the scope ends.

#include "basalt/LocaleGuard.h"

#include <optional>

namespace quarnet
{
class CDecimalByLocale
{
public:
    // Mode 0: the user's locale. Any other mode leaves the number format as it is.
    explicit CDecimalByLocale(int mode = 0);
    ~CDecimalByLocale();
    CDecimalByLocale(const CDecimalByLocale&) = delete;
    CDecimalByLocale& operator=(const CDecimalByLocale&) = delete;

private:
    std::optional<CNumericLocaleGuard> m_guard;
};
} // namespace quarnet
