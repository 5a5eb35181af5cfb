#pragma once
// Registration of the image file types with the desktop shell: the file class "Infrared Image" and
// the extensions of every registered image type. The shell's file classes do not exist on this
// system, so that part is recorded (CallTrace.h) with the extensions it would cover. The image
// types must be registered first: the list of types is fixed at its first use.
//
// The desktop's thumbnails of those extensions come from the thumbnail module that ships beside
// this library; RegisterExtensions registers it when the desktop does not know it yet (a first
// start), so thumbnails and previews work without a separate installation step.

#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class CShellExtensionRegister
{
public:
    // mode 2: the file class and the extensions at once; other modes leave them to the calls below.
    explicit CShellExtensionRegister(int mode);
    const std::vector<CString>& GetExtensions() const { return m_extensions; }

    void RegisterExtensionClass(const CString& name);
    // The thumbnail handler of the extensions: the thumbnail module beside this library registers
    // itself unless its class is registered to a module file that exists. FALSE when the module is
    // missing or its registration failed (the class registry may not be writable).
    BOOL RegisterExtensions();

    // The thumbnail module that RegisterExtensions registers.
    static CString GetThumbnailModulePath();

private:
    std::vector<CString> m_extensions;
};
} // namespace quarnet
