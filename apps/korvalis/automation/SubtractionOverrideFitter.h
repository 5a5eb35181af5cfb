#pragma once
// The session's stamp of the current subtrahends: once the image-subtraction routine has taken a
// frame as subtrahend, every later frame the live supply reports carries the override from phase 0
// on, so conditions evaluated at phase 1 and the displayed image are subtracted alike. One lives
// in the session's routine user data under "subtraction" until that data is cleared.

#include "basalt/UserData.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"

#include <cstdint>
#include <mutex>

namespace quarnet
{
class SubtractionOverrideFitter : public IUserData, public RealtimeSupplyEventSink
{
public:
    static constexpr const char* kUserDataName = "subtraction";

    // Registers with the supply's observers (none without a supply).
    explicit SubtractionOverrideFitter(RealtimeSupply* supply);
    // Unregisters from the supply while the supply is still the live document's.
    ~SubtractionOverrideFitter() override;
    SubtractionOverrideFitter(const SubtractionOverrideFitter&) = delete;
    SubtractionOverrideFitter& operator=(const SubtractionOverrideFitter&) = delete;

    // Bound to one supply: never copied.
    IUserData* Clone() const override { return nullptr; }

    // SubtrahendOverride::SetFromFrame on the fitter's override.
    bool SetFromFrame(int64_t panel, const CThermo* frame);
    // A copy of the override (the references shared, the list copied).
    SubtrahendOverride GetOverride() const;
    bool IsEmpty() const;
    // Puts the override into the frame's automation extra (made when missing) when the override
    // is not empty; false otherwise or when the frame's state is of another kind.
    bool StampFrame(CThermo* frame) const;
    RealtimeSupply* GetSupply() const { return m_supply; }

    // Phase 0 of every frame: the frame takes the override.
    void OnFrameAcquisition(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;

private:
    RealtimeSupply* m_supply;
    mutable std::mutex m_lock;
    SubtrahendOverride m_override;
};

// The container's "subtraction" entry, made (an empty fitter bound to the supply) when missing;
// null when the entry holds an object of another class.
SubtractionOverrideFitter* GetSubtractionOverrideFitter(CUserDataContainer& container, RealtimeSupply* supply);
} // namespace quarnet
