#pragma once
// The word processor's application and document that report exports keep between runs. The word
// processor does not exist on this system, so the holder stays empty; Quit and the release at
// deletion are recorded (CallTrace.h).

struct IDispatch;

namespace quarnet
{
class WordAutomationHolder
{
public:
    WordAutomationHolder() = default;
    ~WordAutomationHolder();
    WordAutomationHolder(const WordAutomationHolder&) = delete;
    WordAutomationHolder& operator=(const WordAutomationHolder&) = delete;

    // When an application is held, tells it to quit without saving changes.
    void Quit();
    bool HoldsApplication() const { return m_application != nullptr; }

private:
    IDispatch* m_application = nullptr;
    IDispatch* m_document = nullptr;
};
} // namespace quarnet
