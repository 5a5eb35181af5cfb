/*
 * Runs a stored function on the GUI thread whenever Qt reports the descriptor readable. The
 * constructor connects the signal to a lambda that switches the notifier off, runs the function
 * and switches it on again. The shared alive flag ties that lambda to the destructor, because the
 * function may delete the object in the middle of its own call.
 */
#include "afx/DescriptorNotifier.h"

#include "afx/WndImpl.h"

#include <QtCore/QSocketNotifier>

namespace quarnet::afx
{
struct CDescriptorNotifier::Impl
{
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onReadable;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool running = false;
};

CDescriptorNotifier::CDescriptorNotifier(int fd, std::function<void()> onReadable) : m_impl(std::make_unique<Impl>())
{
    m_impl->onReadable = std::move(onReadable);
    if (fd < 0 || !m_impl->onReadable || !detail::IsGuiThread())
        return;
    m_impl->notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated,
                     [impl]
                     {
                         // The function may destroy this notifier; the flag tells whether it is still there.
                         const std::shared_ptr<bool> alive = impl->alive;
                         // A copy, so that the function object outlives its own call even if that
                         // call destroys impl.
                         const std::function<void()> call = impl->onReadable;
                         impl->notifier->setEnabled(false);
                         impl->running = true;
                         call();
                         // When the flag is false, impl dangles and must not be touched.
                         if (!*alive)
                             return;
                         impl->running = false;
                         impl->notifier->setEnabled(true);
                     });
}

CDescriptorNotifier::~CDescriptorNotifier()
{
    *m_impl->alive = false;
    // Destroyed by its own function: the notifier goes once its signal has returned.
    if (m_impl->running && m_impl->notifier)
        m_impl->notifier.release()->deleteLater();
}

bool CDescriptorNotifier::IsActive() const
{
    return m_impl->notifier != nullptr;
}
} // namespace quarnet::afx
