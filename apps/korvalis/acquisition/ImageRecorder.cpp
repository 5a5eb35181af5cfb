#include "korvalis/acquisition/ImageRecorder.h"

#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/FolderPaths.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "feedcore/PreloadImageOverlappedSaver.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/FileSystem.h"
#include "win/Sync.h"
#include "win/Time.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
constexpr int kMaxPendingWrites = 150;
constexpr int kMaxFramesAround = 100;
constexpr const char* kCollectionExtension = "cltsq";

CString DirectoryError(const CString& path)
{
    CString text;
    text.Format(TranslateText("SD082", "Failed to create directory: '%s'.").GetString(), path.GetString());
    return text;
}

// The frame's local time and message text, as file names use them.
void FrameNameValues(CPreloadImage* image, double& localTime, CString& text)
{
    const CThermo* header = image ? image->GetHeader() : nullptr;
    localTime = header ? header->m_dateTime : 0;
    text = header ? header->GetMessageText() : CString();
}

double FrameUtcTime(CPreloadImage* image)
{
    const CThermo* header = image ? image->GetHeader() : nullptr;
    return header ? header->UTCDateTime() : 0;
}

// The room a recorded frame takes: its pixels, and beyond them its header, the sequence's frame
// table and the collection saved beside it.
uint64_t RecordedFrameBytes(const CThermo* frame)
{
    constexpr uint64_t kBeyondPixels = 64 * 1024;
    if (!frame || frame->m_height <= 0 || frame->RawDataWidth() <= 0)
        return kBeyondPixels;
    return static_cast<uint64_t>(frame->RawDataWidth()) * static_cast<uint64_t>(frame->m_height) * sizeof(WORD) +
           kBeyondPixels;
}

// What a path names now (a link itself, not what it leads to); unknown when it names nothing.
ImageCollector::FileIdentity RecorderFileIdentity(const CString& path)
{
    ImageCollector::FileIdentity identity;
    struct stat st = {};
    if (!path.IsEmpty() && ::lstat(win::ToNativePath(path).GetString(), &st) == 0)
        identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
    return identity;
}

bool SameRecorderFile(const ImageCollector::FileIdentity& a, const ImageCollector::FileIdentity& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}
} // namespace

// ---- state texts

CString GetImageRecorderStateName(int state)
{
    switch (state)
    {
    case e_RecorderNotStarted:
    case e_RecorderWaiting:
        return TranslateText("QV001900", "Waiting");
    case e_RecorderRecording:
        return TranslateText("QV001901", "Recording");
    case e_RecorderAfterStop:
        return TranslateText("QV001902", "Recording P.S.");
    case e_RecorderPaused:
        return TranslateText("QV001903", "Paused");
    case e_RecorderError:
        return TranslateText("L0119", "Error");
    default:
        return TranslateText("L0121", "Stopped");
    }
}

void GetImageRecorderStateColors(int state, COLORREF& text, COLORREF& background)
{
    const COLORREF white = RGB(255, 255, 255);
    switch (state)
    {
    case e_RecorderWaiting:
        text = white;
        background = RGB(82, 125, 117);
        return;
    case e_RecorderRecording:
    case e_RecorderAfterStop:
    case e_RecorderPaused:
        text = white;
        background = RGB(89, 89, 171);
        return;
    case e_RecorderError:
        text = white;
        background = RGB(193, 64, 64);
        return;
    default:
        text = ::GetSysColor(COLOR_BTNTEXT);
        background = ::GetSysColor(COLOR_BTNFACE);
        return;
    }
}

// ---- collector

