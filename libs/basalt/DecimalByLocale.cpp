/*
 * Holds a numeric locale guard for the object's lifetime in mode 0.
 */
#include "basalt/DecimalByLocale.h"

namespace quarnet
{
CDecimalByLocale::CDecimalByLocale(int mode)
{
    if (mode == 0)
        m_guard.emplace("");
}

CDecimalByLocale::~CDecimalByLocale() = default;
} // namespace quarnet
