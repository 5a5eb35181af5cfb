#pragma once
// Late-bound calls of the word processor's members by dispatch id. Every failed call, and a null
// object where the word processor must answer one, raises a COM error through the process's
// error handler (the add-in's record while it is loaded).

#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <initializer_list>

namespace quarnet::wordcall
{
// A value owned for the length of a call.
class Arg
{
public:
    Arg();
    Arg(long value);
    Arg(bool value);
    Arg(IDispatch* value);
    Arg(const CString& text);
    Arg(const char* text);
    ~Arg();
    Arg(const Arg& other);
    Arg& operator=(const Arg&) = delete;
    // An optional argument left out.
    static Arg Missing();
    VARIANT v;
};

// The member's answer (any type); raises on failure.
void Invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Arg> args, VARIANT* result);
// A property or method answering an object; a null answer raises E_POINTER.
CComPtr<IDispatch> Object(IDispatch* object, DISPID id, std::initializer_list<Arg> args = {});
CString Text(IDispatch* object, DISPID id, std::initializer_list<Arg> args = {});
long Long(IDispatch* object, DISPID id, std::initializer_list<Arg> args = {});
// A property answering a number of any kind, as a float; raises DISP_E_TYPEMISMATCH otherwise.
float Float(IDispatch* object, DISPID id);
void Put(IDispatch* object, DISPID id, const Arg& value);
void Method(IDispatch* object, DISPID id, std::initializer_list<Arg> args = {});
} // namespace quarnet::wordcall
