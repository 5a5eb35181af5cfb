#pragma once
// A module of the program's own that scripts import by name ("korv_util"). Its description is a
// static of the code that offers it: the functions are plain C functions of the interpreter's
// calling convention (positional arguments in a tuple), and an optional hook adds types or
// values once the module exists. Every interpreter that is given the description offers the
// module from its start on.

#include "pybridge/PyApi.h"

#include <vector>

namespace quarnet
{
// A module function: self is the module, args the tuple of positional arguments. Answers a new
// reference, or null with an exception set.
using PythonModuleFunction = PyObject* (*)(PyObject* self, PyObject* args);

struct PythonExtensionFunction
{
    const char* name;
    PythonModuleFunction function;
    const char* doc;
};

struct PythonExtensionModule
{
    const char* name;
    std::vector<PythonExtensionFunction> functions;
    // Called with the new module (the interpreter's lock held); false, with an exception set, when
    // the module cannot be completed.
    bool (*initialize)(PyObject* module) = nullptr;
};
} // namespace quarnet
