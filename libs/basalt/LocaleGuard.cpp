#include "basalt/LocaleGuard.h"

#include <clocale>
#include <locale.h>

namespace quarnet
{
namespace
{
// A copy of this thread's current locale with the given categories switched; null when the
// named locale is not available.
locale_t Derive(int mask, const char* name)
{
    locale_t current = uselocale(nullptr);
    locale_t base = duplocale(current);
    if (base == nullptr)
        return nullptr;
    locale_t derived = newlocale(mask, name ? name : "C", base);
    if (derived == nullptr)
        freelocale(base);
    return derived;
}
} // namespace

CNumericLocaleGuard::CNumericLocaleGuard(const char* localeName)
{
    m_locale = Derive(LC_NUMERIC_MASK, localeName);
    if (m_locale)
        m_previous = uselocale(m_locale);
}

CNumericLocaleGuard::~CNumericLocaleGuard()
{
    if (m_locale)
    {
        uselocale(m_previous);
        freelocale(m_locale);
    }
}

CGlobalLocaleGuard::CGlobalLocaleGuard()
{
    m_locale = Derive(LC_ALL_MASK, "");
    if (m_locale)
        m_previous = uselocale(m_locale);
}

CGlobalLocaleGuard::~CGlobalLocaleGuard()
{
    if (m_locale)
    {
        uselocale(m_previous);
        freelocale(m_locale);
    }
}

} // namespace quarnet
