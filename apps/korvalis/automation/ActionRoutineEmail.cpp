/*
 * Sends an e-mail for a triggered condition, with optional text sections about the frame and an
 * optional JPEG of the display. Activate builds the sender from the active server settings;
 * CreateExe gives it, together with the current parameters, to an execution, whose Complete
 * composes the message and calls Send. The outcome comes back through the OnMail methods, which
 * write it to the system log. The sender and the parameters are shared between threads and guarded
 * by m_lock, which is held just long enough to copy or swap them.
 */
#include "korvalis/automation/ActionRoutineEmail.h"

#include "basalt/ExportFormat.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "com/HGlobal.h"
#include "com/Stream.h"
#include "feedcore/ActionRoutineFactory.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/AlarmActuatorStatus.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/ConditionsListControlDataSource.h"
#include "korvalis/automation/EmailActionDialog.h"
#include "korvalis/automation/EmailServerSettings.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "omnikit/OverlappedMailAlarmSender.h"

#include <memory>
#include <string>
#include <utility>

namespace quarnet
{
namespace
{
// These names are part of the stored format: after a rename, Load would skip the values saved
// under the old name and leave the defaults.
constexpr const char* kEmailAddressesKey = "addresses";
constexpr const char* kEmailSubjectKey = "subject";
constexpr const char* kEmailOptionsKey = "options";

class EmailRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override { names.push_back(ActionRoutineEmail::kTypeName); }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == ActionRoutineEmail::kTypeName ? TranslateText("QV002384", "E-mail") : CString();
    }
    // A foreign type name gives false and leaves routine untouched.
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != ActionRoutineEmail::kTypeName)
            return false;
        routine = new ActionRoutineEmail;
        return true;
    }
};

// Constructed during static initialization, so the e-mail type needs no call from elsewhere to be
// registered. The lambda makes a new factory each time it is called.
const ActionRoutineTypeRegistration
    kEmailRoutineType(KorvalisActionRoutineFactory::kOrderEmail,
                      [] { return CRefcountPtr<ActionRoutineFactory>(new EmailRoutineFactory); });

FILETIME EmailUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// A section without text leaves no heading behind. The first section starts the body directly, and
// a later one is set off by a line end: a body "A" becomes "A", line end, "## Conditions ##", line
// end, text.
void AppendEmailSection(CString& body, const CString& title, const CString& text, const CString& lineEnd)
{
    if (text.IsEmpty())
        return;
    if (!body.IsEmpty())
        body += lineEnd;
    body += "## " + title + " ##" + lineEnd;
    body += text;
}

// Gives " [x, y]" for x and y, with the leading space, so it can be appended to a message as it
// is.
CString EmailReportTail(const CString& a, const CString& b)
{
    return " [" + a + ", " + b + "]";
}
} // namespace

void EmailActionRoutineParams::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->BeginRecordOut(kEmailAddressesKey);
    stream->WriteStr(addresses.GetString());
    stream->BeginRecordOut(kEmailSubjectKey);
    stream->WriteStr(subject.GetString());
    stream->BeginRecordOut(kEmailOptionsKey);
    stream->WriteInt(options);
    stream->EndCompositeOut();
}

// Records may come in any order, and unknown ones are skipped. A record that is missing leaves its
// field as it was, so the caller should pass in a default-constructed object.
void EmailActionRoutineParams::Load(IIStream* stream)
{
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == kEmailAddressesKey)
            addresses = stream->ReadStr();
        else if (name == kEmailSubjectKey)
            subject = stream->ReadStr();
        else if (name == kEmailOptionsKey)
            options = stream->ReadInt();
        else
            stream->SkipRecord();
    }
}

// Each section needs its option bit and its source of data: alarms and measurement outputs come
// from the frame's extra data, conditions from its automation state. A frame without them gives an
// empty body and no error.
CString BuildEmailBody(CThermo* frame, int options)
{
    const CString separator = ": ";
    const CString lineEnd = "\r\n";
    CString body;
    const KaloAutomationState* state = GetThermoAutomationState(frame);
    const KaloAutomationExtra* extra = FindAutomationExtra(frame);
    CString text;
    // The same text variable serves all three sections; each one is appended only after its own
    // formatting call has reported success.
    if ((options & EmailActionRoutineParams::kAlarms) && extra && FormatAlarmEntries(extra, separator, lineEnd, text))
        AppendEmailSection(body, TranslateText("QV001870", "Alarms and Signals"), text, lineEnd);
    if ((options & EmailActionRoutineParams::kMeasurementOutputs) && extra &&
        FormatMeasurementOutputs(*extra, separator, lineEnd, text))
        AppendEmailSection(body, TranslateText("QV001259", "Measurement Outputs"), text, lineEnd);
    if ((options & EmailActionRoutineParams::kConditions) && state &&
        FormatConditionStates(state->GetConditionStates(), separator, lineEnd, text))
        AppendEmailSection(body, TranslateText("RT017", "Conditions"), text, lineEnd);
    return body;
}

