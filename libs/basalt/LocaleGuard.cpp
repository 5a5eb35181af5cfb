#include "basalt/LocaleGuard.h"

#include "win/Locale.h"

#include <clocale>
#include <locale.h>
#include <string>

namespace quarnet
{
namespace
{
// A copy of this thread's current locale with the given categories switched to the named one;
// null when that locale is not available.
locale_t DeriveNamed(int mask, const char* name)
{
    locale_t current = uselocale(nullptr);
    locale_t base = duplocale(current);
    if (base == nullptr)
        return nullptr;
    locale_t derived = newlocale(mask, name, base);
    if (derived == nullptr)
        freelocale(base);
    return derived;
}

// As DeriveNamed; the empty name is the user's locale as this system's settings give it (the
// C library would take it from the environment instead). When the system has no data for that
// locale, the neutral UTF-8 locale stands in for it rather than whatever the environment names.
locale_t Derive(int mask, const char* name)
{
    if (name != nullptr && *name != '\0')
        return DeriveNamed(mask, name);
    if (name == nullptr)
        return DeriveNamed(mask, "C");
    const quarnet::win::UserLocale user = quarnet::win::GetUserLocale();
    const std::string own = user.isoLanguage + "_" + user.isoCountry + ".UTF-8";
    if (locale_t derived = DeriveNamed(mask, own.c_str()))
        return derived;
    return DeriveNamed(mask, "C.UTF-8");
}
} // namespace

CLocaleCategoryGuard::CLocaleCategoryGuard(int categoryMask, const char* localeName)
{
    m_locale = Derive(categoryMask, localeName);
    if (m_locale)
        m_previous = uselocale(m_locale);
}

CLocaleCategoryGuard::~CLocaleCategoryGuard()
{
    if (m_locale)
    {
        uselocale(m_previous);
        freelocale(m_locale);
    }
}

CNumericLocaleGuard::CNumericLocaleGuard(const char* localeName) : CLocaleCategoryGuard(LC_NUMERIC_MASK, localeName) {}

CCollationLocaleGuard::CCollationLocaleGuard(const char* localeName) : CLocaleCategoryGuard(LC_COLLATE_MASK, localeName)
{
}

CGlobalLocaleGuard::CGlobalLocaleGuard() : CLocaleCategoryGuard(LC_ALL_MASK, "") {}

} // namespace quarnet
