/*
 * Builds the locale scopes from a numeric id, turning an unknown one into a std::logic_error.
 */
#include "testsupport/UserLocaleScope.h"

#include <stdexcept>
#include <string>

namespace quarnet::test
{
namespace
{
quarnet::win::UserLocale Known(LCID lcid)
{
    auto locale = quarnet::win::UserLocale::ForLcid(lcid);
    if (!locale)
        throw std::logic_error("no locale " + std::to_string(lcid));
    return *locale;
}
} // namespace

UserLocaleScope::UserLocaleScope(LCID lcid) : UserLocaleScope(Known(lcid)) {}

SystemLocaleScope::SystemLocaleScope(LCID lcid) : m_previous(quarnet::win::GetSystemLocale())
{
    // Known throws before the setter runs, so a failed constructor leaves nothing to restore.
    quarnet::win::SetSystemLocale(Known(lcid));
}
} // namespace quarnet::test