// Every failure gives an empty vector, so a snapshot that cannot be made costs the picture but not
// the e-mail.
std::vector<uint8_t> RenderEmailSnapshot(ThermoDoc* document)
{
    std::vector<uint8_t> bytes;
    if (!document)
        return bytes;
    CLSID encoder{};
    if (!GetCodecClsid(EXPORT_JPEG, &encoder))
        return bytes;
    ThermoDrawerStandard drawer(document, 3, 0xFFFFFF);
    HBITMAP bitmap = document->GetDisplay().RenderToBitmap(drawer, true);
    if (!bitmap)
        return bytes;
    ::IStream* stream = nullptr;
    // TRUE makes the stream own its memory block, which is freed by the final Release.
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && stream)
    {
        bool saved = false;
        {
            // The inner scope destroys the GDI+ bitmap before the HBITMAP it was made from is
            // deleted.
            Gdiplus::Bitmap picture(bitmap, nullptr);
            saved = picture.GetLastStatus() == Gdiplus::Ok && picture.Save(stream, &encoder, nullptr) == Gdiplus::Ok;
        }
        STATSTG stat{};
        // The size must be above zero and below 2 GB, so that it fits the ULONG that Read takes.
        // STATFLAG_NONAME spares freeing a name string.
        if (saved && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > 0 &&
            stat.cbSize.QuadPart < (1ull << 31))
        {
            bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
            LARGE_INTEGER zero{};
            ULONG read = 0;
            // Saving leaves the position behind the picture, so without the seek Read would find
            // nothing. A short read is dropped as a whole, since a truncated JPEG is of no use.
            if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) ||
                FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size())
                bytes.clear();
        }
        stream->Release();
    }
    ::DeleteObject(bitmap);
    return bytes;
}

ActionRoutineEmail::~ActionRoutineEmail() = default;

CString ActionRoutineEmail::GetDisplayName() const
{
    return TranslateText("QV002384", "E-mail");
}

ActionRoutinePanel* ActionRoutineEmail::CreateDialog(CWnd* parent, const ActionConstIO&)
{
    auto* panel = new EmailActionDialog(this);
    if (!panel->CreatePanel(parent))
    {
        // The panel has no window at this point, so it is deleted directly and the caller gets
        // null.
        delete panel;
        return nullptr;
    }
    return panel;
}

// Checks the stored parameters and not the controls, so the panel's input has to be in the routine
// before the call.
bool ActionRoutineEmail::Validate(ActionRoutinePanel* panel)
{
    const EmailActionRoutineParams params = GetParams();
    const auto serverUsable = []
    {
        const CustomMailServerParams server = EmailServerSettings::GetActive();
        return !server.smtpServer.IsEmpty() && server.port != 0;
    };
    // Without a panel the three checks give a plain answer. With one they run in order, and the
    // first that fails moves the focus to its control.
    if (!panel)
        return IsValidEmailAddresses(params.addresses) && !params.subject.IsEmpty() && serverUsable();
    const auto focus = [panel](int id)
    {
        if (CWnd* control = panel->GetDlgItem(id))
            panel->GotoDlgCtrl(control);
    };
    if (!IsValidEmailAddresses(params.addresses))
    {
        focus(EmailActionDialog::kAddresses);
        return false;
    }
    if (params.subject.IsEmpty())
    {
        focus(EmailActionDialog::kSubject);
        return false;
    }
    if (!serverUsable())
    {
        focus(EmailActionDialog::kServerSettings);
        // The user can correct the server settings right away, but the result stays false even
        // then; the next validation looks at the new settings.
        EmailServerSettings::EditCustom(params.addresses, panel);
        return false;
    }
    return true;
}

CString ActionRoutineEmail::GetDescription() const
{
    return TranslateText("QV002384", "E-mail") + ": " + GetParams().subject;
}

// The server settings are read at each activation. The sender is built before the lock is taken,
// which leaves only the assignment inside it.
void ActionRoutineEmail::Activate(const ActionIO&)
{
    CRefcountPtr<OverlappedMailAlarmSender> sender(
        new OverlappedMailAlarmSender(EmailServerSettings::GetActive(), this));
    std::lock_guard guard(m_lock);
    m_sender = sender;
}

void ActionRoutineEmail::Deactivate()
{
    CRefcountPtr<OverlappedMailAlarmSender> sender;
    {
        // After the swap CreateExe finds no sender and refuses. An execution made earlier still
        // uses the sender it was given.
        std::lock_guard guard(m_lock);
        std::swap(sender, m_sender);
    }
    // Released outside the lock: the last holder waits for the e-mail in progress.
}

