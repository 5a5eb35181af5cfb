#pragma once
// Live frames for the routine tests: thermograms of the linear test type (Kelvin = raw / 10) that
// a document shows as its live image, plain or recomposed of panels side by side.

#include "kalo/core/AutomationState.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace quarnet::test
{
// A supply whose frames the test hands over: the acquisition thread's phases 0, 1 and 2 of a
// frame (with the rate meter's delay), then its presentation.
class RoutineTestSupply : public RealtimeSupply
{
public:
    RoutineTestSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
    void Acquire(CThermo* frame, double delay = 0.04)
    {
        for (int phase = 0; phase < 3; ++phase)
        {
            FrameAcquisitionInfo info;
            info.phase = phase;
            info.frame = frame;
            info.delay = delay;
            Fire(&RealtimeSupplyEventSink::OnFrameAcquisition, static_cast<RealtimeSupply*>(this), std::cref(info));
        }
    }
    void Present(CThermo* frame)
    {
        PresentedFrameInfo info;
        info.frame = frame;
        info.displayed = true;
        Fire(&RealtimeSupplyEventSink::OnFramePresented, static_cast<RealtimeSupply*>(this), std::cref(info));
    }
};

// A width x height frame of raw value raw everywhere, taken at time (an OLE date).
inline CRefcountPtr<CThermo> RoutineFrame(int width, int height, WORD raw, double time = 46000.5)
{
    RegisterTestTypes(true);
    CRefcountPtr<CThermo> frame = CThermo::Create();
    frame->m_typeId = kLinearTypeId;
    frame->m_cameraId = kLinearCameraId;
    frame->m_width = width;
    frame->m_height = height;
    frame->m_dateTime = time;
    if (frame->AllocRawData())
        std::fill_n(frame->m_raw, size_t(frame->RawDataWidth()) * size_t(height), raw);
    frame->m_rawMin = raw;
    frame->m_rawMax = WORD(raw + 1);
    std::strncpy(frame->m_fileTitle, "live.irsu", sizeof(frame->m_fileTitle) - 1);
    return frame;
}

// A frame rising from about 17 °C at the top left to 57 °C at the bottom right.
inline CRefcountPtr<CThermo> RoutineGradientFrame(int width, int height)
{
    CRefcountPtr<CThermo> frame = RoutineFrame(width, height, 2900);
    const size_t stride = size_t(frame->RawDataWidth());
    const int span = std::max(width + height - 2, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->m_raw[size_t(y) * stride + size_t(x)] = WORD(2900 + 400 * (x + y) / span);
    frame->m_rawMax = 3300;
    return frame;
}

// panels frames of 4 x 3 side by side, panel i of raw 3000 + 100 i.
inline CRefcountPtr<CThermo> RoutineCompositeFrame(int panels, double time = 46000.5)
{
    CRefcountPtr<CThermo> frame = RoutineFrame(4 * panels, 3, 2900, time);
    std::vector<CompositionLayoutEntry> entries;
    for (int i = 0; i < panels; ++i)
        entries.push_back({RoutineFrame(4, 3, WORD(3000 + 100 * i), time), 4 * i, 0});
    frame->m_userData = new CompositionUserData(entries);
    return frame;
}

// The frame as an image the document holds (not a live one): it stands for the file at path.
inline bool OpenRoutineFrame(ThermoDoc& document, const CRefcountPtr<CThermo>& frame, const CString& path)
{
    CRefcountPtr<CPreMemoryImage> image = CPreMemoryImage::Create(frame);
    image->SetSingleImagePath(path);
    return document.OpenImage(image, 0, 0) != 0;
}

inline bool ShowRoutineFrame(ThermoDoc& document, const CRefcountPtr<CThermo>& frame)
{
    return document.ShowLiveImage(CPreMemoryImage::Create(frame), 1) != 0;
}
// A 4 x 3 live processing frame carrying one condition's state, as the condition monitor leaves it.
inline CRefcountPtr<CThermo> ConditionStateFrame(const char* name, int state)
{
    CRefcountPtr<CThermo> frame = RoutineFrame(4, 3, 2900);
    CRefcountPtr<KaloAutomationState> automation(new KaloAutomationState);
    automation->SetProcessingFrame(1);
    KaloConditionState condition;
    condition.name = name;
    condition.state = state;
    automation->GetConditionStates().push_back(condition);
    frame->m_automationState = static_cast<KaloAutomationState*>(automation);
    return frame;
}
} // namespace quarnet::test
