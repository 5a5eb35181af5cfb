#pragma once
// What extension modules need of the Python C interface, without the interface's header: the
// object type (only ever passed on), argument parsing of "i" (int) and "s" (UTF-8 text) items,
// raising an exception of one of the bridge's classes, and the None result.

// CPython's own object type, declared the way its header declares it, so that both can meet.
typedef struct _object PyObject;

namespace quarnet
{
// The exception classes a module function may raise.
enum e_PythonExceptionClass : int
{
    // RuntimeError.
    e_PythonExceptionRuntime = 0,
    // ValueError: the arguments of a call are not what the function takes.
    e_PythonExceptionArguments = 1,
};

namespace PyApi
{
// Parses the argument tuple by the format: each 'i' takes an int*, each 's' a const char** (the
// text stays valid while the tuple lives). The tuple must hold exactly as many items. False, with
// a Python exception set, when the format or an item does not fit.
bool ParseTuple(PyObject* args, const char* format, ...);
// Sets an exception of the class with the (UTF-8) text; answers null, the result a module
// function returns then.
PyObject* RaiseException(e_PythonExceptionClass exceptionClass, const char* text);
// A new reference to None.
PyObject* ReturnNone();
// New objects; null (with an exception set) when one cannot be made.
PyObject* NewFloat(double value);
PyObject* NewInt(int value);
PyObject* NewBool(bool value);
} // namespace PyApi
} // namespace quarnet
