#include "feedcore/Python.h"

#include "basalt/CustomException.h"
#include "basalt/OutputWindow.h"
#include "pybridge/PythonInterpreter.h"

#include <utility>

namespace quarnet
{
Python::Python(CWnd* outputPane, std::vector<const PythonExtensionModule*> modules, const CString& scriptsFolder)
    : m_outputPane(outputPane), m_modules(std::move(modules))
{
    // The lines go to the program's Messages pane as it is when they come (the pane may be made
    // anew while the interpreter lives).
    m_interpreter = new PythonInterpreter(m_modules, scriptsFolder,
                                          [](const CString& line, bool error)
                                          {
                                              if (OutputWindow* pane = OutputWindow::GetCurrent())
                                                  pane->AddLine(line, error ? OutputWindow::lineError
                                                                            : OutputWindow::lineInfo);
                                          });
    CString error;
    if (!m_interpreter->Start(error))
        throw new CCustomException("Python interpreter could not be started: " + error);
}

Python::~Python() = default;
} // namespace quarnet
