// The library's start-up and end as a program calls them, and the switches a program sets.

#include "basalt/CallTrace.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"

#include <atomic>

namespace quarnet
{
namespace
{
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_sqDisabled{false};
std::atomic<int> g_tpoMessage{0};
} // namespace

void CKalo::Initialize(void*)
{
    g_initialized = true;
    TraceCall("CKalo::Initialize");
}

void CKalo::Terminate()
{
    g_initialized = false;
    TraceCall("CKalo::Terminate");
}

bool CKalo::IsInitialized()
{
    return g_initialized;
}

void CKaloSqManager::Disable(bool disable)
{
    g_sqDisabled = disable;
}

bool CKaloSqManager::IsDisabled()
{
    return g_sqDisabled;
}

void CKaloTypeTCR::SetLoadTPOMessage(int show)
{
    g_tpoMessage = show;
}

int CKaloTypeTCR::GetLoadTPOMessage()
{
    return g_tpoMessage;
}
} // namespace quarnet
