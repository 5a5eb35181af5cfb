/*
 * Decides how a document's analysis collection is loaded, stashed and saved while its image set is
 * opened, stepped through and closed. ChooseWorkflowKind settles a kind, and
 * WorkflowRegistry::Choose turns a kind into one of two shared stateless workflows, so lasting
 * state sits in the document, its frames and the project. The sequence workflow keeps one
 * collection for the whole set and writes it to a single file. The single-frame workflow swaps
 * collections on each frame change: edits are parked on the frame as a ConnexionMemento when it is
 * left, replayed when it is entered, and written into the image on saving. In both, the document's
 * modified flag is cleared after loading, so that it stands for later edits.
 */
#include "korvalis/document/ImageWorkflow.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ExtendedMessageBox.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/VisualThermoLoader.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ConnexionLoaders.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace quarnet
{
namespace
{
// An empty path, a folder or a failed stat counts as no file.
bool FileExists(const CString& path)
{
    struct stat info
    {
    };
    return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

// Takes both separator styles, since a path may mix them; -1 when there is neither. Callers use
// slash + 1 as the start of the name, which then gives 0.
int LastSeparator(const CString& path)
{
    return std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
}

CString FileNamePart(const CString& path)
{
    const int slash = LastSeparator(path);
    return slash < 0 ? path : path.Mid(slash + 1);
}

// 1 Yes, 2 No, 0 otherwise.
int AskSaveCollection(ThermoDoc* document)
{
    ImageSequence* set = document->GetImageSequence();
    CString text;
    if (!set->IsFileBased())
        text = FillTextPlaces(TranslateText("QV001792", "Do you want to save changes made to project '%s'?"),
                              {ProjectManager::Instance().GetProjectName()});
    else if (!set->GetSourcePath().IsEmpty())
        text =
            FillTextPlaces(TranslateText("S0223", "Do you want to save your changes to analysis collection of '%s'?"),
                           {FileNamePart(set->GetSourcePath())});
    else
        text = TranslateText("QV001793", "Do you want to save analysis collection changes?");
    // Cancel, and closing the box, end up as 0, which makes SequenceWorkflow::SaveChanges return
    // false.
    const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
    return answer == IDYES ? 1 : (answer == IDNO ? 2 : 0);
}

// Asks for a file and writes the collection there.
bool SaveCollectionAs(ThermoDoc* document)
{
    CFileDialog dialog(FALSE, "cltsq", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       "Analysis collections (*.cltsq;*.clt)|*.cltsq;*.clt||");
    // Backing out of the file dialog counts as not saved, so the caller leaves the modified flag
    // set.
    if (dialog.DoModal() != IDOK)
        return false;
    CCollection* collection = document->GetCollection();
    if (!collection->SaveToText(dialog.GetPathName(), true))
    {
        AfxMessageBox(collection->GetLastError(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Writes to the sequence's own path, even when the collection was read from the folder-wide file.
// Without such a path it falls back to asking the user. A failed write is reported here, so
// callers need only pass the false on.
bool WriteSequenceCollection(ThermoDoc* document)
{
    CString path;
    CCollection* collection = document->GetCollection();
    // A collection file that could not be read is kept as it is: the user names another file.
    if (!GetCollectionFilePath(document, &path) ||
        (!collection->GetUnreadablePath().IsEmpty() && path == collection->GetUnreadablePath()))
        return SaveCollectionAs(document);
    if (!collection->SaveToText(path, true))
    {
        AfxMessageBox(collection->GetLastError(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Null for a null frame, for a frame with nothing attached under this kind, and for an attachment
// of another type. A memento on a frame is the mark of unsaved edits that IsModified and
// SaveChanges look for.
ConnexionMemento* FrameMemento(CPreloadImage* frame)
{
    return frame ? dynamic_cast<ConnexionMemento*>(frame->GetAttachedData(kConnexionMementoKind)) : nullptr;
}

// The message goes out before the modified flag is read, so a change made while it is handled
// still gets into the memento. An unmodified document creates no memento and leaves one attached
// earlier in place. The new memento is handed to the frame and not deleted here.
void StashFrameCollection(ThermoDoc* document, CPreloadImage* frame)
{
    document->SendAppMessage(AppMsg::FrameLeaving, 0, nullptr);
    if (frame && document->IsModified())
        frame->SetAttachedData(kConnexionMementoKind, new ConnexionMemento(document));
}

// 1 write, 2 do not write, 0 cancel.
int AskSaveFrameCollection(bool several, CPreloadImage* frame, bool& yesForAll, bool& noForAll)
{
    // The caller keeps both flags across its loop over the frames, so one "for all" answer settles
    // the remaining frames without another box.
    if (yesForAll)
        return 1;
    if (noForAll)
        return 2;
    const CString text = FillTextPlaces(
        TranslateText("S0223", "Want to save your changes to analysis collection of '%s'?"), {frame->GetFileName()});
    std::vector<ExtendedButton> buttons{{IDYES, CString()}};
    if (several)
        buttons.push_back({kYesForAllButton, TranslateText("QV001950", "Yes to All")});
    buttons.push_back({IDNO, CString()});
    if (several)
        buttons.push_back({kNoForAllButton, TranslateText("QV001951", "No to All")});
    buttons.push_back({IDCANCEL, CString()});
    switch (ExtendedMessageBox(nullptr, text, MB_ICONQUESTION, buttons, IDYES))
    {
    case IDYES:
        return 1;
    case kYesForAllButton:
        yesForAll = true;
        return 1;
    case IDNO:
        return 2;
    case kNoForAllButton:
        noForAll = true;
        return 2;
    default:
        return 0;
    }
}

// The memento must stay attached until SaveConnexion has read it. Deleting it afterwards takes the
// frame off the list of unsaved ones, and the caller's pointer must not be used again.
void WriteFrameCollection(CPreloadImage* frame, ConnexionMemento* memento)
{
    frame->SaveConnexion(memento);
    frame->DeleteAttachedData(kConnexionMementoKind);
}
} // namespace

void ImageWorkflow::OnFirstFrame(ThermoDoc*) {}
void ImageWorkflow::OnRestart(ThermoDoc*) {}
void ImageWorkflow::OnEnterFrame(ThermoDoc*, CPreloadImage*, int) {}
void ImageWorkflow::OnLeaveFrame(ThermoDoc*, CPreloadImage*) {}
// Of the workflows declared here only NullWorkflow inherits this, and its type 2 makes the answer
// false; the other two override it.
bool ImageWorkflow::IsModified(ThermoDoc* document)
{
    return GetType() != 2 && document && document->IsModified();
}
// True means the caller may go on, here because there is nothing to save.
bool ImageWorkflow::SaveChanges(ThermoDoc*, CWnd*, int)
{
    return true;
}
void ImageWorkflow::OnSavedAs(ThermoDoc*, const CString&) {}

// An empty list is accepted by each workflow, since no image is there to refuse. Choose then
// returns the requested kind, or the single-frame workflow when the kind is out of range.
bool ImageWorkflow::AcceptsAllImages(const PreloadImageVector& images) const
{
    for (const auto& image : images)
        if (!AcceptsImage(image))
            return false;
    return true;
}

void SequenceWorkflow::OnFirstFrame(ThermoDoc* document)
{
    CString path;
    if (FindCollectionFileToRead(document, &path))
    {
        // When the file exists but cannot be loaded, the error goes to the system log instead of a
        // message box, and the first frame's stored collection is not tried in its place.
        CCollection* collection = document->GetCollection();
        if (!collection->LoadFromText(path))
        {
            FILETIME now{};
            GetSystemTimeAsFileTime(&now);
            SystemLog::Instance().AddError(collection->GetLastError(), now);
        }
    }
    else if (CPreloadImage* first = document->GetImageSequence()->GetFrame(0))
    {
        // Only the collection stored with the first frame; its other attachments stay unused.
        SingleFrameConnexionLoader loader(document);
        loader.BeginLoad(0xFFFFFFFEu);
        first->LoadConnexion(&loader);
        loader.EndLoad();
    }
    // Loading fills the collection just as editing would; clearing the flag last keeps the loaded
    // state from being offered for saving.
    document->SetModifiedFlag(FALSE);
}

namespace
{
// Frame data: where the frame's visual photo is read from, found once per frame (each look-up
// reads the folder and the file, too slow to repeat for every frame during playback).
constexpr int kVisualPathKind = 2;
struct VisualPathData : IDestroyable
{
    explicit VisualPathData(const CString& p) : path(p) {}
    CString path;
};

// The image set as the visual-photo lookup walks it.
class SequencePreloadImageList : public PreloadImageList
{
public:
    // The set is borrowed, not owned, so the list must not outlive it; OnEnterFrame keeps it as a
    // local.
    explicit SequencePreloadImageList(ImageSequence* set) : m_set(set) {}
    int GetImageCount() override { return m_set->GetFrameCount(); }
    CPreloadImage* GetImage(int index) override { return m_set->GetFrame(index); }
    CString GetVisualPath(int index) override
    {
        // An entry with an empty path counts as known too, so a frame found to have no photo is
        // not searched again.
        if (auto* known = dynamic_cast<VisualPathData*>(m_set->GetFrameData(index, kVisualPathKind)))
            return known->path;
        const CString path = PreloadImageList::GetVisualPath(index);
        m_set->SetFrameData(index, kVisualPathKind, new VisualPathData(path));
        return path;
    }

private:
    ImageSequence* m_set;
};

// The photo's placement over the infrared image; the blending settings stay the user's.
void CopyMainAlignment(CKaloVisualLayerInfo& to, const CKaloVisualLayerInfo& from)
{
    to.m_sourceWidth = from.m_sourceWidth;
    to.m_sourceHeight = from.m_sourceHeight;
    to.m_kaloRectLeft = from.m_kaloRectLeft;
    to.m_kaloRectTop = from.m_kaloRectTop;
    to.m_kaloRectRight = from.m_kaloRectRight;
    to.m_kaloRectBottom = from.m_kaloRectBottom;
}

// False as well when the running application is not a KorvalisApp, or there is none.
bool IsRealtimeMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Realtime;
}
} // namespace

// Tries the visual photo first and the frame's stored connexion only when no photo could be
// loaded. A null frame changes nothing.
void SequenceWorkflow::OnEnterFrame(ThermoDoc* document, CPreloadImage* frame, int quiet)
{
    if (!frame)
        return;
    // The image that carries the photo: live, the frame itself only; otherwise the nearest frame
    // with one.
    SequencePreloadImageList list(document->GetImageSequence());
    const int index = document->GetCurrentFrameIndex();
    // The index and the pointer go together: an index of 0 or more names a carrier within the set,
    // -1 with a pointer is a live frame outside it, and -1 with null means no photo. The path
    // check and LoadVisual below depend on this.
    int carrierIndex = -1;
    CPreloadImage* carrier = nullptr;
    if (!IsRealtimeMode())
        carrierIndex = VisualThermoLoader::FindNeighborIndexWithVisual(index, list);
    else if (list.GetImage(index) == frame)
        carrierIndex = list.GetVisualPath(index).IsEmpty() ? -1 : index;
    else if (VisualThermoLoader::IsWithVisual(frame))
        carrier = frame; // a live frame outside the set
    if (carrierIndex >= 0)
        carrier = list.GetImage(carrierIndex);
    // With quiet set, a carrier whose path equals the one on show ends the call early. If frames
    // 10 to 19 all find their photo at frame 10, it is loaded once and then left alone for the
    // other nine.
    PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
    // While following frames, a photo already on show is kept as it is.
    if (quiet && window && carrier &&
        window->GetVisualItemPath() ==
            (carrierIndex >= 0 ? list.GetVisualPath(carrierIndex) : VisualThermoLoader::GetVisualPath(carrier)))
        return;
    VisualPhoto photo;
    if (carrier && VisualThermoLoader::LoadVisual(carrier, carrierIndex, list, &photo))
    {
        if (!window)
            window = new PreviewPictureWindow(document);
        if (!window->SetVisualImage(photo.path, quiet ? 3 : 1))
        {
            // A window that refuses the image is removed even if it was already open, and the
            // frame's stored connexion is not tried after that.
            DestroyPreviewPictureWindow(window);
            return;
        }
        window->UpdateNow();
        if (photo.hasLayer)
        {
            // The current settings are read first so that only the placement fields differ when
            // they are written back. A document without settings takes the photo's layer whole.
            CKaloVisualLayerInfo settings;
            if (document->GetVisualLayerInfo(settings))
            {
                CopyMainAlignment(settings, photo.layer);
                document->SetVisualLayerInfo(settings, false);
            }
            else
                document->SetVisualLayerInfo(photo.layer, false);
        }
        return;
    }
    // The loader starts from the window already open, if there is one. Its own window is asked for
    // afterwards because the local pointer may be null; when no preview was shown, that window is
    // destroyed so an earlier frame's photo does not stay up.
    SequenceConnexionLoader loader(document, quiet, window);
    frame->LoadConnexion(&loader);
    if (!loader.IsPreviewShown() && loader.GetWindow())
        DestroyPreviewPictureWindow(loader.GetWindow());
}

// A set that is not file based belongs to the current project, so unsaved project changes count
// here as well.
bool SequenceWorkflow::IsModified(ThermoDoc* document)
{
    if (document->IsModified())
        return true;
    return !document->GetImageSequence()->IsFileBased() && ProjectManager::Instance().IsModified();
}

bool SequenceWorkflow::SaveChanges(ThermoDoc* document, CWnd*, int prompt)
{
    if (!IsModified(document) || document->GetImageSequence()->GetFrameCount() == 0)
        return true;
    const bool fileBased = document->GetImageSequence()->IsFileBased() != 0;
    if (prompt)
    {
        // "No" returns true so that the caller carries on; for a project it also drops the
        // project's pending changes. Only Cancel stops the caller.
        const int answer = AskSaveCollection(document);
        if (answer == 0)
            return false;
        if (answer == 2)
        {
            if (!fileBased)
                ProjectManager::Instance().DiscardChanges();
            return true;
        }
    }
    // The collection is written before the project is saved and the flag cleared, so a failed or
    // cancelled write leaves both as they were.
    if (!WriteSequenceCollection(document))
        return false;
    if (!fileBased)
        ProjectManager::Instance().Save();
    document->SetModifiedFlag(FALSE);
    return true;
}

// Edits parked by OnLeaveFrame are given to the loader first, then the connexion stored in the
// image; BeginLoad and EndLoad must enclose both.
void SingleFrameWorkflow::OnEnterFrame(ThermoDoc* document, CPreloadImage* frame, int)
{
    SingleFrameConnexionLoader loader(document);
    loader.BeginLoad(0);
    if (ConnexionMemento* memento = FrameMemento(frame))
    {
        try
        {
            if (!memento->GetVisualImagePath().IsEmpty())
                loader.SetVisualImage(memento->GetVisualImagePath());
            // The stream is used only when its next record bears this name; otherwise the parked
            // collection is passed over.
            CStreamMemory& stream = memento->GetStream();
            CString name;
            if (stream.BeginRecordIn(name) && name == "plenarix_collection")
                loader.LoadCollection(&stream);
        }
        catch (CException* e)
        {
            // The exception is caught by pointer and has to be released with Delete. Loading then
            // goes on with the frame's stored connexion, and EndLoad is still reached.
            e->Delete();
        }
    }
    if (frame)
        frame->LoadConnexion(&loader);
    loader.EndLoad();
    // Parked edits are not forgotten by this: the memento stays attached, and IsModified finds it
    // there.
    document->SetModifiedFlag(FALSE);
}

// The order matters. The memento is built from the document, so it must be made before Reset
// empties the collection, and the flag is cleared last so the next frame starts as unmodified.
void SingleFrameWorkflow::OnLeaveFrame(ThermoDoc* document, CPreloadImage* frame)
{
    StashFrameCollection(document, frame);
    document->GetCollection()->Reset();
    document->SetModifiedFlag(FALSE);
}

// The flag covers the frame on show; frames already left are known by their mementos.
bool SingleFrameWorkflow::IsModified(ThermoDoc* document)
{
    if (document->IsModified())
        return true;
    ImageSequence* set = document->GetImageSequence();
    for (int i = 0; i < set->GetFrameCount(); ++i)
        if (FrameMemento(set->GetFrame(i)))
            return true;
    return false;
}

bool SingleFrameWorkflow::SaveChanges(ThermoDoc* document, CWnd*, int prompt)
{
    // Edits to the frame on show exist only in the document so far. Parking them first lets the
    // loop below treat it like the other frames.
    if (CPreloadImage* shown = document->GetFramePreloadImage())
        StashFrameCollection(document, shown);
    document->SetModifiedFlag(FALSE);
    ImageSequence* set = document->GetImageSequence();
    // Counting stops at 2, because only "one or several" matters for the two "for all" buttons:
    // five changed frames also give 2.
    int withMemento = 0;
    for (int i = 0; i < set->GetFrameCount() && withMemento < 2; ++i)
        if (FrameMemento(set->GetFrame(i)))
            ++withMemento;
    const bool several = withMemento > 1;
    bool yesForAll = false;
    bool noForAll = false;
    for (int i = 0; i < set->GetFrameCount(); ++i)
    {
        // The counted reference keeps the frame alive while SelectFrame and the write below run.
        CRefcountPtr<CPreloadImage> frame = set->GetFrame(i);
        ConnexionMemento* memento = FrameMemento(frame);
        if (!memento)
            continue;
        if (prompt)
        {
            // Brings up the frame the question is about. Once a "for all" answer is given this is
            // skipped: with frames 2, 5 and 7 changed and Yes to All at 2, frames 5 and 7 are
            // written without being shown.
            if (!yesForAll && !noForAll && document->GetCurrentFrameIndex() != i)
                document->SelectFrame(i);
            const int answer = AskSaveFrameCollection(several, frame, yesForAll, noForAll);
            if (answer == 0)
            {
                // Frames written before the cancel stay written. The flag is raised again because
                // the parked edits of this frame and later ones remain unsaved.
                document->SetModifiedFlag(TRUE);
                return false;
            }
            if (answer == 2)
            {
                // A declined frame keeps its memento and the loop moves on to the next one.
                document->SetModifiedFlag(TRUE);
                continue;
            }
        }
        // Selecting the frame above may have replayed and re-stashed it: take the memento anew.
        if (ConnexionMemento* current = FrameMemento(frame))
            WriteFrameCollection(frame, current);
    }
    return true;
}

// Puts the newly written file in the place of the current frame. If no image can be made from the
// path, the set and the modified flag stay as they are.
void SingleFrameWorkflow::OnSavedAs(ThermoDoc* document, const CString& newPath)
{
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(newPath);
    if (!image)
        return;
    ImageSequence* set = document->GetImageSequence();
    if (set->ReplaceFrame(document->GetCurrentFrameIndex(), image) && !set->GetChangedIndices().empty())
    {
        // The frame to show is taken from the set's list of changed indices, not from the old
        // index. The flag is cleared after the selection.
        document->SelectFrameSilently(set->GetChangedIndices().front());
        document->SetModifiedFlag(FALSE);
    }
}

bool SingleFrameWorkflow::AcceptsImage(const CPreloadImage* image) const
{
    if (!image)
        return false;
    const CString id = const_cast<CPreloadImage*>(image)->GetPreImageClassId();
    return id == CPreSingleImage::PreImageClassId() || id == CPreStreamImage::PreImageClassId();
}

// Get and Choose index this list by kind, so the single-frame workflow (type 0) must be added
// before the sequence workflow (type 1).
WorkflowRegistry::WorkflowRegistry()
{
    m_workflows.emplace_back(new SingleFrameWorkflow());
    m_workflows.emplace_back(new SequenceWorkflow());
}

WorkflowRegistry& WorkflowRegistry::Instance()
{
    // Created on first use and never deleted, so the workflows remain usable while other static
    // objects are destroyed at exit.
    static auto* registry = new WorkflowRegistry();
    return *registry;
}

// Type 2 gives null, because NullWorkflow is not registered. The registry keeps the reference; the
// caller gets a plain pointer.
ImageWorkflow* WorkflowRegistry::Get(int type) const
{
    if (type < 0 || type >= static_cast<int>(m_workflows.size()))
        return nullptr;
    return m_workflows[static_cast<size_t>(type)];
}

// A kind outside 0 and 1 means no preference. The list order then favours single frames, and the
// sequence workflow, which takes any non-null image, catches the rest. Null comes back only when
// the list holds a null image.
CRefcountPtr<ImageWorkflow> WorkflowRegistry::Choose(const PreloadImageVector& images, int kind) const
{
    if (kind >= 0 && kind < 2 && m_workflows[static_cast<size_t>(kind)]->AcceptsAllImages(images))
        return m_workflows[static_cast<size_t>(kind)];
    for (const auto& workflow : m_workflows)
        if (workflow->AcceptsAllImages(images))
            return workflow;
    return nullptr;
}

// A "memory" image does not force a sequence, yet SingleFrameWorkflow refuses it. One such image
// alone gets kind 0 from ChooseWorkflowKind, and Choose, given that 0, falls through to the
// sequence workflow.
bool ImageRequiresSequence(CPreloadImage* image)
{
    if (!image)
        return false;
    const CString id = image->GetPreImageClassId();
    return id != CPreSingleImage::PreImageClassId() && id != CPreStreamImage::PreImageClassId() && id != "memory";
}

bool ImageHasAttachments(CPreloadImage* image)
{
    return image && image->HasAnnex();
}

namespace
{
constexpr UINT kWorkflowDialogId = 389;
// CheckRadioButton works on the id range from the first radio to the last, so these two ids must
// stay adjacent, with no other button between them.
constexpr UINT kIndividualRadio = 689;
constexpr UINT kSequenceRadio = 690;

void RegisterWorkflowDialog()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // WS_GROUP on the first radio opens the group and WS_GROUP on OK closes it; the static
            // texts in between do not split it, so the two automatic radios exclude each other.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    kWorkflowDialogId,
                    "QV001944_Analysis method",
                    0,
                    0,
                    340,
                    110,
                    WS_POPUP | WS_CAPTION | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF,
                         "**(QV001949_Please select analysis method that will be used for the opened images):", 7, 7,
                         326, 10, 0},
                        {"Button", kIndividualRadio, "QV001945_Individual image analysis", 7, 23, 326, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Static", 0xFFFF,
                         "QV001947_Every image is a new object and should contain different analysis tools.", 19, 35,
                         314, 10, 0},
                        {"Button", kSequenceRadio, "QV001946_Sequence analysis", 7, 53, 326, 10, BS_AUTORADIOBUTTON},
                        {"Static", 0xFFFF, "QV001948_Images represent one object and need same analysis tools.", 19, 65,
                         314, 10, 0},
                        {"Button", IDOK, "D0000_OK", 283, 89, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    }});
        });
}
} // namespace

// m_choice carries the proposal in and the answer out. A value other than 0 or 1 leaves both
// radios unchecked, and OK without a pick then returns it unchanged.
class WorkflowTypeDialog : public CDialog
{
public:
    explicit WorkflowTypeDialog(int choice) : CDialog(kWorkflowDialogId), m_choice(choice) {}
    int m_choice;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CTranslatorCSV::Instance().TranslateWindow(this);
        if (m_choice == 0 || m_choice == 1)
            CheckRadioButton(kIndividualRadio, kSequenceRadio, m_choice == 0 ? kIndividualRadio : kSequenceRadio);
        return TRUE;
    }
    void OnOK() override
    {
        // The radios are read before the base class ends the dialog, while the controls still
        // exist.
        if (IsDlgButtonChecked(kIndividualRadio))
            m_choice = 0;
        else if (IsDlgButtonChecked(kSequenceRadio))
            m_choice = 1;
        CDialog::OnOK();
    }
};

INT_PTR ShowWorkflowTypeDialog(int& choice)
{
    RegisterWorkflowDialog();
    WorkflowTypeDialog dialog(choice);
    const INT_PTR result = dialog.DoModal();
    // The caller's choice is written only on OK. The dialog object outlives its window, so the
    // member can still be read here.
    if (result == IDOK)
        choice = dialog.m_choice;
    return result;
}

bool ChooseWorkflowKind(const PreloadImageVector& images, int* kind)
{
    // The wait cursor needs an application object. Holding it in an optional lets it be made
    // conditionally and dropped early, before the dialog opens.
    std::optional<CWaitCursor> wait;
    if (AfxGetApp())
        wait.emplace();
    int withAttachments = 0;
    int needSequence = 0;
    for (const auto& image : images)
    {
        withAttachments += ImageHasAttachments(image) ? 1 : 0;
        needSequence += ImageRequiresSequence(image) ? 1 : 0;
    }
    // A single image that needs the sequence analysis decides for the whole list, whatever the
    // others carry.
    if (needSequence > 0)
    {
        *kind = 1;
        return true;
    }
    // An empty list also ends here with kind 0, since 0 attachments equals 0 images.
    if (withAttachments == static_cast<int>(images.size()) || images.size() == 1)
    {
        *kind = 0;
        return true;
    }
    *kind = withAttachments == 0 ? 1 : 0;
    // The question is reached only with several images that do not all have attachments. Of three
    // images, none with attachments proposes sequence (1), while one or two propose individual
    // (0).
    wait.reset();
    int choice = *kind;
    // On cancel *kind still holds the proposal, so callers must go by the return value.
    if (ShowWorkflowTypeDialog(choice) != IDOK)
        return false;
    *kind = choice;
    return true;
}

CString WorkflowKindText(int type)
{
    if (type == 0)
        return TranslateText("QV001794", "Individual Frames");
    if (type == 1)
        return TranslateText("M0068", "Sequence");
    return CString();
}

bool GetCollectionFilePath(ThermoDoc* document, CString* path)
{
    if (!document || !path)
        return false;
    ImageSequence* set = document->GetImageSequence();
    if (set->IsFileBased())
    {
        const CString source = set->GetSourcePath();
        // Without a source path there is no place beside it; WriteSequenceCollection answers this
        // false by asking for a file.
        if (source.IsEmpty())
            return false;
        // A dot counts as the start of an extension only after the last separator.
        // "D:\rec\run1.seq" gives "D:\rec\run1.cltsq", while "D:\set.1\run" keeps its folder name
        // and gives "D:\set.1\run.cltsq".
        const int slash = LastSeparator(source);
        const int dot = source.ReverseFind('.');
        const CString stem = dot > slash ? source.Left(dot) : source;
        *path = stem + ".cltsq";
        return true;
    }
    ProjectManager& projects = ProjectManager::Instance();
    *path = projects.GetProjectPath(projects.GetProjectName());
    // The same dot rule swaps the project file's extension for ".clt", or appends it when there is
    // none.
    const int slash = LastSeparator(*path);
    const int dot = path->ReverseFind('.');
    if (dot > slash)
        *path = path->Left(dot);
    *path += ".clt";
    return true;
}

// The sequence's own file comes first, so once it has been saved the folder-wide one is no longer
// used for it.
bool FindCollectionFileToRead(ThermoDoc* document, CString* path)
{
    CString own;
    if (!path || !GetCollectionFilePath(document, &own))
        return false;
    if (FileExists(own))
    {
        *path = own;
        return true;
    }
    // The recorder leaves one collection for a whole frames folder, in a file named only by the
    // extension; every sequence of that folder may start from it, but none writes it back, so
    // sequences sharing a folder never overwrite each other's analysis.
    ImageSequence* set = document->GetImageSequence();
    // A project's collection has no folder-wide counterpart, so the search ends here.
    if (!set->IsFileBased())
        return false;
    const CString source = set->GetSourcePath();
    const int slash = LastSeparator(source);
    // For "D:\rec\run1.seq" this is "D:\rec\.cltsq". A source without a separator gives the bare
    // ".cltsq", looked up in the current directory.
    const CString folderWide = (slash < 0 ? CString() : source.Left(slash + 1)) + ".cltsq";
    if (!FileExists(folderWide))
        return false;
    *path = folderWide;
    return true;
}
} // namespace quarnet
