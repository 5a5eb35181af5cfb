#pragma once
// The two controls the add-in serves besides its connection object: the report clipart (the
// picture place of a report, ReportClipart.h) and the earlier report system's placeholder, which
// is made and registered by the module; what it shows and stores comes with its converters.

#include "ReportClipart.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"

extern const CLSID CLSID_LegacyPlaceHolder;

namespace SkandorLegacy542
{
class CLegacyPlaceHolder : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CLegacyPlaceHolder, &CLSID_LegacyPlaceHolder>,
                           public IDispatchImpl<CLegacyPlaceHolder, IDispatch>,
                           public quarnet::CComControlGoodLooking
{
public:
    // The same status as the clipart that replaces it.
    static constexpr DWORD kMiscStatus = quarnet::CComReportClipart::kMiscStatus;

    DECLARE_REGISTRY_RESOURCEID(108)
    DECLARE_NOT_AGGREGATABLE(CLegacyPlaceHolder)

    BEGIN_COM_MAP(CLegacyPlaceHolder)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_CONTROL_ENTRIES()
    END_COM_MAP()

    BEGIN_DISP_TABLE(CLegacyPlaceHolder)
    END_DISP_TABLE()

    const CLSID& GetControlClassID() const override { return CLSID_LegacyPlaceHolder; }
    DWORD GetControlMiscStatus() const override { return kMiscStatus; }
    // An earlier report's placeholder shows nothing of its own until it is converted.
    HRESULT OnDraw(HDC, const RECT&) override { return S_OK; }
};
} // namespace SkandorLegacy542
