/*
 * Registers the image subtraction routine with the engine and carries it out in two steps per
 * triggering. CreateExe copies the chosen panel into an execution, so a later change in the panel
 * does not reach a triggering under way. ProcessFrame then makes the frame the new subtrahend
 * through the session's fitter, and Complete gives the displayed document its filter. The panel
 * number is the one setting; it is saved and loaded after the common keys.
 */
#include "korvalis/automation/ActionRoutineImageSubtraction.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionRoutineFactory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/automation/ImageSubtractionActionDialog.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/RecomposerLayout.h"
#include "korvalis/automation/SubtractionOverrideFitter.h"
#include "korvalis/document/FilterCommands.h"
#include "korvalis/document/ThermoDoc.h"

#include <mutex>

namespace quarnet
{
namespace
{
class ImageSubtractionRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override
    {
        names.push_back(ActionRoutineImageSubtraction::kTypeName);
    }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == ActionRoutineImageSubtraction::kTypeName ? TranslateText("QV002213", "Image Subtraction")
                                                                : CString();
    }
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != ActionRoutineImageSubtraction::kTypeName)
            return false;
        routine = new ActionRoutineImageSubtraction;
        return true;
    }
};

const ActionRoutineTypeRegistration
    kImageSubtractionRoutineType(KorvalisActionRoutineFactory::kOrderImageSubtraction,
                                 [] { return CRefcountPtr<ActionRoutineFactory>(new ImageSubtractionRoutineFactory); });
} // namespace

CString ActionRoutineImageSubtraction::GetDisplayName() const
{
    return TranslateText("QV002213", "Image Subtraction");
}

CString ActionRoutineImageSubtraction::FormatPanelName(int64_t panel)
{
    if (panel == -1)
        return TranslateText("QV002217", "Whole image");
    return FormatRecomposerPanelName(panel, CString());
}

CString ActionRoutineImageSubtraction::GetDescription() const
{
    return TranslateText("QV002216", "Subtract current frame:") + " " + FormatPanelName(GetPanel());
}

ActionRoutinePanel* ActionRoutineImageSubtraction::CreateDialog(CWnd* parent, const ActionConstIO&)
{
    // The caller receives the raw pointer when the window exists; a panel whose window could not
    // be made is deleted here and null is returned.
    auto* panel = new ImageSubtractionActionDialog(this);
    if (!panel->CreatePanel(parent))
    {
        delete panel;
        return nullptr;
    }
    return panel;
}

bool ActionRoutineImageSubtraction::CreateExe(ProcessControlSession& session,
                                              CRefcountPtr<KorvalisActionRoutineExe>& exe)
{
    exe = new ExeObject(session, GetPanel());
    return true;
}

void ActionRoutineImageSubtraction::SaveImpl(IOStream* stream) const
{
    KorvalisActionRoutine::SaveImpl(stream);
    stream->BeginRecordOut(kPanelKey);
    stream->WriteInt(static_cast<int>(GetPanel()));
}

int ActionRoutineImageSubtraction::LoadImpl(IIStream* stream, const CString& name)
{
    // The base class gets the key first. The answer 1 means the key's value has been read from the
    // stream, 0 that it was left unread for the caller.
    if (KorvalisActionRoutine::LoadImpl(stream, name))
        return 1;
    if (name != kPanelKey)
        return 0;
    SetPanel(stream->ReadInt());
    return 1;
}

ActionRoutineImageSubtraction::ExeObject::ExeObject(ProcessControlSession& session, int64_t panel)
    : m_session(&session), m_panel(panel)
{
}

ActionRoutineImageSubtraction::ExeObject::~ExeObject() = default;

void ActionRoutineImageSubtraction::ExeObject::ProcessFrame(int, RealtimeSupply* supply, CThermo* frame)
{
    if (!frame)
        return;
    // A frame without a metadata number gets -1, so object and time alone tell it apart. If phases
    // 0, 1 and 2 all arrive with the same frame, the first one does the work and the other two
    // return at the comparison below.
    const FrameIdentity identity{frame, frame->m_dateTime,
                                 frame->m_metadataNumberPresence ? int32_t(frame->m_metadataNumber) : -1};
    if (identity == m_last)
        return;
    m_last = identity;

    // Frames the monitor filters through its probed copy are subtracted as well.
    m_session->EnsureProbedSubtractionFilter();
    SubtractionOverrideFitter* fitter = nullptr;
    {
        // The lock covers the lookup in the session's user data. A null fitter ends the call with
        // no subtrahend set.
        std::lock_guard guard(m_session->GetDataLock());
        fitter = GetSubtractionOverrideFitter(m_session->GetRoutineUserData(), supply);
    }
    if (!fitter)
        return;
    // The subtrahend has to be set before the stamping, which otherwise would give this frame the
    // previous one.
    fitter->SetFromFrame(m_panel, frame);
    // The triggering frame itself already carries the new subtrahend.
    fitter->StampFrame(frame);
}

void ActionRoutineImageSubtraction::ExeObject::Complete(RealtimeSupply*, ThermoDoc*, CThermo*)
{
    // The filter goes to the most recently created document; the document passed in is not used.
    AddSubtractionFilter(ThermoDoc::GetLastCreated());
}
} // namespace quarnet
