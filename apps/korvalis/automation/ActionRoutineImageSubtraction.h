#pragma once
// The routine "image_subtraction": the frame on which its condition is triggered becomes the
// subtrahend from then on, as the whole frame or as one panel of a recomposed frame. Every later
// frame of the run carries it (the session's SubtractionOverrideFitter stamps them), and the
// routine makes sure that both the condition monitor's probed copy of the document and the
// displayed document have a subtraction filter that subtracts it.
//
// Record: the engine's common keys, then "image_panel" (integer; -1, the default, is the whole
// image, 0 and above a panel of the composite image).

#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"

#include <atomic>
#include <cstdint>

namespace quarnet
{
class ActionRoutineImageSubtraction : public KorvalisActionRoutine
{
public:
    static constexpr const char* kTypeName = "image_subtraction";
    static constexpr const char* kPanelKey = "image_panel";

    ActionRoutineImageSubtraction() = default;

    CString GetTypeName() const override { return kTypeName; }
    CString GetDisplayName() const override;
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) override;
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override;
    bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) override;

    void BeforeLoadImpl() override { SetPanel(-1); }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Written on the user-interface thread (panel), read on the acquisition thread (CreateExe).
    int64_t GetPanel() const { return m_panel.load(); }
    void SetPanel(int64_t panel) { m_panel.store(panel); }

    // "Whole image" for -1, else the recomposer's name of the panel without a panel name.
    static CString FormatPanelName(int64_t panel);

    // One triggering: stamps the subtrahend taken from its frame.
    class ExeObject : public KorvalisActionRoutineExe
    {
    public:
        ExeObject(ProcessControlSession& session, int64_t panel);
        ~ExeObject() override;

        bool Requires(int kind) const override { return kind == kRequiresComplete; }
        // Once per frame, at the first phase the execution sees.
        void ProcessFrame(int phase, RealtimeSupply* supply, CThermo* frame) override;
        // The displayed document gets a subtraction filter when it has none.
        void Complete(RealtimeSupply* supply, ThermoDoc* document, CThermo* frame) override;

        int64_t GetPanel() const { return m_panel; }

    private:
        // What tells successive frames apart: the object, its time and its camera frame number.
        struct FrameIdentity
        {
            const CThermo* frame = nullptr;
            double time = 0;
            int32_t number = -1;
            bool operator==(const FrameIdentity&) const = default;
        };

        // Held: the execution may travel with its frame beyond the end of the run.
        CRefcountPtr<ProcessControlSession> m_session;
        const int64_t m_panel;
        FrameIdentity m_last;
    };

protected:
    ~ActionRoutineImageSubtraction() override = default;

private:
    std::atomic<int64_t> m_panel{-1};
};
} // namespace quarnet