// False before Activate and after Deactivate. Sender and parameters are read under one lock, so a
// concurrent SetParams cannot mix an old subject with new addresses.
bool ActionRoutineEmail::CreateExe(ProcessControlSession&, CRefcountPtr<KorvalisActionRoutineExe>& exe)
{
    std::lock_guard guard(m_lock);
    if (!m_sender)
        return false;
    exe = new ExeObject(m_sender, m_params.subject, m_params.addresses, m_params.options);
    return true;
}

// Loading starts from the defaults, so a stream without a parameter record does not keep the
// values from before.
void ActionRoutineEmail::BeforeLoadImpl()
{
    std::lock_guard guard(m_lock);
    m_params = EmailActionRoutineParams();
}

void ActionRoutineEmail::SaveImpl(IOStream* stream) const
{
    KorvalisActionRoutine::SaveImpl(stream);
    // Works on a copy, so the lock is not held while the stream is written.
    const EmailActionRoutineParams params = GetParams();
    stream->BeginRecordOut(kParamsKey);
    params.Save(stream);
}

// Returns 1 when the record was consumed and 0 when the name is unknown here. The base class is
// asked first and keeps its own records.
int ActionRoutineEmail::LoadImpl(IIStream* stream, const CString& name)
{
    if (KorvalisActionRoutine::LoadImpl(stream, name))
        return 1;
    if (name != kParamsKey)
        return 0;
    // Read into a local object first: when the stream throws halfway, the routine's parameters are
    // not left half replaced.
    EmailActionRoutineParams params;
    params.Load(stream);
    SetParams(params);
    return 1;
}

EmailActionRoutineParams ActionRoutineEmail::GetParams() const
{
    std::lock_guard guard(m_lock);
    return m_params;
}

void ActionRoutineEmail::SetParams(const EmailActionRoutineParams& params)
{
    std::lock_guard guard(m_lock);
    m_params = params;
}

CRefcountPtr<OverlappedMailAlarmSender> ActionRoutineEmail::GetSender() const
{
    std::lock_guard guard(m_lock);
    return m_sender;
}

void ActionRoutineEmail::OnMailSkipped(const CString& a, const CString& b)
{
    SystemLog::Instance().AddWarning(
        TranslateText("QV002385", "E-mail notification was skipped - more than one e-mail at a time.") +
            EmailReportTail(a, b),
        EmailUtcNow());
}

void ActionRoutineEmail::OnMailSent(const CString& a, const CString& b)
{
    SystemLog::Instance().AddInfo(
        TranslateText("QV002386", "E-mail notification was sent successfully.") + EmailReportTail(a, b), EmailUtcNow());
}

// The given text is logged as it is; unlike a failure reported by code, it sets no state bits.
void ActionRoutineEmail::OnMailFailureText(const CString& a, const CString& b, const CString& why)
{
    SystemLog::Instance().AddError(why + EmailReportTail(a, b), EmailUtcNow());
}

void ActionRoutineEmail::OnMailFailed(const CString& a, const CString& b, int code)
{
    // Hitting the frequency limit is expected operation, so it is logged as a warning and leaves
    // the state bits alone.
    if (code == kMailFrequencyRule)
    {
        SystemLog::Instance().AddWarning(
            TranslateText("QV002387", "E-mail notification was skipped by the frequency limit rule.") +
                EmailReportTail(a, b),
            EmailUtcNow());
        return;
    }
    // Codes from the mail library arrive shifted by kMailCurlBase, and the log shows the library's
    // own number: kMailCurlBase + 7 is written as "curl:7".
    SystemLog::Instance().AddError(TranslateText("QV002388", "E-mail notification was not sent because of an error.") +
                                       " [" + a + ", " + b + ", curl:" + CString(std::to_string(code - kMailCurlBase)) +
                                       "]",
                                   EmailUtcNow());
    SystemLog::Instance().SetStateBits(512);
}

ActionRoutineEmail::ExeObject::ExeObject(OverlappedMailAlarmSender* sender, const CString& subject,
                                         const CString& addresses, int options)
    : m_sender(sender), m_subject(subject), m_addresses(addresses), m_options(options)
{
}

ActionRoutineEmail::ExeObject::~ExeObject() = default;

// Runs when the frame is presented, so the body describes the frame that triggered the routine and
// not a later one.
void ActionRoutineEmail::ExeObject::Complete(RealtimeSupply*, ThermoDoc* document, CThermo* frame)
{
    if (!m_sender)
        return;
    const CString body = BuildEmailBody(frame, m_options);
    std::vector<uint8_t> picture;
    // Without the option or a document the picture stays empty, and the e-mail is still sent. The
    // same holds for an empty body.
    if ((m_options & EmailActionRoutineParams::kSnapshot) && document)
        picture = RenderEmailSnapshot(document);
    m_sender->Send(m_addresses, m_subject, body, picture);
}
} // namespace quarnet
