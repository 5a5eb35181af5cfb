/*
 * Brings the program into its working state: camera connected, automation running, further
 * instances started, screen locked if asked for. Run does this from the stored settings, while
 * StartProject does it for a named project and first takes the old one down. Both go through
 * StartImageAcquisition and then StartAutomation, in this order, and each of these accepts that
 * its part is already running. The start choices belong to the project, whereas password lock and
 * instance count are kept in the registry. The functions at the end take the camera and automation
 * down again.
 */
#include "korvalis/automation/RealtimeAutoStart.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "basalt/CSV.h"
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/IStreamBinary.h"
#include "basalt/MainAppProfileSentry.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ModuleReloader.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/ImageStream.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/shell/PasswordLockDialog.h"
#include "win/FileSystem.h"

#include <utility>

namespace quarnet
{
namespace
{
const char* const kAutoStartSection = "AutoStart";

// Built at first use and empty until SetSwitchHoldMaker fills it, which is why StartProject tests
// it before the call.
RealtimeAutoStart::SwitchHoldMaker& SwitchHoldMakerSlot()
{
    static RealtimeAutoStart::SwitchHoldMaker maker;
    return maker;
}

// Loads the project's analysis collection file into the live document's collection; a project
// without one starts with an empty collection. False with the collection's error text.
bool LoadProjectCollection(ThermoDoc& document, const CString& path, CString& error)
{
    CCollection* collection = document.GetCollection();
    // Without a collection there is nothing to load into, and this counts as success.
    if (!collection)
        return true;
    if (GetFileAttributes(path.GetString()) == INVALID_FILE_ATTRIBUTES)
    {
        // Emptied on purpose: otherwise the collection of the project that was open before would
        // stay in the document.
        collection->Reset();
        return true;
    }
    try
    {
        // An image stream file carries the collection as one record among others; any other file
        // is read as text.
        if (CImageStreamInfo::IsImageStreamFile(path))
        {
            CIStreamBinary stream(path.GetString());
            CImageStreamReader reader(&stream);
            // The reader works on the same stream, so this search positions it for LoadFromStream
            // below and has to come first.
            reader.SeekRecord("plenarix_collection");
            if (collection->LoadFromStream(&stream))
                return true;
        }
        else if (collection->LoadFromText(path))
            return true;
        // Reached when a load returned false. A load that throws sets its own text in the handler,
        // and both ways end in returning false.
        error = collection->GetLastError();
    }
    catch (CException* e)
    {
        error = GetErrorString(e);
        e->Delete();
    }
    return false;
}

// Whether a switch to another project would drop unsaved edits of the project or the open image
// set.
bool ProjectSwitchLosesEdits()
{
    if (ProjectManager::Instance().IsModified())
        return true;
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    return document && document->IsModified();
}
} // namespace

RealtimeAutoStart& RealtimeAutoStart::Instance()
{
    static RealtimeAutoStart instance;
    return instance;
}

RealtimeAutoStart::RealtimeAutoStart()
{
    // The flag records the registration, so the destructor takes back just what was done here.
    ProjectManager::AddObserver(*this);
    m_observing = true;
    Load();
}

RealtimeAutoStart::~RealtimeAutoStart()
{
    if (m_observing)
        ProjectManager::RemoveObserver(*this);
}

void RealtimeAutoStart::SetSwitchHoldMaker(SwitchHoldMaker maker)
{
    SwitchHoldMakerSlot() = std::move(maker);
}

// Without the section or its values, the defaults are 1 for the acquisition and 0 for automation:
// the camera is connected, but automation does not start by itself.
void RealtimeAutoStart::Load()
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetMasterSection(kAutoStartSection);
    m_startImageAcquisition = section ? section->GetProfileInt("StartImageAcquisition", 1) : 1;
    m_startProcessControlMode = section ? section->GetProfileInt("StartProcessControlMode", 0) : 0;
    ReadRegistrySettings();
}

void RealtimeAutoStart::ReadRegistrySettings()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // Lives to the end of the function and so covers both reads. The current members are passed as
    // defaults, so a value missing in the registry leaves the one in memory.
    MainAppProfileSentry sentry;
    m_passwordLock = static_cast<int>(app->GetProfileInt(kAutoStartSection, "PasswordLock", m_passwordLock));
    m_programInstanceCount =
        static_cast<int>(app->GetProfileInt(kAutoStartSection, "ProgramInstanceCount", m_programInstanceCount));
}

