#include "korvalis/document/PreviewPictureWindowFinder.h"

#include "korvalis/shell/AppMessage.h"

#include <algorithm>

namespace quarnet
{
void PreviewPictureWindowFinder::FindWindows(int32_t kind)
{
    m_answers.clear();
    SendAppMessage(AppMsg::WindowCensus, kind, nullptr, this, 1);
}

void PreviewPictureWindowFinder::AddAnswer(IPersistent* window)
{
    // A window that answers twice still writes one record.
    if (window && std::find(m_answers.begin(), m_answers.end(), window) == m_answers.end())
        m_answers.push_back(window);
}
} // namespace quarnet
