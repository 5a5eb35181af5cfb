#pragma once
// The modal property dialog of one actuator: its properties in a property inspector; OK builds the
// edited actuator through its kind and stays open, with the kind's message and the focus on the
// failing property, while the properties are not acceptable.

#include "afx/Controls.h"
#include "basalt/DialogPropertyInspector.h"
#include "basalt/RefCount.h"

#include <memory>

namespace quarnet
{
class Actuator;
class ActuatorProps;
class KorvalisActionSurrounding;

class ActuatorPropsDialog : public CDialogPropertyInspector
{
public:
    // The share of the name column, in percent of the inspector's width.
    static constexpr int kNameColumnPercent = 50;

    ActuatorPropsDialog(Actuator* actuator, std::shared_ptr<ActuatorProps> props,
                        KorvalisActionSurrounding* surrounding, CWnd* parent);
    ~ActuatorPropsDialog() override;

    // The edited actuator after OK; null until then.
    CRefcountPtr<Actuator> GetResult() const { return m_result; }
    ActuatorProps& GetProps() const { return *m_props; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    class NameColumnStyler : public CPropertyInspector::Styler
    {
    public:
        int GetSize(int index) override
        {
            return index == kNameColumnShare ? kNameColumnPercent : CPropertyInspector::Styler::GetSize(index);
        }
    };

    void PlaceButtons(int cx, int cy);
    void FocusSubProp(int index);

    CRefcountPtr<Actuator> m_actuator;
    std::shared_ptr<ActuatorProps> m_props;
    KorvalisActionSurrounding* m_surrounding;
    CRefcountPtr<Actuator> m_result;
    NameColumnStyler m_styler;
    CButton m_cancel;
};
} // namespace quarnet
