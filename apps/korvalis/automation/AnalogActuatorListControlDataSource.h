#pragma once
// The rows of the automation panel's "Measurement Outputs" list: first "Outputs updating" with
// "No", "Yes" or "Partial", then one row per measurement output with the value written on the
// frame on show. Filled from the controller's set when it starts (every value undefined) and from
// the records stored with every processing frame the document measures.

#include "basalt/AlarmListControl.h"
#include "basalt/RefCount.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <vector>

namespace quarnet
{
class AnalogActuatorSet;
class ThermoDoc;

class AnalogActuatorListControlDataSource : public AlarmListControlDataSource, public AppMessageSubscriber
{
public:
    AnalogActuatorListControlDataSource();
    ~AnalogActuatorListControlDataSource() override;

    // The outputs and the summary row.
    int GetCount() const override;
    void GetItem(int index, CString& name, CString& value, int& state) const override;

    // The set being driven (null: none); every output shows undefined, the status is 0 and the
    // list changed.
    void SetActuatorSet(AnalogActuatorSet* set);
    AnalogActuatorSet* GetActuatorSet() const { return m_set; }
    // The records of the document's frame: item-changed events for the rows that changed, or one
    // list-changed event when the outputs differ.
    void UpdateFromDocument(ThermoDoc* document);
    // The same with a frame's record (null: a frame without one).
    void UpdateFromRecord(const KaloAutomationExtra* record);
    const std::vector<MeasurementOutputEntry>& GetShownRecords() const { return m_shown; }
    int GetUpdateStatus() const { return m_status; }

    void OnAppMessage(const AppMessage& message) override;

private:
    CRefcountPtr<AnalogActuatorSet> m_set;
    std::vector<MeasurementOutputEntry> m_shown;
    std::vector<MeasurementOutputEntry> m_incoming;
    int m_status = 0;
};
} // namespace quarnet
