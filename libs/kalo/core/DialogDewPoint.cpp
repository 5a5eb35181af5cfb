/*
 * Holds the logic of the dew-point dialog apart from its window, which it reaches through a view
 * interface and a replaceable runner function. OnInitDialog takes a snapshot of the properties and
 * fills the controls. Later edits set bits in m_pending and start a timer, and ApplyPendingChanges
 * then writes the marked values to the properties. Changes of the dew point come back through
 * OnEvent and refresh its field, with m_updating keeping such writes from counting as user input.
 * OK applies what is still pending, while Cancel drops it and restores the snapshot.
 */
#include "kalo/core/DialogDewPoint.h"

#include "basalt/Utils.h"
#include "kalo/core/DewPoint.h"
#include "kalo/core/EnvironmentProps.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace quarnet
{

namespace
{
// Null until a runner is set; until then RunDewPointDialog answers as if the user had cancelled.
std::atomic<PFN_RUN_DEW_POINT_DIALOG> g_runner{nullptr};

CString Caption(const CString& name, const CString& unit)
{
    CString text;
    text.Format("%s (%s):", name.GetString(), unit.GetString());
    return text;
}
} // namespace

// Returns the runner that was set before, so a caller can put it back afterwards.
PFN_RUN_DEW_POINT_DIALOG SetDewPointDialogRunner(PFN_RUN_DEW_POINT_DIALOG runner)
{
    return g_runner.exchange(runner);
}

int RunDewPointDialog(CDialogDewPointLogic& dialog, CWnd* parent)
{
    // Read once into a local, so the pointer tested is the pointer called even if another thread
    // exchanges it in between.
    PFN_RUN_DEW_POINT_DIALOG runner = g_runner.load();
    if (runner == nullptr)
        return CDialogDewPointLogic::kResultCancel;
    return runner(dialog, parent);
}

CString CDialogDewPointLogic::SpinHost::GetBuddyText() const
{
    return m_dialog.m_view ? m_dialog.m_view->GetItemText(m_buddyId) : CString();
}

void CDialogDewPointLogic::SpinHost::SetBuddyText(const CString& text)
{
    if (m_dialog.m_view)
        m_dialog.m_view->SetItemText(m_buddyId, text);
}

// Keeps plain pointers and owns none of the properties, so they have to outlive the dialog.
// Subscribing to the dew point is what brings its changes to OnEvent.
CDialogDewPointLogic::CDialogDewPointLogic(CPropDewPoint* dewPoint, CPropDoubleImpl<IPropString>* airTemperature,
                                           CPropRelHumidity* humidity)
    : m_dewPoint(dewPoint), m_airTemperature(airTemperature), m_humidity(humidity)
{
    m_dewPointSpin.SetHost(&m_dewPointHost);
    m_airTemperatureSpin.SetHost(&m_airTemperatureHost);
    if (m_dewPoint)
        m_dewPoint->AddSink(this);
}

CDialogDewPointLogic::~CDialogDewPointLogic()
{
    if (m_dewPoint)
        m_dewPoint->RemoveSink(this);
}

void CDialogDewPointLogic::SetRequestedPosition(int x, int y)
{
    m_x = x;
    m_y = y;
}

void CDialogDewPointLogic::Attach(IDialogDewPointView* view)
{
    m_view = view;
}

// Without a view, ApplyPendingChanges drops the marked changes instead of writing them, so
// anything to be kept must be applied before this call.
void CDialogDewPointLogic::Detach()
{
    m_view = nullptr;
}

BOOL CDialogDewPointLogic::OnInitDialog()
{
    // Writing the controls below can raise edit notifications, and OnEditChange ignores them while
    // this flag is set.
    m_updating = 1;
    // The snapshot for OnCancel is taken before any change can be applied, and also when there is
    // no view. The temperatures are in the display unit, as the setters expect them.
    m_savedOverride = m_dewPoint->IsOverridden();
    m_savedDewPoint = m_dewPoint->GetValue();
    m_savedShowIsoline = m_dewPoint->IsShowIsoline();
    m_savedAirTemperature = m_airTemperature->GetDouble();
    m_savedHumidity = m_humidity->GetInteger();

    if (m_view == nullptr)
    {
        m_updating = 0;
        return TRUE;
    }

    const CString unit = CurrentTemperatureUnit().GetSymbol(FALSE);
    m_view->SetItemText(IDC_DEW_POINT_CAPTION, Caption(m_dewPoint->GetDisplayName(), unit));
    m_view->SetItemText(IDC_AIR_TEMPERATURE_CAPTION, Caption(m_airTemperature->GetDisplayName(), unit));
    m_view->SetItemText(IDC_HUMIDITY_CAPTION, Caption(m_humidity->GetDisplayName(), "%"));

    const int precision = TemperaturePrecision();
    m_airTemperatureSpin.SetRange(KelvinToCurrentUnit(0.0), KelvinToCurrentUnit(100000.0));
    m_airTemperatureSpin.SetDecimals(precision, precision);
    m_airTemperatureSpin.SetPosition(m_airTemperature->GetDouble());

    CString humidity;
    // Only the text is limited to 0 .. 100; the snapshot keeps the property's own number, so
    // Cancel brings back exactly that.
    humidity.Format("%d", std::clamp(m_humidity->GetInteger(), 0, 100));
    m_view->SetItemText(IDC_HUMIDITY, humidity);

    // The same limits as the calculation, converted to the display unit.
    m_dewPointSpin.SetRange(KelvinToCurrentUnit(173.0), KelvinToCurrentUnit(678.0));
    m_dewPointSpin.SetDecimals(precision, precision);
    m_dewPointSpin.SetDefaultValue(0.0);

    ShowDewPointText();
    m_view->CheckItem(IDC_OVERRIDE, m_dewPoint->IsOverridden() ? 1 : 0);
    m_view->CheckItem(IDC_SHOW_ISOLINE, 1);
    ApplyEnabling();
    m_updating = 0;

    // Opening the dialog switches the isoline on unless the user clears the box in time.
    if (m_savedShowIsoline == 0)
        MarkPending(pendingShowIsoline);
    return TRUE;
}

void CDialogDewPointLogic::ApplyEnabling()
{
    if (m_view == nullptr)
        return;
    // The inputs and the result exclude each other: with the override on, the dew point can be
    // typed and its inputs are disabled; with it off, the reverse holds.
    const int overridden = m_view->IsItemChecked(IDC_OVERRIDE) ? 1 : 0;
    m_view->SetItemReadOnly(IDC_DEW_POINT, !overridden);
    m_view->EnableItem(IDC_DEW_POINT_SPIN, overridden);
    for (const int id : {IDC_AIR_TEMPERATURE, IDC_AIR_TEMPERATURE_SPIN, IDC_HUMIDITY, IDC_HUMIDITY_SPIN})
        m_view->EnableItem(id, !overridden);
}

// The bits add up, so edits of several fields made before the timer fires are applied together in
// one pass.
void CDialogDewPointLogic::MarkPending(int bit)
{
    m_pending |= bit;
    if (m_view)
        m_view->StartTimer(kApplyTimer, kApplyDelay);
}

int CDialogDewPointLogic::HumidityPosition() const
{
    if (m_view == nullptr)
        return 0;
    const CString text = m_view->GetItemText(IDC_HUMIDITY);
    // Text that does not start with a number counts as 0, and trailing characters are ignored. The
    // clamp then limits the rest: "45x" gives 45, "150" gives 100 and "-5" gives 0.
    const long value = std::strtol(text.GetString(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, 100));
}

void CDialogDewPointLogic::ApplyPendingChanges()
{
    if (m_view)
        m_view->StopTimer(kApplyTimer);
    // Copied and cleared before the setters run, because they signal and a change marked meanwhile
    // would otherwise be wiped out.
    const int pending = m_pending;
    m_pending = 0;
    if (m_view == nullptr)
        return;
    const int overridden = m_view->IsItemChecked(IDC_OVERRIDE) ? 1 : 0;
    // With no sender, the signal reaches OnEvent and rewrites the field. After the override is
    // switched off, this is how the calculated value appears.
    if (pending & pendingOverride)
        m_dewPoint->SetValue(overridden, m_dewPointSpin.GetPosition(), nullptr);
    // Passes the dialog as sender, so OnEvent recognises its own change and does not rewrite the
    // field while the user is typing in it.
    if (pending & pendingDewPoint)
        m_dewPoint->SetValue(overridden, m_dewPointSpin.GetPosition(), this);
    if (pending & pendingShowIsoline)
        m_dewPoint->SetShowIsoline(m_view->IsItemChecked(IDC_SHOW_ISOLINE) ? 1 : 0, nullptr);
    // A new input makes the dew-point property recalculate unless it is overridden, and its signal
    // then refreshes the dew-point field.
    if (pending & pendingAirTemperature)
        m_airTemperature->SetDouble(m_airTemperatureSpin.GetPosition(), nullptr);
    if (pending & pendingHumidity)
        m_humidity->SetInteger(HumidityPosition(), nullptr);
}

void CDialogDewPointLogic::OnOK()
{
    // Writes edits whose timer has not fired yet; without this, a value typed just before OK would
    // be lost.
    ApplyPendingChanges();
    if (m_view)
        m_view->EndDialog(kResultOK);
}

void CDialogDewPointLogic::OnCancel()
{
    // The timer and the pending bits go first, so that no late edit is applied on top of the
    // restored values.
    if (m_view)
        m_view->StopTimer(kApplyTimer);
    m_pending = 0;
    // Restored before the inputs. A value given by hand is then already marked as overridden and
    // stays put when they change, while a calculated one follows them back to its former result.
    m_dewPoint->SetValue(m_savedOverride, m_savedDewPoint, nullptr);
    m_dewPoint->SetShowIsoline(m_savedShowIsoline, nullptr);
    m_airTemperature->SetDouble(m_savedAirTemperature, nullptr);
    m_humidity->SetInteger(m_savedHumidity, nullptr);
    if (m_view)
        m_view->EndDialog(kResultCancel);
}

void CDialogDewPointLogic::OnEditChange(int id)
{
    if (m_updating)
        return;
    switch (id)
    {
    case IDC_DEW_POINT:
        MarkPending(pendingDewPoint);
        break;
    case IDC_AIR_TEMPERATURE:
        MarkPending(pendingAirTemperature);
        break;
    case IDC_HUMIDITY:
        MarkPending(pendingHumidity);
        break;
    default:
        break;
    }
}

void CDialogDewPointLogic::OnClicked(int id)
{
    if (m_updating || m_view == nullptr)
        return;
    if (id == IDC_SHOW_ISOLINE)
    {
        MarkPending(pendingShowIsoline);
    }
    else if (id == IDC_OVERRIDE)
    {
        // The controls are switched before the focus moves, so the dew-point field is already
        // editable when it receives the focus.
        ApplyEnabling();
        if (m_view->IsItemChecked(IDC_OVERRIDE))
            m_view->FocusItem(IDC_DEW_POINT);
        // Applied at once rather than through the timer, and other pending edits go along with it.
        m_pending |= pendingOverride;
        ApplyPendingChanges();
    }
}

void CDialogDewPointLogic::OnTimer(UINT_PTR id)
{
    if (id == kApplyTimer)
        ApplyPendingChanges();
}

int CDialogDewPointLogic::OnDeltaPos(int spinId, int* delta)
{
    if (spinId == IDC_DEW_POINT_SPIN)
        return m_dewPointSpin.OnDeltaPos(delta);
    if (spinId == IDC_AIR_TEMPERATURE_SPIN)
        return m_airTemperatureSpin.OnDeltaPos(delta);
    // Other spin controls, the humidity one among them, get 0 and their delta is left unchanged.
    return 0;
}

// Needs a view, which both callers check first. The unit is left out because the caption already
// shows it.
void CDialogDewPointLogic::ShowDewPointText()
{
    CString text;
    m_dewPoint->GetValueText(text, FALSE);
    m_view->SetItemText(IDC_DEW_POINT, text);
}

int CDialogDewPointLogic::OnEvent(const IProp* /*source*/, CPropEventData* data)
{
    if (m_view == nullptr || (data != nullptr && data->m_param == this))
        return 1;
    // Setting the text can raise an edit notification, which would otherwise mark the refreshed
    // value as a new entry by the user.
    m_updating = 1;
    ShowDewPointText();
    m_updating = 0;
    return 1;
}

} // namespace quarnet
