#pragma once
// The routine "snapshot": keeps the frame on which its condition is triggered. It can show the
// picture in the snapshot preview window and save the image to a recording location, in the
// program's own image format, as a JPEG picture, or as a text, CSV or binary export of the
// thermogram, optionally with a JPEG preview beside it. The exports run on the session's worker,
// so the user interface does not wait for them.
//
// Record: the engine's common keys, then "params", a composite of "location" (the location's path
// pattern; only when one is set) and "options" (integer, the bits below).

#include "basalt/RefCount.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "win/String.h"

#include <mutex>

namespace quarnet
{
class IIStream;
class IOStream;

struct SnapshotActionRoutineParams
{
    // Option bits.
    enum : int
    {
        kJpegPreview = 1, // also a JPEG preview (not for the JPEG format)
        kShow = 2,        // show the picture on screen
        kNoSave = 4,      // save nothing
        kFormatCsv = 8,
        kFormatText = 16,
        kFormatBinary = 32,
        kFormatJpeg = 64,
    };
    static constexpr int kFormatMask = kFormatCsv | kFormatText | kFormatBinary | kFormatJpeg;
    // The program's own image format: no export format code.
    static constexpr int kOwnFormat = 0;
    static constexpr const char* kOwnExtension = "zvki";

    // Null: the default location.
    CRefcountPtr<RecordingLocation> location;
    int options = 0;

    // The export format code of the options: JPEG (2) before binary (16) before text (4) before
    // CSV (8); kOwnFormat when no format bit is set.
    static int FormatCode(int options);

    void Save(IOStream* stream) const;
    // Reads a composite of the keys; other keys are skipped. A "location" text makes a new location
    // (an unusable one is refused when the routine starts).
    void Load(IIStream* stream);
};

// "snapshot" names under the default recording location.
CRefcountPtr<RecordingLocation> GetDefaultSnapshotLocation();

class ActionRoutineSnapshot : public KorvalisActionRoutine
{
public:
    static constexpr const char* kTypeName = "snapshot";
    static constexpr const char* kParamsKey = "params";
    // The worker's job type of the exports; one runs at a time per session.
    static constexpr int kSaveJobType = 0x534E4150;

    ActionRoutineSnapshot() = default;

    CString GetTypeName() const override { return kTypeName; }
    CString GetDisplayName() const override;
    ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) override;
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override;
    // Finds the location's next free file index and validates it; an invalid location throws
    // CCustomException with the location's message (also when only showing pictures).
    void Activate(const ActionIO& io) override;
    void Deactivate() override;
    // An execution while the routine is active; false otherwise.
    bool CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe) override;

    void BeforeLoadImpl() override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    SnapshotActionRoutineParams GetParams() const;
    void SetParams(const SnapshotActionRoutineParams& params);
    // The location or the default one.
    CRefcountPtr<RecordingLocation> GetEffectiveLocation() const;
    bool IsActive() const;

    class ExeObject : public KorvalisActionRoutineExe
    {
    public:
        ExeObject(ProcessControlSession& session, RunningRecordingLocation* location, int options);
        ~ExeObject() override;

        // The frame is to be presented and displayed first, so that the document shows it.
        bool Requires(int kind) const override { return kind == kRequiresComplete || kind == kRequiresDisplay; }
        // Shows and saves the snapshot of the document.
        void Complete(RealtimeSupply* supply, ThermoDoc* document, CThermo* frame) override;

        // Draws the document's picture into the snapshot preview window (made when missing).
        bool Show(ThermoDoc* document, CThermo* frame);
        // Saves the document's image in the format (an export format code or kOwnFormat) and logs
        // the outcome; the JPEG preview beside it when asked and the format is not JPEG.
        bool Save(ThermoDoc* document, CThermo* frame, int format, bool jpegPreview);

    private:
        // Posts the export of a copy of the thermogram; error receives why not.
        bool PostExport(CThermo* thermo, const CString& path, int format, CString& error);

        // Held: the execution travels with its frame and may complete after the run ended.
        CRefcountPtr<ProcessControlSession> m_session;
        CRefcountPtr<RunningRecordingLocation> m_location;
        const int m_options;
    };

protected:
    ~ActionRoutineSnapshot() override;

private:
    mutable std::mutex m_lock;
    SnapshotActionRoutineParams m_params;
    CRefcountPtr<RunningRecordingLocation> m_running;
};
} // namespace quarnet
