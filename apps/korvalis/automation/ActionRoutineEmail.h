#pragma once
// The routine "email_notification": sends an e-mail when its condition is triggered. The text
// reports the alarm and signal states, the measurement outputs and the condition states that the
// triggering frame carries; a JPEG picture of the document may be attached. The e-mail goes out
// on the mail sender's own thread; every outcome is written to the system log.
//
// Record: the engine's common keys, then "params", a composite of "addresses" (text), "subject"
// (text) and "options" (integer, the bits below).

#include "basalt/RefCount.h"
#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "omnikit/MailAlarmSender.h"
#include "win/String.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;
class OverlappedMailAlarmSender;

struct EmailActionRoutineParams
{
    // Option bits.
    enum : int
    {
        kSnapshot = 1,
        kAlarms = 2,
        kMeasurementOutputs = 4,
        kConditions = 8,
    };

    CString subject;
    CString addresses;
    int options = kSnapshot | kAlarms;

    void Save(IOStream* stream) const;
    // Reads a composite of the keys; other keys are skipped.
    void Load(IIStream* stream);
};

// The text of the e-mail for the frame: the sections the options ask for that have text, each a
// header line "## title ##" and its lines (separator ": ", line end "\r\n"), a blank line between
// sections. Empty when no section has text.
CString BuildEmailBody(CThermo* frame, int options);

class ActionRoutineEmail : public KorvalisActionRoutine, public OverlappedMailAlarmResultHandler
{
public:
    static constexpr const char* kTypeName = "email_notification";
    static constexpr const char* kParamsKey = "params";

    ActionRoutineEmail() = default;

    CString GetTypeName() const override { return kTypeName; }
    CString GetDisplayName() const override;
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) override;
    // Valid addresses, a subject and an active server with a name and a port. With the panel, the
    // focus goes to what is missing (the server settings open when the server is).
    bool Validate(ActionRoutinePanel* panel) override;
    CString GetDescription() const override;
    // Takes the active server record of this moment: changes of the settings reach the next start.
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    // An execution while the routine is active; false otherwise.
    bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) override;

    void BeforeLoadImpl() override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    EmailActionRoutineParams GetParams() const;
    void SetParams(const EmailActionRoutineParams& params);
    // The sender of the run (null while not active).
    CRefcountPtr<OverlappedMailAlarmSender> GetSender() const;

    // The sender's reports, written to the system log.
    void OnMailSkipped(const CString& a, const CString& b) override;
    void OnMailSent(const CString& a, const CString& b) override;
    void OnMailFailed(const CString& a, const CString& b, int code) override;
    void OnMailFailureText(const CString& a, const CString& b, const CString& why) override;

    class ExeObject : public KorvalisActionRoutineExe
    {
    public:
        ExeObject(OverlappedMailAlarmSender* sender, const CString& subject, const CString& addresses, int options);
        ~ExeObject() override;

        // The frame is to be presented and displayed first, so that the document shows it.
        bool Requires(int kind) const override { return kind == kRequiresComplete || kind == kRequiresDisplay; }
        // Composes the e-mail (with the document's picture when asked) and hands it to the sender.
        void Complete(RealtimeSupply* supply, ThermoDoc* document, CThermo* frame) override;

    private:
        CRefcountPtr<OverlappedMailAlarmSender> m_sender;
        const CString m_subject;
        const CString m_addresses;
        const int m_options;
    };

protected:
    ~ActionRoutineEmail() override;

private:
    mutable std::mutex m_lock;
    EmailActionRoutineParams m_params;
    CRefcountPtr<OverlappedMailAlarmSender> m_sender;
};

// The document's picture with its palette scale as JPEG bytes; empty when none could be made.
std::vector<uint8_t> RenderEmailSnapshot(ThermoDoc* document);
} // namespace quarnet
