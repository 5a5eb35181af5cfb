/*
 * Reports every class as having no local server, while listening for one succeeds without doing
 * anything.
 */
#include "com/HResult.h"
#include "com/detail/Activation.h"
namespace quarnet::com::detail
{
HRESULT GetLocalServerClassObject(REFCLSID, REFIID, void**)
{
    return REGDB_E_CLASSNOTREG;
}
HRESULT ListenForClass(REFCLSID, IUnknown*, DWORD& l)
{
    l = 0;
    return S_OK;
}
void StopListening(DWORD) {}
} // namespace quarnet::com::detail
