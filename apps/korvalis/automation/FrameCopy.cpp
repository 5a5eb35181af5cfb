/*
 * Builds a stand-alone duplicate of a frame: the copy is assigned from the source, its allocator
 * is switched to the default one, and the raw, signal, temperature and filtered planes are then
 * copied into memory of its own. If memory for a plane runs out the result is null, so a caller
 * never gets a frame with only some of its planes.
 */
#include "korvalis/automation/FrameCopy.h"

#include "kalo/core/AutomationState.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// A new plane of count doubles holding the source's, or null (also when there is no source).
bool CopyPlaneOfFrameCopy(IKaloAllocator& allocator, const double* source, size_t count, double*& target)
{
    // Cleared first, so both early returns leave the target null instead of whatever pointer it
    // held before.
    target = nullptr;
    if (!source)
        return true;
    target = allocator.AllocDoubles(count);
    if (!target)
        return false;
    std::copy_n(source, count, target);
    return true;
}

CRefcountPtr<IRefCounterBase> CopyAutomationStateOfFrame(const KaloAutomationState& state)
{
    CRefcountPtr<KaloAutomationState> copy(new KaloAutomationState);
    copy->GetConditionStates() = state.GetConditionStates();
    copy->GetMeasurementValues() = state.GetMeasurementValues();
    copy->SetProcessingFrame(state.IsProcessingFrame());
    copy->SetAcquisitionFrame(state.GetAcquisitionFrameIndex(), state.GetAcquisitionFrameIncrement());
    copy->SetFrameNumber(state.GetFrameNumber());
    copy->SetFrameTimeSpan(state.GetFrameTimeSpan());
    copy->SetExtraData(state.GetExtraData());
    return CRefcountPtr<IRefCounterBase>(copy.operator->());
}
} // namespace

CRefcountPtr<CThermo> CopyFrameWithPixels(const CThermo* source, bool keepAutomationState)
{
    if (!source)
        return {};
    CRefcountPtr<CThermo> copy = CThermo::Create();
    copy->Assign(source);
    // Must come after Assign and before the planes are allocated, because the double planes below
    // are taken from the copy's own allocator.
    copy->m_allocator = &CThermo::DefaultAllocator();
    copy->m_automationState = nullptr;
    // The state is copied on the caller's (the acquisition) thread: the frame's own state may still
    // take data of later steps while the copy is read elsewhere.
    if (keepAutomationState)
        if (auto* state = dynamic_cast<const KaloAutomationState*>(source->m_automationState.operator->()))
            copy->m_automationState = CopyAutomationStateOfFrame(*state);
    // A frame without an area has no planes to copy. The test also keeps a negative size from
    // turning into a huge size_t count below.
    if (source->m_width <= 0 || source->m_height <= 0)
        return copy;
    const size_t pixels = size_t(source->m_width) * size_t(source->m_height);
    if (source->m_raw)
    {
        if (!copy->AllocRawData())
            return {};
        // The raw plane's row length is RawDataWidth, not m_width, so its element count is worked
        // out apart from pixels.
        std::copy_n(source->m_raw, size_t(copy->RawDataWidth()) * size_t(copy->m_height), copy->m_raw);
    }
    IKaloAllocator& allocator = *copy->m_allocator;
    if (!CopyPlaneOfFrameCopy(allocator, source->m_signal, pixels, copy->m_signal) ||
        !CopyPlaneOfFrameCopy(allocator, source->m_temperatures, pixels, copy->m_temperatures) ||
        !CopyPlaneOfFrameCopy(allocator, source->m_imageFiltered, pixels, copy->m_imageFiltered))
        return {};
    return copy;
}
} // namespace quarnet
