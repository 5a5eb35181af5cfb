#pragma once
// The user-interface language chosen by the user, shared by every program of the suite: its name
// is the unnamed value of HKCU\SOFTWARE\Vantrel\Common\Languages. The programs choose it when they
// start; a change takes effect at the next start.

#include "win/String.h"

namespace quarnet
{
class CLanguageManagerSettings
{
public:
    static CLanguageManagerSettings& instance();

    // The stored language name; empty when none (or an unreadable one) is stored.
    CString Load() const;
    // Stores the name; false when it could not be written.
    bool Save(const CString& name);
};
} // namespace quarnet
