#pragma once
// A page of the automation setup dialog: it shows and edits one part of automation mode, checks
// its input, stores it in the project and starts its part when automation mode starts.

#include "basalt_desk/ClientResizeDlg.h"
#include "win/String.h"

namespace quarnet
{
class ProcessControlSession;
class ProcessControlSetupDialog;

class ProcessControlSetupPage : public CClientResizeDlg
{
public:
    // Page notifications 0 and 1: the actuator pages count the outputs they use, by kind (0 digital,
    // 1 analog), into an OutputUseMap (output name to use count).
    enum : int
    {
        notifyDigitalOutputs = 0,
        notifyAnalogOutputs = 1,
    };

    ProcessControlSetupPage(ProcessControlSetupDialog* owner, UINT templateId)
        : CClientResizeDlg(templateId, nullptr), m_owner(owner), m_templateId(templateId)
    {
    }

    ProcessControlSetupDialog* GetOwnerDialog() const { return m_owner; }
    UINT GetTemplateId() const { return m_templateId; }
    // Makes the page's window inside the dialog.
    virtual BOOL CreatePage(CWnd* parent) { return CreateChildFromTemplate(m_templateId, parent); }

    // The tab text.
    virtual CString GetTitle() = 0;
    // The page is shown (again): it may look at the setup devices anew.
    virtual void RefreshDevice() {}
    // Checks the input against the session before anything is stored or started.
    virtual bool Validate(ProcessControlSession&) { return true; }
    // Puts the page's settings into the session and starts its part; throws on failure.
    virtual void Apply(ProcessControlSession& session) = 0;
    virtual bool IsModified() = 0;
    // Stores the settings into the project; false when that failed.
    virtual bool Commit() = 0;
    // A message from the dialog or another page.
    virtual void OnPageNotification(int /*code*/, void* /*data*/) {}

private:
    ProcessControlSetupDialog* m_owner;
    UINT m_templateId;
};
} // namespace quarnet
