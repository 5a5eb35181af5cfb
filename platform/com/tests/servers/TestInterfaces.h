#pragma once
// The interfaces of the test servers: a calculator served in-process, and the objects of a
// local server program (the server, its children and its log of calls).

#include "com/Dispatch.h"
#include "com/Storage.h"

// {5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F01}
inline constexpr CLSID CLSID_TestCalculator = {
    0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x01}};
inline constexpr IID IID_ICalculator = {0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x02}};
// {5E0B8C61-2F6A-4C33-9B1E-7A1D0C2E4F10}
inline constexpr CLSID CLSID_TestServer = {
    0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x10}};
inline constexpr IID IID_ITestServer = {0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x11}};
inline constexpr IID IID_ITestChild = {0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x12}};
inline constexpr GUID APPID_TestServer = {0x5E0B8C61, 0x2F6A, 0x4C33, {0x9B, 0x1E, 0x7A, 0x1D, 0x0C, 0x2E, 0x4F, 0x13}};

// A dual interface; its members follow the seven of IUnknown and IDispatch.
struct ICalculator : public IDispatch
{
    STDMETHOD(Add)(int a, int b, int* sum) = 0;                       // 1, [out, retval]
    STDMETHOD(get_Name)(BSTR* name) = 0;                              // 2
    STDMETHOD(put_Name)(BSTR name) = 0;                               // 2
    STDMETHOD(Divide)(double a, double b, double* quotient) = 0;      // 3, error object on b == 0
    STDMETHOD(MinMax)(VARIANT values, double* low, double* high) = 0; // 4, [out] both
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;                // 5
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;                 // 5

protected:
    ~ICalculator() = default;
};
QUARNET_INTERFACE_ID(ICalculator, IID_ICalculator)

struct ITestChild;

// The object of the test server program.
struct ITestServer : public IDispatch
{
    STDMETHOD(get_ProcessId)(int* pid) = 0;                            // 1
    STDMETHOD(CreateChild)(BSTR name, ITestChild** child) = 0;         // 2, [out, retval]
    STDMETHOD(Echo)(VARIANT value, VARIANT* copy) = 0;                 // 3, [out, retval]
    STDMETHOD(get_Calls)(int* count) = 0;                              // 4, calls served by the process
    STDMETHOD(FillStorage)(IStorage* storage, BSTR text) = 0;          // 5, writes a stream "Data"
    STDMETHOD(ReadStorage)(IStorage* storage, BSTR* text) = 0;         // 6, reads it back
    STDMETHOD(CallBack)(IDispatch* target, int* answer) = 0;           // 7, calls target's member 1
    STDMETHOD(get_MainWnd)(LONG_PTR* hwnd) = 0;                        // 8
    STDMETHOD(get_WindowState)(BSTR* state) = 0;                       // 9, what was done to the window
    STDMETHOD(Fail)(BSTR text) = 0;                                    // 10, fails with E_ACCESSDENIED
    STDMETHOD(Wait)(int milliseconds) = 0;                             // 11, answers after that long
    STDMETHOD(CallBackFromThread)(IDispatch* target, int* answer) = 0; // 12, as 7, from a thread of its own
    STDMETHOD(Throw)() = 0;                                            // 13, a member that throws

protected:
    ~ITestServer() = default;
};
QUARNET_INTERFACE_ID(ITestServer, IID_ITestServer)

struct ITestChild : public IDispatch
{
    STDMETHOD(get_Name)(BSTR* name) = 0; // 1

protected:
    ~ITestChild() = default;
};
QUARNET_INTERFACE_ID(ITestChild, IID_ITestChild)
