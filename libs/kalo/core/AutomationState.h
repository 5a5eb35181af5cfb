#pragma once
// The automation state a live frame carries: whether it is a processing frame (one that passed
// the processing-rate sieve, on which automation and trends act). Automation fills in the rest of
// the state through derived classes.

#include "basalt/RefCount.h"
#include "win/Types.h"

namespace quarnet
{
class CThermo;

// Data the program attaches to a frame's automation state; the program derives its own kind.
class KaloAutomationStateExtraData : public IRefCounterT<CRefCountMultiThreadModel>
{
};

class KaloAutomationState : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int IsProcessingFrame() const { return m_processing; }
    void SetProcessingFrame(int processing) { m_processing = processing; }
    // The camera's acquisition frame counter and its step since the previous frame delivered
    // (0: the camera does not count frames).
    WORD GetAcquisitionFrameIndex() const { return m_acqIndex; }
    WORD GetAcquisitionFrameIncrement() const { return m_acqIncrement; }
    void SetAcquisitionFrame(WORD index, WORD increment)
    {
        m_acqIndex = index;
        m_acqIncrement = increment;
    }
    // Seconds since the previous live frame (negative: not known).
    double GetFrameTimeSpan() const { return m_timeSpan; }
    void SetFrameTimeSpan(double seconds) { m_timeSpan = seconds; }
    // The program's extra data of the frame, or null.
    KaloAutomationStateExtraData* GetExtraData() const { return m_extraData; }
    void SetExtraData(KaloAutomationStateExtraData* data) { m_extraData = data; }

private:
    int m_processing = 0;
    WORD m_acqIndex = 0;
    WORD m_acqIncrement = 0;
    double m_timeSpan = -1;
    CRefcountPtr<KaloAutomationStateExtraData> m_extraData;
};

// The state attached to the thermogram, or null (no thermogram, none attached).
KaloAutomationState* GetThermoAutomationState(const CThermo* thermo);
} // namespace quarnet