void RealtimeAutoStart::WriteRegistrySettings()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    MainAppProfileSentry sentry;
    app->WriteProfileInt(kAutoStartSection, "PasswordLock", m_passwordLock);
    app->WriteProfileInt(kAutoStartSection, "ProgramInstanceCount", m_programInstanceCount);
}

// The registry values are written even when the project has no section to write to.
void RealtimeAutoStart::WriteProjectSettings()
{
    if (CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kAutoStartSection))
    {
        section->WriteProfileInt("StartImageAcquisition", m_startImageAcquisition);
        section->WriteProfileInt("StartProcessControlMode", m_startProcessControlMode);
    }
    WriteRegistrySettings();
}

// Reads the registry anew instead of trusting the member, so a count set meanwhile by another
// running instance is seen. The password lock is refreshed along with it.
int RealtimeAutoStart::GetProgramInstanceCount()
{
    ReadRegistrySettings();
    return m_programInstanceCount;
}

void RealtimeAutoStart::SetStartImageAcquisition(bool start)
{
    m_startImageAcquisition = start ? 1 : 0;
    WriteProjectSettings();
}

void RealtimeAutoStart::SetStartProcessControlMode(bool start)
{
    m_startProcessControlMode = start ? 1 : 0;
    WriteProjectSettings();
}

void RealtimeAutoStart::SetPasswordLock(bool lock)
{
    m_passwordLock = lock ? 1 : 0;
    WriteRegistrySettings();
}

// The count must be in the registry before StartMoreInstances, because that reads it back from
// there.
void RealtimeAutoStart::SetProgramInstanceCount(int count)
{
    m_programInstanceCount = count;
    WriteRegistrySettings();
    StartMoreInstances();
}

// Automation brings the acquisition with it, even if that is switched off. With settings 0 and 1
// the camera is started with keepTrying true, with 1 and 0 it is started with false, and with 0
// and 0 it is left alone. Automation follows if the acquisition reported success.
void RealtimeAutoStart::Run()
{
    m_ran = true;
    TraceCall("RealtimeAutoStart::Run");
    const bool startAutomation = GetStartProcessControlMode();
    bool ok = false;
    if (GetStartImageAcquisition() || startAutomation)
        ok = StartImageAcquisition(startAutomation);
    if (startAutomation && ok)
        StartAutomation();
    // Comes regardless of how the camera and automation fared. The lock dialog is last, so waiting
    // for the user holds up none of the steps before it.
    StartMoreInstances();
    if (GetPasswordLock())
        RunPasswordLockDialog();
}

// Starts at most one instance per call, however high the count is.
void RealtimeAutoStart::StartMoreInstances()
{
    const ProgramMultiInstance* instances = ProgramMultiInstance::Current();
    if (instances && instances->IsNextInstanceNeeded(GetProgramInstanceCount()))
        CModuleReloader::RunAnotherInstance(false);
}

