#pragma once
// The frame editors that report documents started in the host programs. The add-in keeps one
// manager for its connection and stops every editor still running when the connection ends.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportDataProvider.h"

#include <vector>

namespace quarnet
{
class CReportFrameEditorManager : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Starts the provider's frame editor with the start-up information; the editor reports its
    // result through the feedback. The editor the provider hands out is kept until it is stopped;
    // false when the provider started none. The provider's COM errors reach the caller.
    bool StartEditor(IReportDataProvider* provider, const CReportFrameEditorStartupInfo& startup,
                     IReportFrameEditorFeedback* feedback);
    // Keeps a running editor (one reference) until it is stopped; null and repeats are ignored.
    void AddEditor(IReportFrameEditor* editor);
    size_t GetEditorCount() const { return m_editors.size(); }
    // Stops every kept editor once and forgets it; an editor that fails to stop does not keep
    // the others running.
    void StopAllEditors();

private:
    std::vector<CRefcountPtr<IReportFrameEditor>> m_editors;
};
} // namespace quarnet