ImageCollector::ImageCollector(ThermoDoc* document, const ImageRecorderParameters& parameters)
    : m_document(document), m_parameters(parameters),
      m_saver(std::make_unique<PreloadImageOverlappedSaver>(kMaxPendingWrites,
                                                            PreloadImageOverlappedSaver::e_OverrunRefuse))
{
    if (!m_parameters.location || !m_parameters.location->GetLocation())
        throw new CInvalidArgException();
    CString message;
    if (!m_parameters.location->GetLocation()->Validate(&message))
        throw new CCustomException(message);
    m_parameters.framesAfter = std::clamp(m_parameters.framesAfter, 0, kMaxFramesAround);
    m_parameters.framesBefore = std::clamp(m_parameters.framesBefore, 0, kMaxFramesAround);
    const CString directory = m_parameters.location->GetLocation()->GetDirectory();
    if (!CreatePath(directory))
        throw new CCustomException(DirectoryError(directory));
    m_saver->SetOverrunAction(PreloadImageOverlappedSaver::e_OverrunWait);
    m_sieve.SetSpeed(m_parameters.frameRate);
}

ImageCollector::~ImageCollector()
{
    Finish();
    m_saver->SetEventHandler(nullptr, 0);
    m_saver.reset();
}

void ImageCollector::Finish()
{
    StopRecording(false);
    // A file that the location holds over the cycles closes here.
    CloseOutput();
}

void ImageCollector::CloseOutput()
{
    // The writer is closed here, after its last frame, and not by its last reference on the
    // saver's thread: a file that could not be completed is reported.
    m_saver->WaitAllPendingOperation();
    CString text;
    CKaloSqWriter::e_Fate fate = CKaloSqWriter::e_FileKept;
    if (m_writer)
    {
        if (!m_writer->Close())
            text = m_writer->GetLastError();
        fate = m_writer->GetFate();
    }
    else if (m_folderReady)
        fate = CloseFolder();
    m_writer = nullptr;
    m_folderReady = 0;
    if (!m_outputPath.IsEmpty())
    {
        if (fate == CKaloSqWriter::e_FileDiscarded)
        {
            // Nothing was kept: the collection goes with the output, and the name is handed out
            // again, so that a target that refuses frames is retried under the same name. Once the
            // failure that emptied it has been told, the counts of the close add nothing.
            RemoveCollection();
            m_parameters.location->TakeBackLastClaim();
            if (!m_reported.IsEmpty() && text.Left(m_reported.GetLength()) == m_reported)
                text.Empty();
        }
        else if (fate == CKaloSqWriter::e_FileLost)
        {
            // Whatever stands at the output's path now is someone else's, and so is its name.
            if (text.IsEmpty() && m_outputFrames > 0)
                text = RemovedWhileRecordedText(m_outputPath, m_outputFrames);
        }
        else if (!m_collectionError.IsEmpty())
        {
            // The recording went on without its analysis objects: the loss is written down.
            FILETIME now;
            ::GetSystemTimeAsFileTime(&now);
            SystemLog::Instance().AddError(m_collectionError, now);
        }
        m_outputPath.Empty();
        m_collectionPath.Empty();
        m_collectionError.Empty();
        m_outputIdentity = {};
        m_collectionIdentity = {};
        m_outputFrames = 0;
    }
    if (!text.IsEmpty())
        m_closeError = m_closeError.IsEmpty() ? text : m_closeError + "\n" + text;
}

CKaloSqWriter::e_Fate ImageCollector::CloseFolder()
{
    if (!SameRecorderFile(RecorderFileIdentity(m_outputPath), m_outputIdentity))
        return CKaloSqWriter::e_FileLost;
    // A frames folder is empty when nothing but its collection stands in it.
    const std::string folder = win::ToNativePath(m_outputPath).str();
    const std::string collection = win::ToNativePath(m_collectionPath).str();
    std::error_code error;
    bool empty = true;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().string() != collection)
            empty = false;
    if (error || !empty)
        return CKaloSqWriter::e_FileKept;
    RemoveCollection();
    return ::rmdir(folder.c_str()) == 0 ? CKaloSqWriter::e_FileDiscarded : CKaloSqWriter::e_FileKept;
}

