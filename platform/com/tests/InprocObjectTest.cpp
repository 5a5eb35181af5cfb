// An object served in-process by a library: registered by its own script, created by ProgID
// and called through IDispatch by name and by DISPID, and through its dual interface.
#include "RegistrySnapshot.h"
#include "servers/TestInterfaces.h"

#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/ErrorInfo.h"

#include "win/Module.h"

#include <gtest/gtest.h>

namespace
{
// Fits the exports that take no arguments: registration, unregistration and the unload query.
// GetProcAddress yields an untyped address, so each use has to cast to the right signature.
typedef HRESULT (*EntryPoint)();
typedef HRESULT (*GetClassObjectEntry)(REFCLSID, REFIID, void**);

// Loads the library and runs its own registration before each test, so activation inside a test
// finds the class through the registry. The tests also fetch further exports from the same module
// handle, which stays loaded until TearDown.
class InprocServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // Taken before registration, so it describes the registry without this class; the
        // unregistration test compares against it.
        before = quarnet::test::RegistrySnapshot();
        module = LoadLibrary((quarnet::test::TestProgramFolder() + "/com_test_inproc.so").c_str());
        ASSERT_NE(module, nullptr);
        auto reg = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    // The registration is the registry's, which outlives the test: it goes with the test, so that
    // the next test's snapshot is taken without it.
    void TearDown() override
    {
        CoUninitialize();
        // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so the module
        // may still be null here.
        if (module)
        {
            if (auto unreg = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllUnregisterServer")))
                unreg();
            FreeLibrary(module);
        }
    }

    // Resolves the ProgID to a CLSID first and activates by that, so both registry lookups are
    // covered. The checks are EXPECTs because ASSERT macros cannot be used in a function that
    // returns a value; callers therefore assert that the returned pointer is set.
    CComPtr<IDispatch> Create()
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"QuarnetTest.Calculator", &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestCalculator));
        CComPtr<IDispatch> object;
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)),
            S_OK);
        return object;
    }

    // Arguments come in the order IDispatch wants them, last parameter first: {I4(3), I4(2)} calls
    // the member with 2 and then 3. The vector is taken by value because DISPPARAMS needs a
    // writable array. That copy is shallow, so strings and arrays inside the VARIANTs still belong
    // to the caller, who clears them once.
    static HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> argsLastFirst, VARIANT* result,
                        EXCEPINFO* info = nullptr, UINT* argErr = nullptr)
    {
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{argsLastFirst.empty() ? nullptr : argsLastFirst.data(), nullptr,
                          static_cast<UINT>(argsLastFirst.size()), 0};
        // A property put must pass the new value as a named argument with DISPID_PROPERTYPUT. The
        // name refers to the first array element, which is the value itself.
        if (flags == DISPATCH_PROPERTYPUT)
        {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        return d->Invoke(id, IID_NULL, 0, flags, &params, result, info, argErr);
    }

    static VARIANT I4(LONG v)
    {
        VARIANT x;
        VariantInit(&x);
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }

    HMODULE module = nullptr;
    std::string before;
};
} // namespace

