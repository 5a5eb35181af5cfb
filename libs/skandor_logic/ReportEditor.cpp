#include "skandor_logic/ReportEditor.h"

#include "com/ComError.h"

#include <vector>

namespace quarnet
{
void CReportEditorEventSinkManager::AddEventSink(IReportEditorEventSink* sink, DWORD& cookie)
{
    cookie = 0;
    if (!sink)
        return;
    cookie = m_nextCookie++;
    m_sinks.emplace(cookie, CRefcountPtr<IReportEditorEventSink>(sink));
}

bool CReportEditorEventSinkManager::RemoveEventSink(DWORD cookie)
{
    return m_sinks.erase(cookie) != 0;
}

template <class Call> void CReportEditorEventSinkManager::Fire(Call&& call)
{
    // A copy goes round: a sink may remove itself, or another, while it is told. A sink whose
    // program has gone does not keep the others from hearing.
    std::vector<std::pair<DWORD, CRefcountPtr<IReportEditorEventSink>>> sinks(m_sinks.begin(), m_sinks.end());
    for (const auto& [cookie, sink] : sinks)
    {
        if (m_sinks.find(cookie) == m_sinks.end())
            continue;
        try
        {
            call(static_cast<IReportEditorEventSink*>(sink));
        }
        catch (const _com_error&)
        {
        }
    }
}

void CReportEditorEventSinkManager::FireBeforeEditorClose(IReportEditor* editor)
{
    Fire([editor](IReportEditorEventSink* sink) { sink->OnBeforeEditorClose(editor); });
}

void CReportEditorEventSinkManager::FireAfterEditorClose(IReportEditor* editor)
{
    Fire([editor](IReportEditorEventSink* sink) { sink->OnAfterEditorClose(editor); });
}
} // namespace quarnet