void ImageCollector::RemoveCollection()
{
    if (SameRecorderFile(RecorderFileIdentity(m_collectionPath), m_collectionIdentity))
        ::unlink(win::ToNativePath(m_collectionPath).GetString());
    m_collectionIdentity = {};
}

bool ImageCollector::HasFlag(int mask) const
{
    return m_parameters.location->GetLocation()->HasFlag(mask);
}

void ImageCollector::StartRecording()
{
    m_paused = 0;
    if (m_recording)
        return;
    m_recording = 1;
    m_framesAfterLeft = 0;
    CloseIfDone();
    m_error.ResetLastError();
    m_saver->ResetLastError();
    if (!m_writer && !m_folderReady)
        SaveFramesBefore();
    m_sieve.OnStart();
}

void ImageCollector::StopRecording(bool keepFramesAfter)
{
    if (m_recording)
    {
        m_recording = 0;
        m_framesAfterLeft = (m_paused || !keepFramesAfter) ? 0 : m_parameters.framesAfter;
        m_paused = 0;
    }
    else if (!keepFramesAfter)
    {
        m_framesAfterLeft = 0;
        m_paused = 0;
    }
    CloseIfDone();
}

void ImageCollector::SetPaused(bool paused)
{
    m_paused = paused ? 1 : 0;
}

bool ImageCollector::OnFrame(const CRefcountPtr<CPreloadImage>& image)
{
    if (m_recording)
        return SaveFrame(image, true);
    if (m_framesAfterLeft > 0 && SaveFrame(image, true))
    {
        // An observer may have dropped the remaining frames while this one was stored.
        if (m_framesAfterLeft > 0 && --m_framesAfterLeft == 0)
        {
            CloseIfDone();
            Fire(&ImageCollectorEventSink::OnRecordingAfterStopFinished, this);
            ReportErrors();
        }
        return true;
    }
    return false;
}

bool ImageCollector::SaveFrame(const CRefcountPtr<CPreloadImage>& image, bool thin)
{
    if (!image)
        return false;
    if (thin && m_parameters.frameRate != 0)
    {
        int drop = 0;
        m_sieve.OnEvent(FrameUtcTime(image), drop);
        if (drop)
            return false;
    }
    if (m_paused)
        return false;

    // Each frame is written with the corrections and the palette range shown when it came.
    auto restore = std::make_shared<ThermoRestorePoint>();
    if (m_document)
    {
        if (CCorrectParameterSet* set = m_document->GetCorrectParameterSet())
            set->CreateRestorePoint(m_document->GetThermo(), *restore);
        if (PalScale* scale = m_document->GetPalScale())
            CCorrectParameterSet::AddRestoreValues(*scale, *restore);
    }

    bool stored = false;
    if (HasFlag(RecordingLocation::kFramesInOneFile))
    {
        if (!m_writer)
            OpenSequence(image);
        if (m_writer)
            stored = m_saver->SaveImage(m_writer, image, restore);
    }
    else
    {
        if (!m_folderReady)
            PrepareFolder(image);
        if (m_folderReady)
        {
            double time = 0;
            CString text;
            FrameNameValues(image, time, text);
            stored = m_saver->SaveImage(m_parameters.location->MakeFramePath(time, text), image, restore);
        }
    }
    if (stored)
        ++m_outputFrames;
    ReportRate();
    // An observer may end the attachment on an error; nothing of the collector is used afterwards.
    ReportErrors();
    return stored;
}