void RealtimeAutoStart::StartProject(const CString& name)
{
    TraceCall("RealtimeAutoStart::StartProject " + name);
    ProjectManager& projects = ProjectManager::Instance();
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    // The exact name decides here. For the open project the whole switch below is skipped, and
    // just what is not running gets started.
    const bool sameProject = name == projects.GetProjectName();
    if (sameProject && document && document->GetRealtimeSupply() && ProcessControlMode::Instance().IsRunning())
        return;
    // Opening another project drops what was not saved: refused before anything stops.
    if (!sameProject && ProjectSwitchLosesEdits())
        throw new CCustomException(TranslateText("The current project has unsaved changes."));

    CWaitCursor wait;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    DAQDeviceHandle daq;
    PTZDeviceHandle ptz;
    // Keeps whatever the maker returned alive until this function ends, also by an exception. It
    // is let go earlier when the equipment changes.
    std::shared_ptr<void> hold;
    if (SwitchHoldMakerSlot())
        hold = SwitchHoldMakerSlot()();

    if (!sameProject)
    {
        // The leases keep the devices open across the stop.
        mode.AcquireExistingDAQDevice(daq.Device());
        mode.AcquirePTZDevice(ptz.Device());
        mode.Stop();
        // Noted before OpenProject replaces the current project, for the comparison below.
        const CString oldEquipment = projects.GetMasterName(true);
        try
        {
            CString error;
            projects.OpenProject(name, &error);
            if (!error.IsEmpty())
                throw new CCustomException(error);
        }
        catch (...)
        {
            // The old project may already be gone at this point, so the camera and its document
            // are closed too. The exception then goes on unchanged to the caller.
            CloseCameraConnection(true);
            throw;
        }
        // Upper and lower case do not matter: "Line1" and "LINE1" are the same equipment, and
        // camera and devices stay open.
        if (projects.GetMasterName(true).CompareNoCase(oldEquipment) != 0)
        {
            // Other equipment: the old devices close, and the camera is connected anew.
            hold.reset();
            mode.ReleaseDAQDevice(daq.Device());
            ptz.Release();
            CloseCameraConnection(true);
        }
        else if ((document = ThermoDoc::GetLastCreated()) != nullptr)
        {
            // With the same equipment the document stays, so its collection has to be exchanged
            // for the one of the new project.
            CString error;
            if (!LoadProjectCollection(*document, projects.GetCollectionPath(), error))
            {
                // A failed load may leave part of a collection, so it is emptied. The modified
                // flag is cleared as well, or the next switch would be refused for edits nobody
                // made.
                if (CCollection* collection = document->GetCollection())
                    collection->Reset();
                document->SetModifiedFlag(FALSE);
                throw new CCustomException(TranslateText("QV002353", "Loading analysis collection failed.") + " " +
                                           error);
            }
            document->SetModifiedFlag(FALSE);
        }
    }
    // Asks for keepTrying, as Run does when automation is to follow. With a supply still in place
    // it is reused, otherwise the camera is connected anew.
    if (!StartImageAcquisition(true))
        throw new CCustomException(TranslateText("QV002350", "Image acquisition did not start."));
    if (!StartAutomation())
        throw new CCustomException(TranslateText("QV002351", "Automation mode did not start."));
}

// Reuses the supply of the live document if there is one, and connects the camera otherwise. The
// argument matters for connecting alone; a supply that fails to start is not tried again here.
bool StartImageAcquisition(bool keepTrying)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr)
    {
        // The layout and conditions of the (new) project compose the frames from here on.
        if (ImageRecomposer* recomposer = supply->GetRecomposer())
        {
            try
            {
                recomposer->Reload();
            }
            catch (CException* e)
            {
                // A condition that cannot be activated again leaves its panels as they were; the
                // frames still come.
                LogAutoStartFailure(GetErrorString(e));
                e->Delete();
            }
        }
        try
        {
            // The (new) project's rates, averaging and history length, shown by the camera status
            // page when it follows this supply; a running acquisition restarts with them.
            if (CameraLinkStatusDialog* page = CameraLinkStatusDialog::FindFollowing(supply))
                page->ReloadSettings();
            else
                ReloadCameraLinkSettings(*supply);
            if (!supply->IsAcquiring())
                supply->StartAcquisition();
        }
        catch (CException* e)
        {
            // A camera that does not start again leaves the supply stopped.
            LogAutoStartFailure(GetErrorString(e));
            e->Delete();
            return false;
        }
        // Comes after the start of the acquisition, so a supply that failed to start is not
        // switched to live.
        if (!supply->IsLive())
            supply->SetLive(1);
        return true;
    }
    return ConnectCamera(keepTrying);
}

// Automation that already runs counts as success, so a repeated call does no harm.
bool StartAutomation()
{
    if (ProcessControlMode::Instance().IsRunning())
        return true;
    return StartAutomationMode();
}

void CloseCameraConnection(bool closeDocument)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (!document)
        return;
    CWaitCursor wait;
    // The supply is taken from the document in both cases. With closeDocument the document then
    // closes without asking, and its unsaved edits are lost.
    document->SetRealtimeSupply(nullptr);
    if (closeDocument)
        ThermoDocFileCommands(document).CloseWithoutSaving();
}

void DisconnectCamera()
{
    CloseCameraConnection(false);
}

// After the disconnect the document has no supply, so StartImageAcquisition goes on to
// ConnectCamera. Its result is not passed on.
void ReconnectCamera()
{
    DisconnectCamera();
    StartImageAcquisition(false);
}

void StopAutomationAndAcquisition()
{
    CWaitCursor wait;
    // Automation stops first, while the camera is still connected.
    ProcessControlMode::Instance().Stop();
    DisconnectCamera();
}

void FreeDAQDeviceCache()
{
    RealtimeFactory::Instance().FreeDAQDeviceCache();
}
} // namespace quarnet