TEST_F(InprocServer, CreatedByProgIdAndCalledByNameAndDispid)
{
    CComPtr<IDispatch> calc = Create();
    ASSERT_TRUE(calc);

    // By name: the name compares without regard to case.
    LPOLESTR name = const_cast<LPOLESTR>(u"aDD");
    DISPID id = 0;
    ASSERT_EQ(calc->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Call(calc, id, DISPATCH_METHOD, {I4(3), I4(2)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 5);

    // By DISPID, with a text argument converted to the parameter's type.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"40");
    // The text stands last in the list and is therefore the first parameter: "40" becomes 40, and
    // 2 is added to it.
    ASSERT_EQ(Call(calc, 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {I4(2), text}, &result), S_OK);
    EXPECT_EQ(result.lVal, 42);
    VariantClear(&text);

    // A property put and get.
    VARIANT newName;
    VariantInit(&newName);
    newName.vt = VT_BSTR;
    newName.bstrVal = SysAllocString(u"renamed");
    ASSERT_EQ(Call(calc, 2, DISPATCH_PROPERTYPUT, {newName}, nullptr), S_OK);
    VariantClear(&newName);
    ASSERT_EQ(Call(calc, 2, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(quarnet::com::StringFromBstr(result.bstrVal), "renamed");
    VariantClear(&result);

    // VARIANT_BOOL members answer VT_BOOL.
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    ASSERT_EQ(Call(calc, 5, DISPATCH_PROPERTYPUT, {yes}, nullptr), S_OK);
    ASSERT_EQ(Call(calc, 5, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // VARIANT_TRUE is -1, not 1, so a server that stored a plain C++ true would fail this
    // comparison.
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    // The same object through its dual interface.
    CComQIPtr<ICalculator> typed(calc.p);
    ASSERT_TRUE(typed);
    int sum = 0;
    EXPECT_EQ(typed->Add(20, 22, &sum), S_OK);
    EXPECT_EQ(sum, 42);
}

TEST_F(InprocServer, OutParametersByReferenceAndArrays)
{
    CComPtr<IDispatch> calc = Create();
    ASSERT_TRUE(calc);
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 3);
    double* data = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&data));
    data[0] = 4;
    data[1] = -2;
    data[2] = 9;
    SafeArrayUnaccessData(psa);
    VARIANT values;
    VariantInit(&values);
    // From here the VARIANT owns the array, and the VariantClear at the end of the test destroys
    // both.
    values.vt = VT_ARRAY | VT_R8;
    values.parray = psa;

    // One out parameter given as a double reference, the other as a VARIANT reference.
    double low = 0;
    VARIANT lowRef;
    VariantInit(&lowRef);
    lowRef.vt = VT_BYREF | VT_R8;
    lowRef.pdblVal = &low;
    VARIANT high;
    VariantInit(&high);
    VARIANT highRef;
    VariantInit(&highRef);
    highRef.vt = VT_BYREF | VT_VARIANT;
    highRef.pvarVal = &high;
    // Read from the right, the parameters are the array, the low result and the high result. Call
    // copies the VARIANTs, but the copies hold the same addresses, so the results still arrive in
    // low and high.
    ASSERT_EQ(Call(calc, 4, DISPATCH_METHOD, {highRef, lowRef, values}, nullptr), S_OK);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high.vt, VT_R8);
    EXPECT_EQ(high.dblVal, 9);
    VariantClear(&values);
}

TEST_F(InprocServer, FailuresComeBackAsTheirCodes)
{
    CComPtr<IDispatch> calc = Create();
    ASSERT_TRUE(calc);
    VARIANT result;
    VariantInit(&result);

    // A failing member: DISP_E_EXCEPTION with its code and the text of its error object.
    VARIANT zero;
    VariantInit(&zero);
    zero.vt = VT_R8;
    zero.dblVal = 0;
    EXCEPINFO info{};
    ASSERT_EQ(Call(calc, 3, DISPATCH_METHOD, {zero, zero}, &result, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_INVALIDARG);
    EXPECT_STREQ(quarnet::com::StringFromBstr(info.bstrDescription), "Division by zero is not defined.");
    EXPECT_STREQ(quarnet::com::StringFromBstr(info.bstrSource), "QuarnetTest.Calculator.1");
    quarnet::com::ClearExcepInfo(&info);

    // Through the dual interface the member's own code comes back, with the error object.
    CComQIPtr<ICalculator> typed(calc.p);
    double q = 0;
    EXPECT_EQ(typed->Divide(1, 0, &q), E_INVALIDARG);
    CComQIPtr<ISupportErrorInfo> support(calc.p);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICalculator), S_OK);
    IErrorInfo* error = nullptr;
    // GetErrorInfo answers S_FALSE when the thread has no error object, so S_OK shows that the
    // failed Divide left one. The caller receives a reference and has to release it.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    error->Release();

    struct Case
    {
        const char* name;
        DISPID id;
        std::vector<VARIANT> args;
        HRESULT expected;
        // Position in the argument array, which runs last parameter first. A bad second argument
        // of two is therefore index 0, and a bad first argument is index 1.
        UINT argErr;
    };
    VARIANT word;
    VariantInit(&word);
    word.vt = VT_BSTR;
    word.bstrVal = SysAllocString(u"three");
    // The rows that use word copy only its string pointer, so the one string is freed once, after
    // the loop.
    const Case cases[] = {
        {"too few arguments", 1, {I4(1)}, DISP_E_BADPARAMCOUNT, 0},
        {"too many arguments", 1, {I4(1), I4(2), I4(3), I4(4)}, DISP_E_BADPARAMCOUNT, 0},
        {"text that is no number, second argument", 1, {word, I4(1)}, DISP_E_TYPEMISMATCH, 0},
        {"text that is no number, first argument", 1, {I4(1), word}, DISP_E_TYPEMISMATCH, 1},
        {"unknown member", 77, {}, DISP_E_MEMBERNOTFOUND, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UINT argErr = 0;
        EXPECT_EQ(Call(calc, c.id, DISPATCH_METHOD, c.args, &result, nullptr, &argErr), c.expected);
        // The index has a meaning only for a type mismatch; for the other failures it is not
        // compared.
        if (c.expected == DISP_E_TYPEMISMATCH)
        {
            EXPECT_EQ(argErr, c.argErr);
        }
    }
    VariantClear(&word);

    LPOLESTR unknown = const_cast<LPOLESTR>(u"Multiply");
    DISPID id = 0;
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(InprocServer, ModuleEntryPointsAndUnregistration)
{
    auto get = reinterpret_cast<GetClassObjectEntry>(GetProcAddress(module, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(get(CLSID_TestCalculator, IID_IClassFactory, nullptr), E_POINTER);
    // A non-null start value shows that the refusal clears the out pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(CLSID_TestServer, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);

    // The base case: with no object created and no lock taken, the library must agree to be
    // unloaded.
    EXPECT_EQ(canUnload(), S_OK);
    {
        CComPtr<IDispatch> calc = Create();
        EXPECT_EQ(canUnload(), S_FALSE); // an object is alive
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(get(CLSID_TestCalculator, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        calc.Release();
        EXPECT_EQ(canUnload(), S_FALSE); // the server is locked
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    }
    EXPECT_EQ(canUnload(), S_OK);

    auto unreg = reinterpret_cast<EntryPoint>(GetProcAddress(module, "DllUnregisterServer"));
    // Called early so that its effect can be examined while the test runs. TearDown calls the same
    // export again and ignores the result.
    ASSERT_EQ(unreg(), S_OK);
    // Equality with the earlier snapshot means that registration left nothing behind and removed
    // nothing that was there before.
    EXPECT_EQ(quarnet::test::RegistrySnapshot(), before);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QuarnetTest.Calculator", &clsid), CO_E_CLASSSTRING);
    CComPtr<IDispatch> none;
    // Activates by CLSID, since the ProgID no longer resolves. The library is still loaded in this
    // process, so the refusal has to come from the missing registration.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalculator, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
}