void ImageCollector::SaveFramesBefore()
{
    if (m_parameters.framesBefore <= 0 || !m_document)
        return;
    CSieveSpeedByExternalClock sieve;
    sieve.SetSpeed(m_parameters.frameRate);
    std::vector<CRefcountPtr<CPreloadImage>> kept;
    ImageSequence* history = m_document->GetImageSequence();
    const int count = history ? history->GetFrameCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        CPreloadImage* image = history->GetFrame(i);
        if (!image)
            continue;
        if (m_parameters.frameRate != 0)
        {
            int drop = 0;
            sieve.OnEvent(FrameUtcTime(image), drop);
            if (drop)
                continue;
        }
        kept.emplace_back(image);
    }
    const size_t take = std::min(kept.size(), static_cast<size_t>(m_parameters.framesBefore));
    for (size_t i = kept.size() - take; i < kept.size(); ++i)
        SaveFrame(kept[i], false);
}

void ImageCollector::CloseIfDone()
{
    if (m_framesAfterLeft > 0 || HasFlag(RecordingLocation::kCyclesTogether))
        return;
    CloseOutput();
    Fire(&ImageCollectorEventSink::OnFileChanged, this, CString());
}

void ImageCollector::SaveCollection(const CString& path)
{
    m_collectionPath = path;
    m_collectionError.Empty();
    m_collectionIdentity = {};
    CCollection* collection = m_document ? m_document->GetCollection() : nullptr;
    if (!collection)
        return;
    if (collection->SaveToText(path, false))
    {
        // Only this file goes with an output that keeps nothing.
        m_collectionIdentity = RecorderFileIdentity(path);
        return;
    }
    // Written down when the output closes having kept frames; an output that keeps none goes
    // with its collection, and its own failure is what is told.
    m_collectionError.Format(TranslateText("Failed to save the analysis objects of the recording to '%s'.").GetString(),
                             path.GetString());
    const CString reason = collection->GetLastError();
    if (!reason.IsEmpty())
        m_collectionError += " " + reason;
}

void ImageCollector::OpenSequence(const CRefcountPtr<CPreloadImage>& image)
{
    try
    {
        double time = 0;
        CString text;
        FrameNameValues(image, time, text);
        CKaloSqWriter::factory* factory = CKaloSqManager::GetSequenceWriter();
        if (!factory)
            throw new CCustomException(TranslateText("No sequence format can be written."));
        // An earlier recording of the computed name (its sequence file or its collection) is never
        // overwritten, not even one that appears meanwhile: the writer makes its file new, and
        // writes into the very file it made.
        CString path;
        CString refused;
        CRefcountPtr<CKaloSqWriter> writer = m_parameters.location->ClaimSequenceFile(
            time, text, *factory, {CString(kCollectionExtension)}, path, refused);
        if (!writer)
            throw new CCustomException(refused);
        m_outputPath = path;
        m_outputFrames = 0;
        CString base;
        SplitName2(path, &base, nullptr);
        SaveCollection(AddExtension(base, kCollectionExtension));
        m_writer = writer;
        Fire(&ImageCollectorEventSink::OnFileChanged, this, path);
    }
    catch (CException* e)
    {
        m_error.SetLastError(win::ExceptionMessage(e));
        e->Delete();
        m_writer = nullptr;
    }
}

void ImageCollector::PrepareFolder(const CRefcountPtr<CPreloadImage>& image)
{
    double time = 0;
    CString text;
    FrameNameValues(image, time, text);
    // The frames of an earlier recording stay as they are: a folder that exists is passed by.
    const CString path = m_parameters.location->MakeFreeFilePath(time, text, {CString()});
    if (!path.IsEmpty())
        CreatePath(path);
    struct stat made = {};
    if (path.IsEmpty() || ::lstat(win::ToNativePath(path).GetString(), &made) != 0 || !S_ISDIR(made.st_mode))
    {
        m_error.SetLastError(DirectoryError(path));
        // Tried again under the same name.
        m_parameters.location->TakeBackLastClaim();
        return;
    }
    m_outputPath = path;
    m_outputIdentity = RecorderFileIdentity(path);
    m_outputFrames = 0;
    // A file named by the extension alone: opened as a sequence, the folder finds its objects there.
    SaveCollection(AddExtension(path + "/", kCollectionExtension));
    m_folderReady = 1;
    Fire(&ImageCollectorEventSink::OnFileChanged, this, path);
}

