#pragma once
// The census of the open preview picture windows whose pictures go into the document record: the
// document sends the window census (message 43) with param 1 as the source and every preview
// picture window that hears it adds itself as an answer, in the order of answering. Each answer
// writes its own "preview_picture" record.

#include "korvalis/shell/AppMessageSender.h"

#include <vector>

namespace quarnet
{
class IPersistent;

class PreviewPictureWindowFinder : public AppMessageSender
{
public:
    // The census param under which the preview picture windows answer with their records.
    static constexpr int32_t kRecordCensus = 1;
    // The record name of a preview picture inside the document record.
    static constexpr const char* kRecordTag = "preview_picture";

    // Sends the census for immediate delivery; the answers are collected anew.
    void FindWindows();
    // Called by an answering window; the window is not owned and must outlive the finder's use.
    void AddAnswer(IPersistent* window);
    const std::vector<IPersistent*>& GetAnswers() const { return m_answers; }

private:
    std::vector<IPersistent*> m_answers;
};
} // namespace quarnet
