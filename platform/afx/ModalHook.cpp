#include "afx/ModalHook.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
std::mutex g_mutex;
quarnet::afx::ModalHook g_hook;
} // namespace

namespace quarnet::afx
{
ModalHook SetModalHook(ModalHook hook)
{
    std::lock_guard lock(g_mutex);
    ModalHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

bool AskModalHook(const ModalRequest& request, ModalAnswer& answer)
{
    ModalHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    return hook && hook(request, answer);
}

bool IsHeadless()
{
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return p && (std::strcmp(p, "offscreen") == 0 || std::strcmp(p, "minimal") == 0);
}
} // namespace quarnet::afx
