#pragma once
// What the dew-point dialog does: the dew point, the air temperature and the humidity edited
// together, the dew point either calculated or given by hand, the isoline switched on or off.
// Typed changes are applied 200 ms after the last keystroke; Cancel restores everything the
// dialog started with.
//
// The behaviour lives here without a window: the window layer shows the dialog template, hands
// its control notifications to this class and lets it reach the controls through
// IDialogDewPointView.

#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/PropImpl.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{

class CPropDewPoint;
class CPropRelHumidity;

// The dialog's controls as the window layer provides them.
class IDialogDewPointView
{
public:
    virtual ~IDialogDewPointView() = default;
    virtual CString GetItemText(int id) const = 0;
    virtual void SetItemText(int id, const CString& text) = 0;
    virtual int IsItemChecked(int id) const = 0;
    virtual void CheckItem(int id, int checked) = 0;
    virtual void EnableItem(int id, int enable) = 0;
    // Edit controls only.
    virtual void SetItemReadOnly(int id, int readOnly) = 0;
    virtual void FocusItem(int id) = 0;
    // The dialog's window timer; starting a running one restarts it.
    virtual void StartTimer(UINT_PTR id, UINT elapse) = 0;
    virtual void StopTimer(UINT_PTR id) = 0;
    virtual void EndDialog(int result) = 0;
};

class CDialogDewPointLogic : public IPropSink
{
public:
    enum
    {
        IDD = 11012,
        IDC_AIR_TEMPERATURE = 7016,
        IDC_HUMIDITY = 7017,
        IDC_DEW_POINT = 7018,
        IDC_OVERRIDE = 7019,
        IDC_SHOW_ISOLINE = 7020,
        IDC_DEW_POINT_SPIN = 7021,
        IDC_AIR_TEMPERATURE_SPIN = 7022,
        IDC_HUMIDITY_SPIN = 7023,
        IDC_AIR_TEMPERATURE_CAPTION = 7024,
        IDC_DEW_POINT_CAPTION = 7025,
        IDC_HUMIDITY_CAPTION = 7026
    };
    // The delay of typed changes.
    static constexpr UINT_PTR kApplyTimer = 15;
    static constexpr UINT kApplyDelay = 200;
    // The dialog's results (the numbers of IDOK and IDCANCEL).
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;

    CDialogDewPointLogic(CPropDewPoint* dewPoint, CPropDoubleImpl<IPropString>* airTemperature,
                         CPropRelHumidity* humidity);
    ~CDialogDewPointLogic();
    CDialogDewPointLogic(const CDialogDewPointLogic&) = delete;
    CDialogDewPointLogic& operator=(const CDialogDewPointLogic&) = delete;

    // Where the dialog's top-left corner is asked to be; both -1000 when nowhere in particular.
    void SetRequestedPosition(int x, int y);
    bool HasRequestedPosition() const { return m_x != -1000 || m_y != -1000; }
    POINT GetRequestedPosition() const { return POINT{m_x, m_y}; }

    // The controls exist while a view is attached; the window layer attaches before
    // OnInitDialog and detaches when the window goes.
    void Attach(IDialogDewPointView* view);
    void Detach();

    // After the window layer's own initialisation and translation of the window: captions, spin
    // ranges, texts, check boxes and enabling. Returns TRUE (the focus is left to the framework).
    BOOL OnInitDialog();
    void OnOK();
    void OnCancel();
    // EN_CHANGE of 7016, 7017 and 7018.
    void OnEditChange(int id);
    // Clicks of 7019 and 7020.
    void OnClicked(int id);
    void OnTimer(UINT_PTR id);
    // The floating-point spins' UDN_DELTAPOS (7021, 7022); 1 when handled.
    int OnDeltaPos(int spinId, int* delta);

    // Puts the dew point's text into 7018 unless the dialog itself caused the change.
    int OnEvent(const IProp* source, CPropEventData* data) override;

private:
    enum PendingBits
    {
        pendingOverride = 1,
        pendingDewPoint = 2,
        pendingShowIsoline = 4,
        pendingAirTemperature = 8,
        pendingHumidity = 16
    };

    // A spin's buddy edit reached through the view.
    class SpinHost : public IDoubleSpinButtonHost
    {
    public:
        SpinHost(CDialogDewPointLogic& dialog, int buddyId) : m_dialog(dialog), m_buddyId(buddyId) {}
        bool HasBuddy() const override { return m_dialog.m_view != nullptr; }
        CString GetBuddyText() const override;
        void SetBuddyText(const CString& text) override;
        void SetIntegerRange(int /*lower*/, int /*upper*/) override {}

    private:
        CDialogDewPointLogic& m_dialog;
        int m_buddyId;
    };

    void ApplyEnabling();
    void MarkPending(int bit);
    void ApplyPendingChanges();
    // The humidity spin's position: the number in 7017 clamped to 0 .. 100.
    int HumidityPosition() const;
    void ShowDewPointText();

    CPropDewPoint* m_dewPoint;
    CPropDoubleImpl<IPropString>* m_airTemperature;
    CPropRelHumidity* m_humidity;
    IDialogDewPointView* m_view = nullptr;
    int m_x = -1000;
    int m_y = -1000;

    int m_savedOverride = 0;
    double m_savedDewPoint = 0;
    int m_savedShowIsoline = 0;
    double m_savedAirTemperature = 0;
    int m_savedHumidity = 0;

    int m_pending = 0;
    int m_updating = 0;

    SpinHost m_dewPointHost{*this, IDC_DEW_POINT};
    SpinHost m_airTemperatureHost{*this, IDC_AIR_TEMPERATURE};
    CDoubleSpinButtonCtrl m_dewPointSpin;
    CDoubleSpinButtonCtrl m_airTemperatureSpin;
};

// Runs a dialog modally on behalf of CPropDewPoint::Edit and returns its result. A program's
// start-up call (InstallKaloIntoWindowLayer) installs the dialog window CDialogDewPoint; without a
// runner no dialog can be shown and the answer is kResultCancel.
typedef int (*PFN_RUN_DEW_POINT_DIALOG)(CDialogDewPointLogic& dialog, CWnd* parent);
// Returns the previous runner.
PFN_RUN_DEW_POINT_DIALOG SetDewPointDialogRunner(PFN_RUN_DEW_POINT_DIALOG runner);
int RunDewPointDialog(CDialogDewPointLogic& dialog, CWnd* parent);

} // namespace quarnet
