#pragma once
// Calls a function from the GUI thread's event loop whenever a file descriptor has data to read
// (a change watcher's descriptor, for instance), so that its owner needs no timer or polling call.
// While the function runs it is not called again (a message box it shows runs the loop); the
// owner reads what is pending, else the call repeats on the next turn of the loop.

#include <functional>
#include <memory>

namespace quarnet::afx
{
class CDescriptorNotifier
{
public:
    // Active only when made on the GUI thread of a running application; otherwise it does nothing
    // and the owner reads the descriptor itself.
    CDescriptorNotifier(int fd, std::function<void()> onReadable);
    ~CDescriptorNotifier();
    CDescriptorNotifier(const CDescriptorNotifier&) = delete;
    CDescriptorNotifier& operator=(const CDescriptorNotifier&) = delete;

    bool IsActive() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet::afx
