#pragma once
// The add-in's ribbon object for the word processor from version 12 on. Its tab and commands
// come with the report commands; until then it describes no tab.

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "word/Office.h"

namespace quarnet
{
class CUserInterfaceRibbon : public CComObjectRootEx<CComSingleThreadModel>,
                             public IDispatchImpl<CUserInterfaceRibbon, IRibbonExtensibility>
{
public:
    BEGIN_COM_MAP(CUserInterfaceRibbon)
    COM_INTERFACE_ENTRY(IRibbonExtensibility)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CUserInterfaceRibbon)
    END_DISP_TABLE()

    // A new ribbon object for the application; its IUnknown in *ribbon.
    static HRESULT Create(IDispatch* application, IUnknown** ribbon);

    STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;
};
} // namespace quarnet
