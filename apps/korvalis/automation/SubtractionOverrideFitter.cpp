/*
 * Holds one subtrahend override and copies it into frames as the supply reports them. SetFromFrame
 * changes the override, and OnFrameAcquisition stamps it at phase 0, possibly at the same time, so
 * m_lock guards it.
 */
#include "korvalis/automation/SubtractionOverrideFitter.h"

#include "kalo/core/Thermo.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
SubtractionOverrideFitter::SubtractionOverrideFitter(RealtimeSupply* supply) : m_supply(supply)
{
    if (m_supply)
        m_supply->AddSink(*this);
}

SubtractionOverrideFitter::~SubtractionOverrideFitter()
{
    if (!m_supply)
        return;
    // A supply that went with its connection has no observers left to tell; only the one still
    // attached to the document is reached.
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    // m_supply may already be gone here, so its address is compared with the document's supply
    // before it is used.
    if (document && document->GetRealtimeSupply() == m_supply)
        m_supply->RemoveSink(*this);
}

bool SubtractionOverrideFitter::SetFromFrame(int64_t panel, const CThermo* frame)
{
    std::lock_guard guard(m_lock);
    return m_override.SetFromFrame(panel, frame);
}

SubtrahendOverride SubtractionOverrideFitter::GetOverride() const
{
    std::lock_guard guard(m_lock);
    return m_override;
}

bool SubtractionOverrideFitter::IsEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_override.IsEmpty();
}

bool SubtractionOverrideFitter::StampFrame(CThermo* frame) const
{
    if (!frame)
        return false;
    // Works on a copy: GetOverride takes m_lock itself, so it must not be held here, and the frame
    // is changed without the lock.
    SubtrahendOverride current = GetOverride();
    if (current.IsEmpty())
        return false;
    KaloAutomationExtra* extra = GetAutomationExtra(frame);
    if (!extra)
        return false;
    extra->subtrahends = std::move(current);
    return true;
}

void SubtractionOverrideFitter::OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo& info)
{
    if (info.phase == 0)
        StampFrame(info.frame);
}

// The supply matters only when the entry is made; an existing fitter stays with the supply it was
// created for.
SubtractionOverrideFitter* GetSubtractionOverrideFitter(CUserDataContainer& container, RealtimeSupply* supply)
{
    IUserData* data = container.GetData(SubtractionOverrideFitter::kUserDataName);
    if (!data)
    {
        auto* fitter = new SubtractionOverrideFitter(supply);
        container.SetData(SubtractionOverrideFitter::kUserDataName, fitter);
        return fitter;
    }
    return dynamic_cast<SubtractionOverrideFitter*>(data);
}
} // namespace quarnet
