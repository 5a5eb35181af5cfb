#pragma once
// Registration of the image file types with the desktop shell: the file class "Infrared Image" and
// the extensions of every registered image type. The shell's class registry does not exist on this
// system, so the registration is recorded (CallTrace.h) with the extensions it would cover. The
// image types must be registered first: the list of types is fixed at its first use.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class CShellExtensionRegister
{
public:
    // mode 2: the file class and the extensions.
    explicit CShellExtensionRegister(int mode);
    const std::vector<CString>& GetExtensions() const { return m_extensions; }

private:
    std::vector<CString> m_extensions;
};
} // namespace quarnet
