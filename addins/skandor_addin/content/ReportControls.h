#pragma once
// The two controls the add-in serves besides its connection object: the report clipart (the
// picture place of a report) and the earlier report system's placeholder. Here they are made
// and registered by the module; what they show and store comes with the report content.

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"

extern const CLSID CLSID_ThermoClipart;
extern const CLSID CLSID_LegacyPlaceHolder;

namespace quarnet
{
class CComReportClipart : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<CComReportClipart, &CLSID_ThermoClipart>,
                          public IDispatchImpl<CComReportClipart, IDispatch>
{
public:
    DECLARE_REGISTRY_RESOURCEID(102)
    DECLARE_NOT_AGGREGATABLE(CComReportClipart)

    BEGIN_COM_MAP(CComReportClipart)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportClipart)
    END_DISP_TABLE()
};
} // namespace quarnet

namespace SkandorLegacy542
{
class CLegacyPlaceHolder : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CLegacyPlaceHolder, &CLSID_LegacyPlaceHolder>,
                           public IDispatchImpl<CLegacyPlaceHolder, IDispatch>
{
public:
    DECLARE_REGISTRY_RESOURCEID(108)
    DECLARE_NOT_AGGREGATABLE(CLegacyPlaceHolder)

    BEGIN_COM_MAP(CLegacyPlaceHolder)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CLegacyPlaceHolder)
    END_DISP_TABLE()
};
} // namespace SkandorLegacy542
