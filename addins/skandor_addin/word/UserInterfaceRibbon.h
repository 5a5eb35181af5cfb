#pragma once
// The add-in's ribbon object for the word processor from version 12 on: it gives the word
// processor the description of the "Skandor Reports" tab (translated into the user's language),
// loads the pictures of its buttons, and hands each button's tag to the command processor. It
// holds no command logic of its own.

#include "basalt/RefCount.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComPtr.h"
#include "com/OlePicture.h"
#include "word/Office.h"

#include "UserInterfaceCommands.h"

extern const IID IID_IReportRibbonEventHandler;

// The ribbon's callbacks as the add-in's type library describes them (dispatch ids 1 to 5).
struct IReportRibbonEventHandler : public IDispatch
{
    STDMETHOD(LoadImage)(BSTR ImageId, IPictureDisp** ppImage) = 0;
    STDMETHOD(SectionButtonClicked)(IDispatch* pRibbonControl) = 0;
    STDMETHOD(PlaceholderButtonClicked)(IDispatch* pRibbonControl) = 0;
    STDMETHOD(FieldTableButtonClicked)(IDispatch* pRibbonControl) = 0;
    STDMETHOD(SettingsButtonClicked)(IDispatch* pRibbonControl) = 0;

protected:
    ~IReportRibbonEventHandler() = default;
};
QUARNET_INTERFACE_ID(IReportRibbonEventHandler, IID_IReportRibbonEventHandler)

namespace quarnet
{
class CUserInterfaceProccessor;

class CUserInterfaceRibbon : public CComObjectRootEx<CComSingleThreadModel>,
                             public IRibbonExtensibility,
                             public IReportRibbonEventHandler
{
public:
    // The word processor resolves the callback names through the handler's dispatch part.
    BEGIN_COM_MAP(CUserInterfaceRibbon)
    COM_INTERFACE_ENTRY(IRibbonExtensibility)
    COM_INTERFACE_ENTRY(IReportRibbonEventHandler)
    COM_INTERFACE_ENTRY2(IDispatch, IReportRibbonEventHandler)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CUserInterfaceRibbon)
    DISP_TABLE_METHOD(1, "LoadImage", &CUserInterfaceRibbon::LoadImage)
    DISP_TABLE_METHOD(2, "SectionButtonClicked", &CUserInterfaceRibbon::SectionButtonClicked)
    DISP_TABLE_METHOD(3, "PlaceholderButtonClicked", &CUserInterfaceRibbon::PlaceholderButtonClicked)
    DISP_TABLE_METHOD(4, "FieldTableButtonClicked", &CUserInterfaceRibbon::FieldTableButtonClicked)
    DISP_TABLE_METHOD(5, "SettingsButtonClicked", &CUserInterfaceRibbon::SettingsButtonClicked)
    END_DISP_TABLE()

    // A new ribbon object over the application and the processor (references taken); its
    // IRibbonExtensibility in *ribbon. E_INVALIDARG for a null out pointer.
    static HRESULT Create(IDispatch* application, CUserInterfaceProccessor* processor, IRibbonExtensibility** ribbon);

    CUserInterfaceRibbon();
    ~CUserInterfaceRibbon();

    // IRibbonExtensibility: the translated description; the ribbon id is not read.
    STDMETHODIMP GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;

    // IDispatch of both parts. There is one type description, the handler's: the dispatch table
    // above stands in for the type library here, which this platform has no objects for.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IReportRibbonEventHandler
    // The named "REPORT_RIBBON" PNG of the add-in as a picture; E_FAIL when there is none or it
    // does not decode.
    STDMETHODIMP LoadImage(BSTR ImageId, IPictureDisp** ppImage) override;
    STDMETHODIMP SectionButtonClicked(IDispatch* pRibbonControl) override;
    STDMETHODIMP PlaceholderButtonClicked(IDispatch* pRibbonControl) override;
    STDMETHODIMP FieldTableButtonClicked(IDispatch* pRibbonControl) override;
    STDMETHODIMP SettingsButtonClicked(IDispatch* pRibbonControl) override;

private:
    // The control's Tag; empty when it is no ribbon control or cannot be read.
    static CString ReadTag(IDispatch* control);
    HRESULT Clicked(ERibbonCallback callback, IDispatch* control);

    CComPtr<IDispatch> m_application;
    CRefcountPtr<CUserInterfaceProccessor> m_processor;
};
} // namespace quarnet
