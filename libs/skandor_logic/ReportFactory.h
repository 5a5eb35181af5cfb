#pragma once
// The report factory the word processor's add-in offers to host programs, and the automation
// object through which they reach it: the add-in publishes the stub as its add-in object, a host
// finds it in the word processor's add-in collection and calls the factory through it.

#include "basalt/RefCount.h"
#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "skandor_logic/ReportEditor.h"
#include "skandor_logic/ReportFileCreator.h"

namespace quarnet
{
class IReportDataProvider;

class IReportFactory : public virtual IRefCounterBase
{
public:
    virtual bool IsWordVisible() = 0;
    virtual void SetWordVisible(bool visible) = 0;
    virtual void QuitWord() = 0;
    // A new template based on the template at the path, linked to the provider.
    virtual void CreateTemplate(IReportDataProvider* provider, const CString& templatePath,
                                CRefcountPtr<IReportEditor>& editor) = 0;
    virtual void OpenReport(const CString& path, CRefcountPtr<IReportEditor>& editor) = 0;
    // A report generation from the template with the provider's data.
    virtual void CreateFileCreator(IReportDataProvider* provider, const CString& templatePath,
                                   CRefcountPtr<IReportFileCreator>& creator) = 0;
    virtual void OpenTemplate(const CString& path, CRefcountPtr<IReportEditor>& editor) = 0;

    // A new automation object that forwards to the factory (and keeps a reference on it); its
    // IDispatch in *stub. E_POINTER for a null out pointer, E_INVALIDARG without a factory. The
    // editors and file creators it hands out are automation objects too (ComReportFactory.h).
    static HRESULT CreateComStub(IReportFactory* factory, IDispatch** stub);
    // The factory behind a stub (the add-in object a host finds in the word processor's add-in
    // collection): a stub of this process gives its factory, one of another process a factory
    // whose every call crosses to it. False for any other object.
    static bool FromComStub(IUnknown* stub, CRefcountPtr<IReportFactory>& factory);
};

inline constexpr IID IID_IComReportFactory = {
    0x3E9A7C20, 0x5B14, 0x4D6E, {0x9F, 0x02, 0x71, 0xC8, 0x3A, 0x5D, 0xE4, 0x18}};

// The factory's operations in order; a failure of the factory comes back as its COM error. A
// provider is an IComReportDataProvider (or none); editors and creators come back as
// IComReportEditor and IComReportFileCreator objects.
struct IComReportFactory : public IDispatch
{
    STDMETHOD(IsWordVisible)(VARIANT_BOOL* pVisible) = 0;                                           // 1
    STDMETHOD(SetWordVisible)(VARIANT_BOOL visible) = 0;                                            // 2
    STDMETHOD(QuitWord)() = 0;                                                                      // 3
    STDMETHOD(CreateTemplate)(IDispatch* provider, BSTR templatePath, IDispatch** pEditor) = 0;     // 4
    STDMETHOD(OpenReport)(BSTR path, IDispatch** pEditor) = 0;                                      // 5
    STDMETHOD(CreateFileCreator)(IDispatch* provider, BSTR templatePath, IDispatch** pCreator) = 0; // 6
    STDMETHOD(OpenTemplate)(BSTR path, IDispatch** pEditor) = 0;                                    // 7

protected:
    ~IComReportFactory() = default;
};
} // namespace quarnet

QUARNET_INTERFACE_ID(quarnet::IComReportFactory, quarnet::IID_IComReportFactory)
