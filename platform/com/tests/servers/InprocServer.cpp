// A library that serves the calculator in-process, registered by its own registry script.
#include "TestInterfaces.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/ComBSTR.h"

#include <algorithm>

// Implements a calculator object and exports the entry points through which a library hands it out
// and registers it. The exported functions forward to a single module object, which finds the
// class through the object map. A caller reaches the methods directly through ICalculator or by
// number through the dispatch table, and both ways run the same code. Name and Visible are the
// state an object keeps between calls.
class CCalculator : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CCalculator, &CLSID_TestCalculator>,
                    public IDispatchImpl<CCalculator, ICalculator>,
                    public ISupportErrorInfoImpl<&IID_ICalculator>
{
public:
    // The number must match that of the registry script below.
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CCalculator)
    COM_INTERFACE_ENTRY(ICalculator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    BEGIN_DISP_TABLE(CCalculator)
    DISP_TABLE_METHOD(1, "Add", &CCalculator::Add)
    DISP_TABLE_PROPGET(2, "Name", &CCalculator::get_Name)
    DISP_TABLE_PROPPUT(2, "Name", &CCalculator::put_Name)
    DISP_TABLE_METHOD(3, "Divide", &CCalculator::Divide)
    DISP_TABLE_METHOD(4, "MinMax", &CCalculator::MinMax)
    DISP_TABLE_PROPGET_BOOL(5, "Visible", &CCalculator::get_Visible)
    DISP_TABLE_PROPPUT_BOOL(5, "Visible", &CCalculator::put_Visible)
    END_DISP_TABLE()

    STDMETHODIMP Add(int a, int b, int* sum) override
    {
        if (sum == nullptr)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // By COM's rules the returned string belongs to the caller, who frees it.
    STDMETHODIMP get_Name(BSTR* name) override { return name ? m_name.CopyTo(name) : E_POINTER; }
    STDMETHODIMP put_Name(BSTR name) override
    {
        m_name = static_cast<LPCOLESTR>(name);
        return S_OK;
    }
    STDMETHODIMP Divide(double a, double b, double* quotient) override
    {
        if (quotient == nullptr)
            return E_POINTER;
        // Without this test, 1 / 0 would give infinity and 0 / 0 a NaN, both with S_OK. Error
        // attaches the text to the failure, and quotient stays untouched.
        if (b == 0)
            return Error("Division by zero is not defined.", IID_ICalculator, E_INVALIDARG);
        *quotient = a / b;
        return S_OK;
    }
    STDMETHODIMP MinMax(VARIANT values, double* low, double* high) override
    {
        if (low == nullptr || high == nullptr)
            return E_POINTER;
        // The type must match exactly: an array of integers or a VT_BYREF array is refused, not
        // converted.
        if (values.vt != (VT_ARRAY | VT_R8) || values.parray == nullptr)
            return E_INVALIDARG;
        double* data = nullptr;
        const ULONG n = values.parray->rgsabound[0].cElements;
        // An empty array is refused before it is locked, since min_element would return the end
        // pointer, which must not be read. The values 3, 1, 2 give low 1 and high 3.
        if (n == 0 || FAILED(SafeArrayAccessData(values.parray, reinterpret_cast<void**>(&data))))
            return E_INVALIDARG;
        *low = *std::min_element(data, data + n);
        *high = *std::max_element(data, data + n);
        // Undoes the lock taken by SafeArrayAccessData; a locked array cannot be destroyed by its
        // owner.
        SafeArrayUnaccessData(values.parray);
        return S_OK;
    }
    STDMETHODIMP get_Visible(VARIANT_BOOL* visible) override
    {
        if (visible == nullptr)
            return E_POINTER;
        *visible = m_visible;
        return S_OK;
    }
    STDMETHODIMP put_Visible(VARIANT_BOOL visible) override
    {
        m_visible = visible;
        return S_OK;
    }

private:
    CComBSTR m_name{"calculator"};
    VARIANT_BOOL m_visible = VARIANT_FALSE;
};

// The CLSID is spelled out as text and must stay equal to CLSID_TestCalculator. NoRemove keeps the
// shared CLSID key when the class is unregistered, while ForceRemove clears the class's own key
// before writing it anew.
DECLARE_REGISTRY_SCRIPT_RESOURCE(101, R"(
HKCR
{
    QuarnetTest.Calculator.1 = s 'Test Calculator'
    {
        CLSID = s '{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F01}'
    }
    QuarnetTest.Calculator = s 'Test Calculator'
    {
        CLSID = s '{5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F01}'
        CurVer = s 'QuarnetTest.Calculator.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F01} = s 'Test Calculator'
        {
            ProgID = s 'QuarnetTest.Calculator.1'
            VersionIndependentProgID = s 'QuarnetTest.Calculator'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)")

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestCalculator, CCalculator)
END_OBJECT_MAP()

class CInprocModule : public CAtlDllModuleT<CInprocModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
};

static CInprocModule _AtlModule;

// C linkage and default visibility keep the plain name visible to a loader that looks it up at run
// time.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return _AtlModule.DllCanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // FALSE leaves type library registration out, here and when unregistering.
    return _AtlModule.DllRegisterServer(FALSE);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return _AtlModule.DllUnregisterServer(FALSE);
}
