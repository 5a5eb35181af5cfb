#pragma once
// The Python interpreter that automation scripts share: the bridge's interpreter, started with the
// extension modules offered to every script and the scripts folder on its module path. Its
// output and the tracebacks of failing scripts go to the program's Messages pane. Automation mode
// lends it out; the last lease destroys it.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

class CWnd;

namespace quarnet
{
struct PythonExtensionModule;
class PythonInterpreter;

class Python : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // outputPane may be null; modules is the list of modules, without the terminating null.
    // Starts the interpreter; throws CCustomException when Python cannot be started.
    Python(CWnd* outputPane, std::vector<const PythonExtensionModule*> modules,
           const CString& scriptsFolder = CString());
    ~Python() override;

    CWnd* GetOutputPane() const { return m_outputPane; }
    const std::vector<const PythonExtensionModule*>& GetModules() const { return m_modules; }
    PythonInterpreter* GetInterpreter() const { return m_interpreter; }

private:
    CWnd* m_outputPane;
    std::vector<const PythonExtensionModule*> m_modules;
    CRefcountPtr<PythonInterpreter> m_interpreter;
};
} // namespace quarnet
