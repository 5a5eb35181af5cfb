// CPython's header goes first: it sets feature macros the C library's headers must see.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "feedcore/PythonProbeBindings.h"

#include "feedcore/ThermoProbe.h"
#include "kalo/core/Thermo.h"
#include "pybridge/PythonCallEnv.h"
#include "pybridge/PythonExtensionModule.h"

#include <cmath>

namespace quarnet
{
namespace
{
constexpr const char* kProbeModuleName = "korv_probe";
// Must equal the last part of the name in g_probedImageSpec; MakeProbedImageObject looks the class
// up in the module under this name.
constexpr const char* kProbedImageClassName = "ProbedThermoImage";

struct ProbedImagePyObject
{
    // One counted reference, or null; taken in MakeProbedImageObject and given back in
    // ProbedImageDealloc.
    PyObject_HEAD PythonProbedImageSource* image;
};

PythonProbedImageSource* ProbedImageOf(PyObject* self)
{
    return reinterpret_cast<ProbedImagePyObject*>(self)->image;
}

void ProbedImageDealloc(PyObject* self)
{
    if (PythonProbedImageSource* image = ProbedImageOf(self))
        image->Release();
    // Read before tp_free, as self is gone afterwards. Each object of a heap type holds a
    // reference to its type, which is given back last.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* ProbedImageGetValue(PyObject* self, PyObject* args)
{
    const char* text = nullptr;
    // The failed parse has already set the Python exception; returning null passes it on.
    if (!PyArg_ParseTuple(args, "s", &text))
        return nullptr;
    PythonProbedImageSource* image = ProbedImageOf(self);
    if (!image)
        Py_RETURN_NONE;
    const CString name(text);
    ThermoProbeMeasurementId id;
    int measurement = 0;
    ThermoProbe* probe = nullptr;
    // The full form with a measurement is tried first, and only text that does not parse as one is
    // taken as a plain source name. "point Sp1 :max" gives source and measurement together; "point
    // Sp1" finds the probe and then asks it for its default. A parsed source that is not found is
    // not tried again by its whole text.
    if (ParseThermoProbeMeasurementSource(name, id))
    {
        probe = image->FindProbe(id.source);
        measurement = id.measurement;
    }
    else if ((probe = image->FindProbe(name)) != nullptr)
        measurement = probe->GetDefaultMeasurement();
    double value = 0;
    // An unknown source, a missing value and NaN all become None, so scripts have one case to test
    // and no exception to catch.
    if (!probe || !probe->GetValue(measurement, value) || std::isnan(value))
        Py_RETURN_NONE;
    return PyFloat_FromDouble(value);
}

PyObject* ProbedImageGetSize(PyObject* self, bool width)
{
    PythonProbedImageSource* image = ProbedImageOf(self);
    CThermo* thermo = image ? image->GetThermo() : nullptr;
    return PyLong_FromLong(thermo ? (width ? thermo->m_width : thermo->m_height) : 0);
}

PyObject* ProbedImageGetWidth(PyObject* self, PyObject*)
{
    return ProbedImageGetSize(self, true);
}

PyObject* ProbedImageGetHeight(PyObject* self, PyObject*)
{
    return ProbedImageGetSize(self, false);
}

PyMethodDef g_probedImageMethods[] = {
    {"GetValue", ProbedImageGetValue, METH_VARARGS, "The value of a measurement or source, None without one."},
    {"GetWidth", ProbedImageGetWidth, METH_NOARGS, nullptr},
    {"GetHeight", ProbedImageGetHeight, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_probedImageSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(ProbedImageDealloc)},
    {Py_tp_methods, g_probedImageMethods},
    {0, nullptr},
};

// Made only by the program: scripts cannot call the class.
PyType_Spec g_probedImageSpec = {"korv_probe.ProbedThermoImage", sizeof(ProbedImagePyObject), 0,
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_probedImageSlots};

bool InitializeProbeModule(PyObject* module)
{
    // Runs when the module is set up. On failure the Python exception stays pending and false
    // reports it.
    PyObject* type = PyType_FromSpec(&g_probedImageSpec);
    if (!type)
        return false;
    // PyModule_AddObject takes the reference only when it succeeds.
    if (PyModule_AddObject(module, kProbedImageClassName, type) != 0)
    {
        Py_DECREF(type);
        return false;
    }
    return true;
}

// The function list is empty; the module's only content is the class that the initializer adds.
const PythonExtensionModule kProbeModule{kProbeModuleName, {}, InitializeProbeModule};

// With the interpreter's lock: a new object of the class over the image.
PyObject* MakeProbedImageObject(PythonProbedImageSource* image)
{
    // Works only in an interpreter that was given this module, see
    // GetThermoProbePythonExtensionModules.
    PyObject* module = PyImport_ImportModule(kProbeModuleName);
    if (!module)
        return nullptr;
    PyObject* type = PyObject_GetAttrString(module, kProbedImageClassName);
    Py_DECREF(module);
    if (!type)
        return nullptr;
    // The attribute is looked up by name and could have been replaced by a script; the cast below
    // needs a real type object.
    if (!PyType_Check(type))
    {
        Py_DECREF(type);
        PyErr_SetString(PyExc_TypeError, "korv_probe.ProbedThermoImage is no class");
        return nullptr;
    }
    // Allocated directly because the type forbids being called. The memory comes zeroed, so the
    // image is null until it is set below.
    PyObject* object = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    Py_DECREF(type);
    if (!object)
        return nullptr;
    // The object's own reference, apart from the one the environment holds, so a script may keep
    // the object after the environment is gone.
    if (image)
        image->AddRef();
    reinterpret_cast<ProbedImagePyObject*>(object)->image = image;
    return object;
}
} // namespace

CString GetProbedThermoImagePythonClassName()
{
    return kProbedImageClassName;
}

std::vector<const PythonExtensionModule*> GetThermoProbePythonExtensionModules()
{
    return {&kProbeModule};
}

void CreateProbedThermoImagePythonCallEnv(PythonProbedImageSource* image, const CString& name,
                                          CRefcountPtr<PythonCallEnv>& env)
{
    env = new PythonCallEnv;
    // The function below captures this counted pointer, which keeps the image alive as long as the
    // function exists. The Python object is made only when that function is called, a new one for
    // each call.
    CRefcountPtr<PythonProbedImageSource> held(image);
    env->Add(name, [held] { return MakeProbedImageObject(held); });
}
} // namespace quarnet

#undef PY_SSIZE_T_CLEAN
