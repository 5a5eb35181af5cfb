#pragma once
// The census of the open preview picture windows (message 43 with the kind wanted as param and the
// finder as source): every preview picture window of that kind that hears it adds itself as an
// answer, in the order of answering. The document asks for the visual ones (param 1), whose answers
// each write their own "preview_picture" record.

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

    // Sends the census for immediate delivery; the answers are collected anew. Kind 0 asks every
    // preview window, 1 the visual ones, 2 the others.
    void FindWindows(int32_t kind = kRecordCensus);
    // Called by an answering window; the window is not owned and must outlive the finder's use.
    void AddAnswer(IPersistent* window);
    const std::vector<IPersistent*>& GetAnswers() const { return m_answers; }

private:
    std::vector<IPersistent*> m_answers;
};
} // namespace quarnet
