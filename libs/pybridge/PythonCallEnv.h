#pragma once
// What a script run or a function call is given: named objects, made on the interpreter's thread
// just before the code runs. A script sees them as variables of its own; a function gets them as
// positional arguments, in the order they were added.

#include "basalt/RefCount.h"
#include "pybridge/PyApi.h"
#include "win/String.h"

#include <functional>
#include <utility>
#include <vector>

namespace quarnet
{
class PythonCallEnv : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Makes a new reference with the interpreter's lock held; null with an exception set when the
    // object cannot be made. What it captures lives as long as the environment.
    using ObjectMaker = std::function<PyObject*()>;

    void Add(const CString& name, ObjectMaker maker) { m_variables.emplace_back(name, std::move(maker)); }
    const std::vector<std::pair<CString, ObjectMaker>>& GetVariables() const { return m_variables; }

private:
    std::vector<std::pair<CString, ObjectMaker>> m_variables;
};
} // namespace quarnet
