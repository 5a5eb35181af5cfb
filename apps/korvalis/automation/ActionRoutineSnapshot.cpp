/*
 * Turns a triggered condition into a shown picture, a saved file or both. Activate checks the
 * recording location and keeps a running location made from it, CreateExe hands that and the
 * option bits to an ExeObject, and Complete then shows and saves the document. The own format and
 * JPEG are written inside Save, while text, CSV and binary go to the session's worker as a copy of
 * the thermogram, and the job logs its own outcome. Parameters and running location share m_lock,
 * and CreateExe yields nothing before Activate or after Deactivate. The outcome of a save goes to
 * the system log, not to a message box.
 */
#include "korvalis/automation/ActionRoutineSnapshot.h"

#include "afx/ModalHook.h"
#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/DIBWrapper.h"
#include "basalt/ExportFormat.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionRoutineFactory.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/VisualImage.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/FrameCopy.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SnapshotActionDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "win/File.h"
#include "win/FileSystem.h"

#include <memory>
#include <utility>

namespace quarnet
{
namespace
{
constexpr const char* kSnapshotLocationKey = "location";
constexpr const char* kSnapshotOptionsKey = "options";

// Answers for one type name: for a foreign one the display name is empty, and Create returns false
// without touching the routine pointer.
class SnapshotRoutineFactory : public ActionRoutineFactory
{
public:
    void GetTypeNames(std::vector<CString>& names) const override { names.push_back(ActionRoutineSnapshot::kTypeName); }
    CString GetTypeDisplayName(const CString& type) const override
    {
        return type == ActionRoutineSnapshot::kTypeName ? TranslateText("QV002220", "Snapshot") : CString();
    }
    bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const override
    {
        if (type != ActionRoutineSnapshot::kTypeName)
            return false;
        routine = new ActionRoutineSnapshot;
        return true;
    }
};

// The constructor of this object runs at static initialisation, so no other code here has to
// announce the type. The factory itself is made when the lambda is called.
const ActionRoutineTypeRegistration
    kSnapshotRoutineType(KorvalisActionRoutineFactory::kOrderSnapshot,
                         [] { return CRefcountPtr<ActionRoutineFactory>(new SnapshotRoutineFactory); });

FILETIME SnapshotUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Makes the folder of the path and the folders above it where missing: the default location's
// folder does not exist before the first snapshot. What cannot be made fails with the save.
void EnsureSnapshotFolder(const CString& path)
{
    // Starts at 1, so a leading separator does not ask for an empty path. For "C:\data\a.zvki" the
    // calls are for "C:" and "C:\data"; no separator follows the file name, so it is not made as a
    // folder. The results are ignored because CreateDirectory also fails for a folder that exists.
    for (int i = 1; i < path.GetLength(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            CreateDirectory(path.Left(i).GetString(), nullptr);
}

// The failure entries of a save, in order; empty texts are left out.
void LogSnapshotFailure(const CString& path, const CString& lastMessage, const CString& error)
{
    // The first entry names the path, so a failure without further texts still leaves one entry.
    std::vector<CString> texts{TranslateText("QV002223", "An error occurred while saving snapshot") + ": " + path};
    for (const CString& text : {lastMessage, error})
        if (!text.IsEmpty())
            texts.push_back(text);
    SystemLog::Instance().AddErrors(texts, SnapshotUtcNow());
}

void LogSnapshotSaved(const CString& path)
{
    SystemLog::Instance().AddInfo(TranslateText("QV002222", "Snapshot saved") + ": " + path, SnapshotUtcNow());
}

// While a snapshot is saved nobody waits at the screen: the message boxes of the savers are not
// shown but kept, the last one's text reported with the failure. Other modal requests go on to
// the hook that was there before.
class SnapshotMessageCapture
{
public:
    // The hook shares the string of m_last with this object, so GetLastMessage can read what the
    // lambda caught. The old hook sits behind a shared pointer because it is known only when
    // SetModalHook returns, after the lambda has been built.
    SnapshotMessageCapture()
    {
        // The previous hook is kept by this object and put back at its end.
        std::shared_ptr<CString> last = m_last;
        auto previous = std::make_shared<afx::ModalHook>();
        *previous = afx::SetModalHook(
            [last, previous](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                // The saver goes on as if the user had pressed OK. A second box overwrites the
                // text of the first.
                if (request.kind == afx::ModalKind::MessageBox)
                {
                    *last = request.text;
                    answer.result = IDOK;
                    return true;
                }
                // The earlier hook may be empty, so it is tested before the call.
                return *previous ? (*previous)(request, answer) : false;
            });
        m_previous = *previous;
    }
    // Puts back the hook found at construction, so nested captures must end in the reverse order
    // of their start.
    ~SnapshotMessageCapture() { afx::SetModalHook(m_previous); }
    SnapshotMessageCapture(const SnapshotMessageCapture&) = delete;
    SnapshotMessageCapture& operator=(const SnapshotMessageCapture&) = delete;

    CString GetLastMessage() const { return *m_last; }

private:
    std::shared_ptr<CString> m_last = std::make_shared<CString>();
    afx::ModalHook m_previous;
};

// The temporary sibling an export writes: removed unless the export took the target's place,
// also when the job never runs (the worker dropped it).
class SnapshotPartialFile
{
public:
    explicit SnapshotPartialFile(const CString& path) : m_path(path) {}
    // A failed rename leaves m_kept false, so the temporary file is deleted in that case too.
    ~SnapshotPartialFile()
    {
        if (!m_kept)
            DeleteFile(m_path.GetString());
    }
    SnapshotPartialFile(const SnapshotPartialFile&) = delete;
    SnapshotPartialFile& operator=(const SnapshotPartialFile&) = delete;

    const CString& GetPath() const { return m_path; }
    // Renames the file over the target; true when it is there.
    bool MoveTo(const CString& target)
    {
        // Without MOVEFILE_REPLACE_EXISTING a target that is already there would make the rename
        // fail.
        m_kept = MoveFileEx(m_path.GetString(), target.GetString(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        return m_kept;
    }

private:
    CString m_path;
    bool m_kept = false;
};

// The export of the thermogram copy into the temporary file, which then replaces the target.
void RunSnapshotExport(const CRefcountPtr<CThermo>& copy, SnapshotPartialFile& file, const CString& path, int format)
{
    CString error;
    bool written = false;
    // Save posts the text, CSV and binary formats only; another code would leave written false and
    // be logged as a failure. Text and CSV share one exporter and are told apart by its flag.
    switch (format)
    {
    case EXPORT_TEXT:
    case EXPORT_CSV:
        written = ExportThermoText(copy, file.GetPath(), format == EXPORT_TEXT, &error);
        break;
    case EXPORT_BINARY:
        written = ExportThermoBinary(copy, file.GetPath(), &error);
        break;
    default:
        break;
    }
    // The rename waits for a successful export, and its failure turns the result back to false, so
    // one outcome is logged and not two.
    if (written && !file.MoveTo(path))
    {
        written = false;
        error = TranslateText("The saved file could not replace the target file.");
    }
    if (written)
        LogSnapshotSaved(path);
    else
        LogSnapshotFailure(path, CString(), error);
}
} // namespace

// The first matching bit wins: options 80 (64 + 16) give the JPEG code, and the text bit has no
// effect. Option bits and returned codes are different numbers, as bit 32 gives code 16.
int SnapshotActionRoutineParams::FormatCode(int options)
{
    if (options & kFormatJpeg)
        return EXPORT_JPEG;
    if (options & kFormatBinary)
        return EXPORT_BINARY;
    if (options & kFormatText)
        return EXPORT_TEXT;
    if (options & kFormatCsv)
        return EXPORT_CSV;
    return kOwnFormat;
}

void SnapshotActionRoutineParams::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    // A null location is left out, so it loads as null again and goes on meaning the default
    // location instead of a fixed pattern.
    if (location)
    {
        stream->BeginRecordOut(kSnapshotLocationKey);
        stream->WriteStr(location->GetPathPattern().GetString());
    }
    stream->BeginRecordOut(kSnapshotOptionsKey);
    stream->WriteInt(options);
    stream->EndCompositeOut();
}

void SnapshotActionRoutineParams::Load(IIStream* stream)
{
    // A field without a record keeps the value it had on entry. LoadImpl passes a fresh object, so
    // there it is the default.
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == kSnapshotLocationKey)
            location = new RecordingLocation(stream->ReadStr(), 0);
        else if (name == kSnapshotOptionsKey)
            options = stream->ReadInt();
        else
            stream->SkipRecord();
    }
}

CRefcountPtr<RecordingLocation> GetDefaultSnapshotLocation()
{
    return RecordingLocation::InitDefault(TranslateText("QV002219", "snapshot"));
}

ActionRoutineSnapshot::~ActionRoutineSnapshot() = default;

CString ActionRoutineSnapshot::GetDisplayName() const
{
    return TranslateText("QV002220", "Snapshot");
}

ActionRoutinePanel* ActionRoutineSnapshot::CreateDialog(CWnd* parent, const ActionConstIO&)
{
    auto* panel = new SnapshotActionDialog(this);
    // A panel whose window was made passes to the caller; otherwise it is freed here and the
    // caller gets null.
    if (!panel->CreatePanel(parent))
    {
        delete panel;
        return nullptr;
    }
    return panel;
}

CString ActionRoutineSnapshot::GetDescription() const
{
    CString text = TranslateText("QV002221", "Save snapshot");
    const SnapshotActionRoutineParams params = GetParams();
    if (!(params.options & SnapshotActionRoutineParams::kNoSave))
        text += ": " + GetEffectiveLocation()->GetSampleFileName();
    return text;
}

// An invalid location throws before m_running is touched. The index search works on a local object
// outside the lock, and CreateExe can see the new location only when the search is done.
void ActionRoutineSnapshot::Activate(const ActionIO&)
{
    const CRefcountPtr<RecordingLocation> location = GetEffectiveLocation();
    CString message;
    if (!location->Validate(&message))
        throw new CCustomException(message);
    CRefcountPtr<RunningRecordingLocation> running(new RunningRecordingLocation(location));
    running->FindNextIndex(false);
    std::lock_guard guard(m_lock);
    m_running = running;
}

void ActionRoutineSnapshot::Deactivate()
{
    // Declared before the guard and so destroyed after it: the reference is released once the lock
    // is free. Executions already made hold their own reference and can still save.
    CRefcountPtr<RunningRecordingLocation> running;
    std::lock_guard guard(m_lock);
    std::swap(running, m_running);
}

bool ActionRoutineSnapshot::CreateExe(ProcessControlSession& session, CRefcountPtr<KorvalisActionRoutineExe>& exe)
{
    CRefcountPtr<RunningRecordingLocation> running;
    int options = 0;
    {
        // Both values are read under one lock. The location dates from Activate while the options
        // are the current ones, so SetParams changes the options of later executions at once, but
        // their location only with the next Activate.
        std::lock_guard guard(m_lock);
        running = m_running;
        options = m_params.options;
    }
    if (!running)
        return false;
    exe = new ExeObject(session, running, options);
    return true;
}

void ActionRoutineSnapshot::BeforeLoadImpl()
{
    // A record without "params" never reaches SetParams in LoadImpl, so the old values have to be
    // dropped here.
    std::lock_guard guard(m_lock);
    m_params = SnapshotActionRoutineParams();
}

void ActionRoutineSnapshot::SaveImpl(IOStream* stream) const
{
    KorvalisActionRoutine::SaveImpl(stream);
    // Written from a copy, so m_lock is not held while the stream works.
    const SnapshotActionRoutineParams params = GetParams();
    stream->BeginRecordOut(kParamsKey);
    params.Save(stream);
}

int ActionRoutineSnapshot::LoadImpl(IIStream* stream, const CString& name)
{
    // The base class gets each key first; 1 means that the key was read, 0 that it is not known
    // here.
    if (KorvalisActionRoutine::LoadImpl(stream, name))
        return 1;
    if (name != kParamsKey)
        return 0;
    // Filled locally and set as a whole, so GetParams on another thread never sees half of a
    // record, and an exception while reading leaves m_params alone.
    SnapshotActionRoutineParams params;
    params.Load(stream);
    SetParams(params);
    return 1;
}

SnapshotActionRoutineParams ActionRoutineSnapshot::GetParams() const
{
    std::lock_guard guard(m_lock);
    return m_params;
}

void ActionRoutineSnapshot::SetParams(const SnapshotActionRoutineParams& params)
{
    std::lock_guard guard(m_lock);
    m_params = params;
}

CRefcountPtr<RecordingLocation> ActionRoutineSnapshot::GetEffectiveLocation() const
{
    const SnapshotActionRoutineParams params = GetParams();
    return params.location ? params.location : GetDefaultSnapshotLocation();
}

bool ActionRoutineSnapshot::IsActive() const
{
    std::lock_guard guard(m_lock);
    return m_running != nullptr;
}

ActionRoutineSnapshot::ExeObject::ExeObject(ProcessControlSession& session, RunningRecordingLocation* location,
                                            int options)
    : m_session(&session), m_location(location), m_options(options)
{
}

ActionRoutineSnapshot::ExeObject::~ExeObject() = default;

void ActionRoutineSnapshot::ExeObject::Complete(RealtimeSupply*, ThermoDoc* document, CThermo* frame)
{
    using P = SnapshotActionRoutineParams;
    // The two steps are independent: a picture that cannot be shown does not stop the save, and
    // options 6 (2 + 4) show without saving. Without a document nothing happens, as Save returns
    // false for null.
    if ((m_options & P::kShow) && document)
        Show(document, frame);
    if (!(m_options & P::kNoSave))
        Save(document, frame, P::FormatCode(m_options), (m_options & P::kJpegPreview) != 0);
}

bool ActionRoutineSnapshot::ExeObject::Show(ThermoDoc* document, CThermo* frame)
{
    if (!document)
        return false;
    ThermoDrawerStandard drawer(document, 2, RGB(0, 0, 0));
    HBITMAP bitmap = document->GetDisplay().RenderToBitmap(drawer, true);
    if (!bitmap)
        return false;
    std::unique_ptr<CDIBWrapper> dib;
    {
        // GDI+ requires the GDI bitmap to outlive the Bitmap object made from it, so the inner
        // scope ends the picture before DeleteObject. The wrapper is declared outside because it
        // is needed afterwards.
        Gdiplus::Bitmap picture(bitmap, nullptr);
        dib = std::make_unique<CDIBWrapper>(picture, &CDIBWrapper::s_Allocator);
    }
    ::DeleteObject(bitmap);
    if (dib->IsEmpty())
        return false;
    const CString name = frame ? CString(frame->m_fileTitle) : CString();
    auto* image = new CGplusImage(dib.release(), name);
    PreviewPictureWindow* window = FindSnapshotPreviewWindow();
    if (!window)
        window = new PreviewPictureWindow(document);
    // The window owns the picture from here on, and frees it when it cannot show it.
    if (window->SetSnapshotImage(image))
        return true;
    // This also takes down a preview window that was already open before the call.
    DestroyWindowOrDelete(window);
    return false;
}

bool ActionRoutineSnapshot::ExeObject::Save(ThermoDoc* document, CThermo* frame, int format, bool jpegPreview)
{
    if (!document || !m_location)
        return false;
    // Without a frame the file name is made from time 0 and an empty tag.
    const double time = frame ? frame->m_dateTime : 0.0;
    const CString extension = format == SnapshotActionRoutineParams::kOwnFormat
                                  ? CString(SnapshotActionRoutineParams::kOwnExtension)
                                  : ExtByFormat(static_cast<e_ExportFormat>(format));
    // A preview of a JPEG snapshot would have the same path as the snapshot itself, so it is
    // dropped.
    const bool withPreview = format != EXPORT_JPEG && jpegPreview;
    // A snapshot never overwrites an earlier one: a name whose files exist is made again with a
    // raised count.
    const CString frameTag = frame ? frame->GetMessageText() : CString();
    // With a preview both extensions are passed, so that image and preview share one base name
    // under which neither file exists yet.
    CString base = withPreview ? m_location->MakeFreeFilePath(time, frameTag, {extension, ExtByFormat(EXPORT_JPEG)})
                               : m_location->MakeFreeFilePath(time, frameTag, {extension});
    // No free name was found: the log names the plain path instead, and neither a folder nor a
    // file is made.
    if (base.IsEmpty())
    {
        LogSnapshotFailure(m_location->MakeFilePath(time, frameTag) + "." + extension, CString(), CString());
        return false;
    }
    EnsureSnapshotFolder(base);
    // Has to exist before the first saver runs, and lives to the end of Save, so it covers the
    // preview as well.
    SnapshotMessageCapture capture;
    const CString path = base + "." + extension;
    CString error;
    bool saved = false;
    bool posted = false;
    switch (format)
    {
    case SnapshotActionRoutineParams::kOwnFormat:
        saved = document->SaveImageAs(path, 0, 0) != 0;
        break;
    case EXPORT_JPEG:
        saved = ImageExporter(document, 0).ExportToFile(path, EXPORT_JPEG, 2, 1) != 0;
        break;
    case EXPORT_TEXT:
    case EXPORT_CSV:
    case EXPORT_BINARY:
        // True means only that the worker took the job. The error text stays empty when the
        // thermogram could not be copied.
        saved = posted = PostExport(document->GetThermo(), path, format, error);
        break;
    default:
        break;
    }
    if (!saved)
    {
        // For the own format and JPEG the cause can come from a caught message box, for an export
        // from the error text.
        LogSnapshotFailure(path, capture.GetLastMessage(), error);
        return false;
    }
    // A posted export tells its own outcome once the file is complete.
    if (!posted)
        LogSnapshotSaved(path);
    if (withPreview)
    {
        const CString jpegPath = base + "." + ExtByFormat(EXPORT_JPEG);
        // A failed preview gets an entry of its own, but the result stays true, since the main
        // image is saved or already posted.
        if (!ImageExporter(document, 0).ExportToFile(jpegPath, EXPORT_JPEG, 2, 1))
            SystemLog::Instance().AddError(TranslateText("QV002224", "An error occurred while saving jpeg preview") +
                                               ": " + jpegPath,
                                           SnapshotUtcNow());
    }
    return true;
}

bool ActionRoutineSnapshot::ExeObject::PostExport(CThermo* thermo, const CString& path, int format, CString& error)
{
    // The job works on its own copy with the pixels, so it does not depend on the document's
    // thermogram after this method returns.
    CRefcountPtr<CThermo> copy = CopyFrameWithPixels(thermo);
    if (!copy)
        return false;
    AsyncWorker& worker = m_session->GetWorker();
    // Tested before the disk is touched, so this refusal leaves no file behind. Post can still
    // refuse further down.
    if (worker.IsTypeRunning(kSaveJobType))
    {
        error = TranslateText("QV002934", "Previous snapshot operation is still running.");
        return false;
    }
    // The path is tried on a sibling, which the export fills and then renames over the target: a
    // failed export leaves an existing file as it was.
    auto file = std::make_shared<SnapshotPartialFile>(path + ".saving");
    try
    {
        // Making the file here brings a missing folder or missing rights to light before anything
        // is posted, with the reason in error. It is closed at once because it is opened
        // exclusively and the export has to write to the same path.
        CFile probe(file->GetPath().GetString(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        probe.Close();
    }
    catch (CException* e)
    {
        error = GetErrorString(e);
        e->Delete();
        return false;
    }
    // The job shares the ownership of file. When Post refuses, the last reference goes with this
    // call and the destructor deletes the empty sibling.
    if (!worker.Post(kSaveJobType, [copy, file, path, format] { RunSnapshotExport(copy, *file, path, format); }))
    {
        error = TranslateText("QV002934", "Previous snapshot operation is still running.");
        return false;
    }
    return true;
}
} // namespace quarnet
