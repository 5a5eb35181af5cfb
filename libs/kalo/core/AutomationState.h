#pragma once
// The automation state a live frame carries: whether it is a processing frame (one that passed
// the processing-rate sieve, on which automation and trends act). Automation fills in the rest of
// the state through derived classes.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;

// Data the program attaches to a frame's automation state; the program derives its own kind.
class KaloAutomationStateExtraData : public IRefCounterT<CRefCountMultiThreadModel>
{
};

// One part of a condition (a condition made of several tests): its identifier, its state and the
// two values it compared.
struct KaloConditionPart
{
    int64_t id = 0;
    int state = 0;
    double value1 = 0;
    double value2 = 0;
};

// The state of one automation condition on a frame, with its parts.
struct KaloConditionState
{
    CString name;
    int state = 0;
    std::vector<KaloConditionPart> parts;
};

// One measured value of a frame: the measurement source's internal name, the measurement number and
// the value.
struct KaloMeasurementValue
{
    CString source;
    int measurement = 0;
    double value = 0;
};

class KaloAutomationState : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The states of the automation's conditions, in the session's order.
    std::vector<KaloConditionState>& GetConditionStates() { return m_conditions; }
    const std::vector<KaloConditionState>& GetConditionStates() const { return m_conditions; }
    // The values the automation measured on the frame.
    std::vector<KaloMeasurementValue>& GetMeasurementValues() { return m_values; }
    const std::vector<KaloMeasurementValue>& GetMeasurementValues() const { return m_values; }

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
    // The number the acquisition gave the frame in its run (0: none); it grows with every frame of
    // one image source.
    uint64_t GetFrameNumber() const { return m_frameNumber; }
    void SetFrameNumber(uint64_t number) { m_frameNumber = number; }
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
    uint64_t m_frameNumber = 0;
    double m_timeSpan = -1;
    CRefcountPtr<KaloAutomationStateExtraData> m_extraData;
    std::vector<KaloConditionState> m_conditions;
    std::vector<KaloMeasurementValue> m_values;
};

// The state attached to the thermogram, or null (no thermogram, none attached).
KaloAutomationState* GetThermoAutomationState(const CThermo* thermo);
// Whether the thermogram carries automation's state of a frame being processed.
bool IsThermoProcessingFrame(const CThermo* thermo);
} // namespace quarnet
