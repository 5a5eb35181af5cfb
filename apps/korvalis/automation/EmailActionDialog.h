#pragma once
// The e-mail routine's settings panel (template 433): the recipients, the subject, what the e-mail
// contains (a snapshot, the alarms and signals, the measurement outputs, the conditions) and the
// button to the server settings. Every change goes straight into the routine.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutineDialog.h"

namespace quarnet
{
class ActionRoutineEmail;

class EmailActionDialog : public ActionRoutinePanel
{
public:
    static constexpr UINT IDD = 433;
    enum : int
    {
        kServerSettings = 784,
        kSnapshot = 800,
        kSubject = 824,
        kAddresses = 825,
        kAlarms = 826,
        kConditions = 827,
        kMeasurementOutputs = 828,
    };

    explicit EmailActionDialog(ActionRoutineEmail* routine);
    ~EmailActionDialog() override;

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The edits and check boxes into the routine's parameters (other option bits kept).
    void StoreParams();

    CRefcountPtr<ActionRoutineEmail> m_routine;
    bool m_initialising = false;
};
} // namespace quarnet
