/*
 * Keeps one text both in the project's profile and in memory, and stamps it on incoming frames as
 * their message text. SetTag writes both places, while loading and a project revert refresh memory
 * from the profile; the frame handler reads only the copy in memory.
 */
#include "korvalis/automation/FrameTagController.h"

#include "basalt/SettingsProfile.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/ProcessControlMode.h"

namespace quarnet
{
namespace
{
const char kSection[] = "FrameTag";
const char kKey[] = "FrameTag";
} // namespace

FrameTagController::FrameTagController(ProcessControlMode* owner)
    : m_owner(owner), m_section(ProjectManager::Instance().GetProjectSection(kSection)), m_supply(this)
{
    // Loaded before the supply is enabled, so the first frame to arrive already finds the stored
    // tag.
    LoadTag();
    ProjectManager::AddObserver(*this);
    m_supply.Enable(nullptr);
}

FrameTagController::~FrameTagController()
{
    // Fired while the controller is still whole, so observers can compare and drop their pointer
    // to it.
    m_observers.Fire(&FrameTagControllerEventSink::OnControllerDestroyed, this);
    m_supply.Disable();
    ProjectManager::RemoveObserver(*this);
}

void FrameTagController::SetTag(const CString& tag)
{
    m_tag = tag;
    if (m_section)
        m_section->WriteProfileString(kKey, m_tag);
    m_observers.Fire(&FrameTagControllerEventSink::OnTagChanged, this);
}

void FrameTagController::LoadTag()
{
    m_tag = m_section ? m_section->GetProfileString(kKey, CString()) : CString();
}

void FrameTagController::OnProjectReverted(ProjectManager&)
{
    LoadTag();
    m_observers.Fire(&FrameTagControllerEventSink::OnTagChanged, this);
}

bool FrameTagController::IsOwnerRunning() const
{
    return m_owner ? m_owner->IsRunning() : IsAutomationModeActive();
}

void FrameTagController::OnFrameReceived(RealtimeSupply*, CRefcountPtr<CThermo>& frame)
{
    if (m_tag.IsEmpty() || !frame || !IsOwnerRunning())
        return;
    frame->SetMessageText(m_tag);
}
} // namespace quarnet