void ImageCollector::ReportRate()
{
    if (m_restartRate)
    {
        m_saver->RestartFrameRate();
        m_restartRate = 0;
        return;
    }
    double fps = 0;
    if (m_saver->MeasureFrameRate(fps))
        Fire(&ImageCollectorEventSink::OnFrameRateMeasured, this, fps);
}

void ImageCollector::ReportErrors()
{
    const CString text = TakeErrors();
    if (!text.IsEmpty())
        Fire(&ImageCollectorEventSink::OnError, this, text);
}

CString ImageCollector::TakeErrors()
{
    CString text = m_error.GetLastError();
    if (!text.IsEmpty())
        m_error.ResetLastError();
    else
    {
        text = m_saver->GetLastError();
        if (!text.IsEmpty())
            m_saver->ResetLastError();
    }
    // What closing a file found comes with them: what the file kept and what it lost.
    if (!m_closeError.IsEmpty())
    {
        // It repeats the failure that ended a sequence file: told once.
        const bool repeated = !text.IsEmpty() && m_closeError.Left(text.GetLength()) == text;
        text = text.IsEmpty() || repeated ? m_closeError : text + "\n" + m_closeError;
        m_closeError.Empty();
    }
    if (!text.IsEmpty())
        m_reported = text;
    return text;
}

CString ImageCollector::LookAtTarget(uint64_t frameBytes) const
{
    const RecordingLocation& location = *m_parameters.location->GetLocation();
    const int reason = location.LookAtFolder(frameBytes);
    if (reason == 0)
        return CString();
    CString text;
    text.Format(TranslateText("Cannot record into '%s': %s.").GetString(), location.GetDirectory().GetString(),
                std::strerror(reason));
    return text;
}

// ---- recorder

ImageRecorder::ImageRecorder(const ImageRecorderParameters& parameters) : m_parameters(parameters)
{
    CWinApp* app = AfxGetApp();
    m_mainThread = app && app->m_nThreadID ? app->m_nThreadID : ::GetCurrentThreadId();
    CWnd* owner = AfxGetMainWnd();
    const bool hasOwner = owner && owner->GetSafeHwnd();
    CreateEx(0, nullptr, "", hasOwner ? WS_CHILD : WS_POPUP, CRect(0, 0, 0, 0), hasOwner ? owner : nullptr, 0);
}

