#pragma once
// The Python interpreter that automation scripts share. The interpreter itself comes with the
// Python automation; this is the handle that automation mode lends out, made with the pane that
// receives the scripts' output and the extension modules offered to every script.

#include "basalt/RefCount.h"

#include <vector>

class CWnd;

namespace quarnet
{
// An extension module offered to scripts (its definition belongs to the module's code).
struct PythonExtensionModule;

class Python : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // outputPane may be null; modules is the list of modules, without the terminating null.
    Python(CWnd* outputPane, std::vector<const PythonExtensionModule*> modules);

    CWnd* GetOutputPane() const { return m_outputPane; }
    const std::vector<const PythonExtensionModule*>& GetModules() const { return m_modules; }

private:
    CWnd* m_outputPane;
    std::vector<const PythonExtensionModule*> m_modules;
};
} // namespace quarnet
