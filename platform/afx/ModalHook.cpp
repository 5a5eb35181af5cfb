#include "afx/ModalHook.h"

#include "afx/OutermostLoop.h"

#include <cstdio>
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
    // While the program ends at the desktop's request nobody is there to answer: every request
    // keeps the cancel answer its caller set, and what a message box would have said goes to
    // standard error.
    if (IsSessionEnding())
    {
        if (request.kind == ModalKind::MessageBox)
        {
            const CString text = (request.caption.IsEmpty() ? CString() : request.caption + ": ") + request.text;
            std::fprintf(stderr, "%s\n", text.GetString());
            std::fflush(stderr);
        }
        return true;
    }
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