ImageRecorder::~ImageRecorder()
{
    Stop();
    m_retired.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

bool ImageRecorder::Start(ThermoDoc* document, RealtimeSupply* supply)
{
    if (IsStarted())
        Stop();
    try
    {
        m_collector = std::make_unique<ImageCollector>(document, m_parameters);
    }
    catch (CException* e)
    {
        SetLastError(win::ExceptionMessage(e));
        e->Delete();
        return false;
    }
    m_collector->AddSink(*static_cast<ImageCollectorEventSink*>(this));
    m_document = document;
    m_supply = supply;
    if (m_supply)
        m_supply->AddSink(*static_cast<RealtimeSupplyEventSink*>(this));
    Fire(&ImageRecorderEventSink::OnStarted, this);
    if (m_parameters.stopTrigger)
    {
        m_parameters.stopTrigger->AlterListener(this, true);
        m_parameters.stopTrigger->Deactivate();
    }
    if (m_parameters.startTrigger)
    {
        m_parameters.startTrigger->AlterListener(this, true);
        m_parameters.startTrigger->Activate(nullptr);
    }
    return true;
}

void ImageRecorder::Stop()
{
    if (!IsStarted())
        return;
    for (ActionTrigger* trigger : {static_cast<ActionTrigger*>(m_parameters.startTrigger),
                                   static_cast<ActionTrigger*>(m_parameters.stopTrigger)})
        if (trigger)
        {
            trigger->Deactivate();
            trigger->AlterListener(this, false);
        }
    if (m_supply)
        m_supply->RemoveSink(*static_cast<RealtimeSupplyEventSink*>(this));
    m_supply = nullptr;
    m_document = nullptr;
    m_saverMeasuredRate = 0;
    std::unique_ptr<ImageCollector> collector = std::move(m_collector);
    collector->RemoveSink(*static_cast<ImageCollectorEventSink*>(this));
    // The output ends before the observers hear of the stop, so what its last writes and the
    // file's completion found (a disk that filled meanwhile) reaches them first.
    collector->Finish();
    const CString errors = collector->TakeErrors();
    if (m_collectorCalls > 0)
        m_retired = std::move(collector); // a call into it is still running: it goes after that
    else
        collector.reset();
    if (!errors.IsEmpty())
        Fire(&ImageRecorderEventSink::OnError, this, errors);
    Fire(&ImageRecorderEventSink::OnFileChanged, this, CString());
    Fire(&ImageRecorderEventSink::OnStopped, this);
}

void ImageRecorder::EnterCollector()
{
    ++m_collectorCalls;
}

void ImageRecorder::LeaveCollector()
{
    if (--m_collectorCalls == 0)
        m_retired.reset();
}

void ImageRecorder::StartRecording()
{
    if (m_collector)
    {
        // Observers may stop the recorder meanwhile; the collector stays until this call is done.
        EnterCollector();
        m_collector->StartRecording();
        Fire(&ImageRecorderEventSink::OnRecordingStarted, this);
        if (m_collector)
            m_collector->ReportErrors();
        LeaveCollector();
    }
    if (m_parameters.startTrigger)
        m_parameters.startTrigger->Deactivate();
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->Rearm(nullptr, 0);
}

void ImageRecorder::StopRecording(bool keepFramesAfter)
{
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->Deactivate();
    if (m_collector)
    {
        EnterCollector();
        m_collector->StopRecording(keepFramesAfter);
        Fire(&ImageRecorderEventSink::OnRecordingStopped, this, IsRecordingAfterStop() ? 1 : 0);
        // A file closed by the stop tells here what it could not keep.
        if (m_collector)
            m_collector->ReportErrors();
        LeaveCollector();
    }
    if (m_parameters.cycle && m_parameters.startTrigger)
        m_parameters.startTrigger->Rearm(nullptr, 0);
}

void ImageRecorder::SetPaused(bool paused)
{
    if (!m_collector)
        return;
    const bool was = IsPaused();
    m_collector->SetPaused(m_collector->IsRecording() && paused);
    if (IsPaused() != was)
        Fire(&ImageRecorderEventSink::OnPausedChanged, this, IsPaused() ? 1 : 0);
}

bool ImageRecorder::IsRecording() const
{
    return m_collector && m_collector->IsRecording();
}

bool ImageRecorder::IsRecordingAfterStop() const
{
    return m_collector && m_collector->IsRecordingAfterStop();
}

bool ImageRecorder::IsPaused() const
{
    return m_collector && m_collector->IsPaused();
}

int ImageRecorder::GetState() const
{
    if (!m_collector)
        return e_RecorderNotStarted;
    if (!m_collector->IsRecording())
        return e_RecorderWaiting;
    return m_collector->IsPaused() ? e_RecorderPaused : e_RecorderRecording;
}

void ImageRecorder::OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info)
{
    if (!info.processing)
        return;
    // The triggers and observers may stop the recorder meanwhile; the recorder itself stays.
    EnterCollector();
    m_frameBytes = RecordedFrameBytes(info.frame);
    if (m_parameters.startTrigger)
        m_parameters.startTrigger->ProcessFrame(0, info.frame);
    const bool stored = m_collector && info.image ? m_collector->OnFrame(info.image) : false;
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->ProcessFrame(stored ? 1 : 0, info.frame);
    LeaveCollector();
}

