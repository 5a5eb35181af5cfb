#include "skandor_logic/ReportFactory.h"

#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "win/Exception.h"

namespace quarnet
{
namespace
{
// Answered by the stubs of this process only: the factory behind them, for hosts that reach the
// word processor in their own process.
const IID IID_IReportFactoryHolder = {0x8B1F02D4, 0x6C3A, 0x4E97, {0xA5, 0x50, 0x1D, 0x7E, 0x92, 0x3B, 0xC6, 0x04}};
struct IReportFactoryHolder : public IUnknown
{
    virtual IReportFactory* HeldFactory() = 0;

protected:
    ~IReportFactoryHolder() = default;
};
} // namespace
} // namespace quarnet

QUARNET_INTERFACE_ID(quarnet::IReportFactoryHolder, quarnet::IID_IReportFactoryHolder)

namespace quarnet
{
namespace
{
class CComReportFactoryStub : public CComObjectRootEx<CComSingleThreadModel>,
                              public IDispatchImpl<CComReportFactoryStub, IComReportFactory>,
                              public IReportFactoryHolder
{
public:
    BEGIN_COM_MAP(CComReportFactoryStub)
    COM_INTERFACE_ENTRY(IComReportFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IReportFactoryHolder)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CComReportFactoryStub)
    DISP_TABLE_METHOD_BOOL(1, "IsWordVisible", &CComReportFactoryStub::IsWordVisible)
    DISP_TABLE_METHOD_BOOL(2, "SetWordVisible", &CComReportFactoryStub::SetWordVisible)
    DISP_TABLE_METHOD(3, "QuitWord", &CComReportFactoryStub::QuitWord)
    END_DISP_TABLE()

    void Init(IReportFactory* factory) { m_factory = factory; }
    IReportFactory* HeldFactory() override { return m_factory; }

    STDMETHODIMP IsWordVisible(VARIANT_BOOL* pVisible) override
    {
        if (!pVisible)
            return E_POINTER;
        *pVisible = VARIANT_FALSE;
        return Guarded([&] { *pVisible = m_factory->IsWordVisible() ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    STDMETHODIMP SetWordVisible(VARIANT_BOOL visible) override
    {
        return Guarded([&] { m_factory->SetWordVisible(visible != VARIANT_FALSE); });
    }
    STDMETHODIMP QuitWord() override
    {
        return Guarded([&] { m_factory->QuitWord(); });
    }

private:
    // The factory's COM errors become the call's result; nothing is thrown across the object.
    template <class Call> HRESULT Guarded(Call&& call)
    {
        try
        {
            call();
            return S_OK;
        }
        catch (const _com_error& e)
        {
            return e.Error();
        }
        catch (CException* e)
        {
            e->Delete();
            return E_FAIL;
        }
    }

    CRefcountPtr<IReportFactory> m_factory;
};

class ComReportFactoryProxy : public com::DualProxy<IComReportFactory>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP IsWordVisible(VARIANT_BOOL* pVisible) override { return MethodRet<true>(1, pVisible); }
    STDMETHODIMP SetWordVisible(VARIANT_BOOL visible) override { return Method<true>(2, visible); }
    STDMETHODIMP QuitWord() override { return Method(3); }
};
} // namespace

QUARNET_DUAL_PROXY(IComReportFactory, ComReportFactoryProxy)

bool IReportFactory::FromComStub(IUnknown* stub, CRefcountPtr<IReportFactory>& factory)
{
    IReportFactoryHolder* holder = nullptr;
    if (!stub || FAILED(stub->QueryInterface(IID_IReportFactoryHolder, reinterpret_cast<void**>(&holder))) || !holder)
        return false;
    factory = holder->HeldFactory();
    holder->Release();
    return factory != nullptr;
}

HRESULT IReportFactory::CreateComStub(IReportFactory* factory, IDispatch** stub)
{
    if (!stub)
        return E_POINTER;
    *stub = nullptr;
    if (!factory)
        return E_INVALIDARG;
    CComObject<CComReportFactoryStub>* object = nullptr;
    const HRESULT hr = CComObject<CComReportFactoryStub>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->Init(factory);
    object->AddRef();
    *stub = static_cast<IDispatch*>(object);
    return S_OK;
}
} // namespace quarnet
