#include "UserInterfaceRibbon.h"

#include "com/Bstr.h"

namespace quarnet
{
HRESULT CUserInterfaceRibbon::Create(IDispatch*, IUnknown** ribbon)
{
    if (ribbon == nullptr)
        return E_POINTER;
    *ribbon = nullptr;
    CComObject<CUserInterfaceRibbon>* object = nullptr;
    const HRESULT hr = CComObject<CUserInterfaceRibbon>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->AddRef();
    *ribbon = static_cast<IRibbonExtensibility*>(object);
    return S_OK;
}

STDMETHODIMP CUserInterfaceRibbon::GetCustomUI(BSTR, BSTR* RibbonXml)
{
    if (RibbonXml == nullptr)
        return E_POINTER;
    *RibbonXml = nullptr; // no tab yet
    return S_OK;
}
} // namespace quarnet
