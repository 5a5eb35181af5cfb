#pragma once
// The analyzer entries of an organiser item menu: one entry per analyzer that can analyse the
// items, the first as the menu's default, each running its analyzer on the items.

#include "basalt/RefCount.h"
#include "basalt_desk/ShellMenu.h"

#include <vector>

namespace quarnet
{
class IAnalyzer;

class CAnalyzerMenuHandler : public IShellMenuHandler, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The code of the event an item's folder hears once a single item went to an analyzer.
    static constexpr int kAnalyzedEvent = 10111;

    // A handler for the items; null when no analyzer accepts them.
    static CRefcountPtr<CAnalyzerMenuHandler> Create(const std::vector<CShellItemPtr>& items);

    const std::vector<IAnalyzer*>& GetAnalyzers() const { return m_analyzers; }

    // Verbs "analyzer_<id>" in menu group 0, the first the default (with flags: only the first).
    void QueryMenu(CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(const CString& verb, CWnd* owner) override;

private:
    std::vector<IAnalyzer*> m_analyzers;
};
} // namespace quarnet