void ImageRecorder::OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData& data)
{
    if (!IsRecording() || m_saverMeasuredRate)
        return;
    double rate = data.windowFrameRate;
    if (m_parameters.frameRate != 0 && m_parameters.frameRate < rate)
        rate = m_parameters.frameRate;
    Fire(&ImageRecorderEventSink::OnFrameRate, this, rate);
}

bool ImageRecorder::OnMainThread() const
{
    return ::GetCurrentThreadId() == m_mainThread;
}

void ImageRecorder::OnTrigger(ActionTrigger* trigger, void* context)
{
    if (OnMainThread())
    {
        HandleTrigger(trigger);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_notesLock);
        m_notes.push_back(TriggerNote{trigger, false, CString()});
    }
    PostMessage(kTriggerMessage, reinterpret_cast<WPARAM>(trigger), reinterpret_cast<LPARAM>(context));
}

void ImageRecorder::OnTriggerError(ActionTrigger* trigger, void* context, const CString& message)
{
    CString text;
    text.Format(TranslateText("%s trigger error: %s").GetString(), trigger ? trigger->GetName().GetString() : "",
                message.GetString());
    if (OnMainThread())
    {
        HandleTriggerError(text);
        return;
    }
    // Observers stop recordings and touch windows on an error: that belongs on the main thread, in
    // order with the trigger's other notifications.
    {
        std::lock_guard<std::mutex> guard(m_notesLock);
        m_notes.push_back(TriggerNote{trigger, true, text});
    }
    PostMessage(kTriggerMessage, reinterpret_cast<WPARAM>(trigger), reinterpret_cast<LPARAM>(context));
}

void ImageRecorder::HandleTrigger(ActionTrigger* trigger)
{
    if (!trigger)
        return;
    if (trigger == static_cast<ActionTrigger*>(m_parameters.startTrigger))
    {
        const CString refused = m_lookBeforeStart && m_collector ? m_collector->LookAtTarget(m_frameBytes) : CString();
        if (refused.IsEmpty())
        {
            StartRecording();
            return;
        }
        // Nothing is attempted on a target that cannot take the recording; the trigger waits for
        // its next signal, which finds the target taking files again.
        Fire(&ImageRecorderEventSink::OnError, this, refused);
        if (m_parameters.startTrigger)
            m_parameters.startTrigger->Rearm(nullptr, 0);
    }
    else if (trigger == static_cast<ActionTrigger*>(m_parameters.stopTrigger))
        StopRecording(true);
}

void ImageRecorder::HandleTriggerError(const CString& message)
{
    Fire(&ImageRecorderEventSink::OnError, this, message);
}

LRESULT ImageRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kTriggerMessage)
        return CWnd::WindowProc(message, wParam, lParam);
    TriggerNote note;
    {
        std::lock_guard<std::mutex> guard(m_notesLock);
        if (m_notes.empty())
            return 0;
        note = m_notes.front();
        m_notes.pop_front();
    }
    if (note.error)
        HandleTriggerError(note.message);
    else
        HandleTrigger(note.trigger);
    return 0;
}

void ImageRecorder::OnFileChanged(ImageCollector*, const CString& path)
{
    Fire(&ImageRecorderEventSink::OnFileChanged, this, path);
}

void ImageRecorder::OnFrameRateMeasured(ImageCollector*, double fps)
{
    m_saverMeasuredRate = 1;
    Fire(&ImageRecorderEventSink::OnFrameRate, this, fps);
}

void ImageRecorder::OnRecordingAfterStopFinished(ImageCollector*)
{
    Fire(&ImageRecorderEventSink::OnRecordingAfterStopFinished, this);
}

void ImageRecorder::OnError(ImageCollector*, const CString& message)
{
    Fire(&ImageRecorderEventSink::OnError, this, message);
}
} // namespace quarnet
