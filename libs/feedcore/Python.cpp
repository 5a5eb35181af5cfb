#include "feedcore/Python.h"

#include <utility>

namespace quarnet
{
Python::Python(CWnd* outputPane, std::vector<const PythonExtensionModule*> modules)
    : m_outputPane(outputPane), m_modules(std::move(modules))
{
}
} // namespace quarnet
