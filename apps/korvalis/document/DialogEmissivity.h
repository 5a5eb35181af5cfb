#pragma once
// The correction parameters dialog: emissivity and ambient temperature of the whole image or of
// one spot, line or area in two edits with spins, the further correction parameters of the
// thermogram in a property inspector, a material table for the emissivity and, for an object with
// a correction of its own, "Reset to image values". The dialog only edits its own copy of the
// parameters; the caller applies them after OK.

#include "afx/Dialog.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/Prop.h"
#include "basalt/PropertyInspector.h"
#include "basalt/RefCount.h"

#include <memory>

namespace quarnet
{
class AnaObject;
class CCorrectParameterSet;
class CDewPointSentry;
class CThermo;
class ISplitterStyler;
class ThermoDoc;

// The look of the correction dialog's property inspector: a wider name column and a flat
// splitter. One instance serves every correction dialog.
class CCorrectPropInspectorStyler : public CPropertyInspector::Styler
{
public:
    static CCorrectPropInspectorStyler& Instance();
    // Item 6 (the name column's share): 60; others as the base.
    int GetSize(int index) override;
    // Item 0: 0; others as the base.
    long GetLong(int index) override;
    // A new flat splitter styler.
    CRefcountPtr<ISplitterStyler> CreateSplitterStyler();
};

class CDialogEmissivity : public CDialog, public IEventSink2<IProp, CPropEventData>
{
public:
    static constexpr UINT IDD = 195;
    enum : UINT
    {
        kEmissivityLabel = 596,
        kEmissivityEdit = 504,
        kEmissivitySpin = 511,
        kTableButton = 237,
        kAmbientLabel = 597,
        kAmbientEdit = 505,
        kAmbientSpin = 510,
        kParametersPlace = 594,
        kResetCheck = 235,
        kInspector = 1594
    };
    static constexpr double kMinEmissivity = 0.01;
    // Ambient temperatures the edit accepts, in Kelvin.
    static constexpr double kMinAmbientKelvin = 0.0;
    static constexpr double kMaxAmbientKelvin = 100000.0;

    // For the image (object null) or one object of the document; focusEmissivity puts the first
    // focus into the emissivity edit, else into the ambient edit.
    CDialogEmissivity(ThermoDoc* document, AnaObject* object, BOOL focusEmissivity, CWnd* parent = nullptr);
    ~CDialogEmissivity() override;

    // The edited parameters; after OK they hold what the user confirmed.
    CCorrectParameterSet& GetParameters() { return *m_set; }
    const CCorrectParameterSet& GetParameters() const { return *m_set; }
    // Whether "Reset to image values" was checked at OK.
    BOOL IsReset() const { return m_reset; }
    // Whether nothing may change (locked object, automation, or a thermogram whose correction
    // cannot be changed).
    bool IsReadOnly() const { return m_readOnly; }
    // The largest emissivity the thermogram allows: 3 when it may exceed 1, else 1.
    static double MaxEmissivity(const CThermo* thermo);

    // Property events of the edited set.
    int OnEvent(const IProp* source, CPropEventData* data) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnResetClicked();
    afx_msg void OnTableClicked();
    afx_msg void OnEditChanged();
    afx_msg void OnDeltaPosEmissivity(NMHDR* header, LRESULT* result);
    afx_msg void OnDeltaPosAmbient(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:

    CThermo* Thermo() const;
    // The set that applies to the target now: the object's own correction, else the image's;
    // null when neither has one (the thermogram's own values apply).
    const CCorrectParameterSet* CurrentSet() const;
    bool IsVisible(UINT id) const;
    void PlaceInspector();
    void PlaceWindow();
    // Fills the edits (and the edited set) from the set.
    void ShowValues(const CCorrectParameterSet& set);
    // A set with the image's values.
    std::unique_ptr<CCorrectParameterSet> ImageValues() const;
    // Reads the edits into the set; silent leaves a refused field unchanged without a message.
    bool ReadEdits(CCorrectParameterSet& set, bool silent);
    void FocusEdit(UINT id);

    ThermoDoc* m_document;
    AnaObject* m_object;
    BOOL m_focusEmissivity;
    bool m_readOnly = false;
    bool m_updating = false;
    BOOL m_reset = FALSE;
    // The edited set first: the sentry and the inspector's view refer to it.
    std::unique_ptr<CCorrectParameterSet> m_set;
    std::unique_ptr<CCorrectParameterSet> m_saved;
    std::unique_ptr<CDewPointSentry> m_dewPointSentry;
    // The extra parameters of the edited set, as the inspector shows them.
    std::unique_ptr<IPropComposite> m_extras;
    CPropertyInspector m_inspector;
    CDialogItemSpinHost m_emissivityHost{*this, kEmissivityEdit, kEmissivitySpin};
    CDialogItemSpinHost m_ambientHost{*this, kAmbientEdit, kAmbientSpin};
    CDoubleSpinButtonCtrl m_emissivitySpin;
    CDoubleSpinButtonCtrl m_ambientSpin;
};

// The command that edits the correction of the active spot, line or area, else of the image:
// runs the dialog (focus on the emissivity when focusEmissivity is not 0) and applies what was
// confirmed as one undo step; "Reset to image values" removes the object's own correction.
void ShowEmissivityDialog(ThermoDoc* document, CWnd* view, AnaObject* object, int focusEmissivity);
} // namespace quarnet
