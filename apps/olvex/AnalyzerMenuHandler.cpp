/*
 * Puts analyzers into an item menu and runs the chosen one. Create keeps the analyzers that accept
 * the items, QueryMenu gives each a verb made of the prefix and its id, and InvokeVerb cuts the id
 * out again to find the analyzer. The verb text is the sole link between the last two, so both
 * must use the same prefix.
 */
#include "olvex/AnalyzerMenuHandler.h"

#include "olvex/Analyzer.h"
#include "olvex/MainFrame.h"

namespace quarnet
{
namespace
{
constexpr const char* kVerbPrefix = "analyzer_";
constexpr int kAnalyzerGroup = 0;

// An item of another class becomes a null entry, so the result keeps the input's length and order,
// and analyzers may meet nulls in it.
AnalyzerItems ToAnalyzerItems(const std::vector<CShellItemPtr>& items)
{
    AnalyzerItems out;
    out.reserve(items.size());
    for (const CShellItemPtr& item : items)
        out.push_back(std::dynamic_pointer_cast<COvShellItem>(item));
    return out;
}
} // namespace

CRefcountPtr<CAnalyzerMenuHandler> CAnalyzerMenuHandler::Create(const std::vector<CShellItemPtr>& items)
{
    const AnalyzerItems entries = ToAnalyzerItems(items);
    std::vector<IAnalyzer*> accepting;
    for (IAnalyzer* analyzer : GetAnalyzerList())
        if (analyzer->CanAnalyze(entries))
            accepting.push_back(analyzer);
    if (accepting.empty())
        return nullptr;
    CRefcountPtr<CAnalyzerMenuHandler> handler(new CAnalyzerMenuHandler);
    handler->SetItems(items);
    handler->m_analyzers = std::move(accepting);
    return handler;
}

void CAnalyzerMenuHandler::QueryMenu(CShellMenu& menu, UINT flags)
{
    for (size_t i = 0; i < m_analyzers.size(); ++i)
    {
        const CString verb = kVerbPrefix + m_analyzers[i]->GetId();
        menu.InsertItem(kAnalyzerGroup, verb, m_analyzers[i]->GetCaption(), this);
        if (i == 0)
        {
            menu.SetDefaultItem(verb);
            // Non-zero flags end the loop after the first entry, which is the default by then.
            if (flags)
                break;
        }
    }
}

BOOL CAnalyzerMenuHandler::InvokeVerb(const CString& verb, CWnd*)
{
    const CString prefix = kVerbPrefix;
    if (verb.Find(prefix) != 0)
        return FALSE;
    // For "analyzer_x" the prefix takes 9 characters and the id is "x".
    const CString id = verb.Mid(prefix.GetLength());
    for (IAnalyzer* analyzer : m_analyzers)
    {
        if (analyzer->GetId() != id)
            continue;
        const std::vector<CShellItemPtr> items = GetItems();
        analyzer->Analyze(ToAnalyzerItems(items));
        if (items.size() == 1 && items.front())
        {
            // The item's listeners hear of it once the menu is gone.
            std::weak_ptr<CShellItem> item = items.front();
            // The weak reference does not keep the item alive; if it is gone by then, no event is
            // sent.
            CMainFrame::RunLater(
                [item]()
                {
                    if (CShellItemPtr alive = item.lock())
                    {
                        CShellItemEvent event;
                        event.kind = kAnalyzedEvent;
                        alive->Signal(event);
                    }
                });
        }
        return TRUE;
    }
    return FALSE;
}
} // namespace quarnet
