// How files reach the thermogram document: File Open, sequences and folders, recent entries, the
// shell (open and DDE) and the deferred requests of the automation interface; and the idle pass.

#include "afx/Cursor.h"
#include "afx/Dde.h"
#include "afx/DocTemplate.h"
#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Ole.h"
#include "afx/RecentFileList.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "com/HGlobal.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "kalo/core/PreSequenceImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/ComposeView.h"
#include "korvalis/filters/PreviewModeView.h"
#include "korvalis/filters/SubtractView.h"
#include "korvalis/probes/ThermoProbeTrendUI.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/shell/RecentFileList.h"
#include "shell/ShellExecute.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace quarnet
{
namespace
{
// Whether an image type reads the file as one thermogram.
bool MayBeSingleImage(const CString& path)
{
    try
    {
        CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
        return image && image->IsValid();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return false;
}

constexpr UINT kFirstRecentCommand = 57616;
constexpr UINT kLastRecentCommand = 57631;

bool FileExists(const CString& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(static_cast<const char*>(path)), ec);
}

void ShowFileNotFound(const CString& name)
{
    CString text = TranslateText("The file could not be found:");
    text += "\n";
    text += name;
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// The program runs silently while an automation client, not a person, controls it.
bool RunsSilently()
{
    return !AfxOleGetUserCtrl();
}

void ReportOpenError(const CString& text)
{
    if (!RunsSilently())
        AfxMessageBox(text.IsEmpty() ? TranslateText("S0073", "The format of selected images is not recognized.")
                                     : text,
                      MB_OK | MB_ICONERROR);
}

void ReportOpenException(CException* e)
{
    char buffer[1024] = {};
    CString text;
    if (e && e->GetErrorMessage(buffer, sizeof buffer))
        text = buffer;
    ReportOpenError(text);
}

KorvalisApp::ImageList DropNull(const KorvalisApp::ImageList& images)
{
    KorvalisApp::ImageList kept;
    for (const auto& image : images)
        if (image)
            kept.push_back(image);
    return kept;
}

// What an open reads before the document on show goes: the first of the images that loads, with its
// picture, which the document then shows without reading the image again.
struct OpenedFirstImage
{
    CRefcountPtr<CPreloadImage> image;
    CRefcountPtr<ThermoPicture> picture;
};

// An open that cannot show what it was given leaves what is shown as it was: the images must form one set
// and one of them must load. -1 when they can be opened, and for an empty list, which refuses no file and
// closes what is shown as it always did; else the reason to report (ShowImageOpenError): 1 when they cannot
// form one set, 0 when none loads.
int ReadFirstImageBeforeReplacing(ThermoDoc& shown, const KorvalisApp::ImageList& images, OpenedFirstImage& first)
{
    if (images.empty())
        return -1;
    if (!WorkflowRegistry::Instance().Choose(images, 2))
        return 1;
    for (const auto& image : images)
        if (CRefcountPtr<ThermoPicture> picture = shown.CreatePicture(image))
        {
            first = {image, picture};
            return -1;
        }
    return 0;
}
} // namespace

bool KorvalisApp::CanOpenImages() const
{
    return m_applicationMode.GetMode() == 0 &&
           !(ProcessControlMode::HasInstance() && ProcessControlMode::Instance().IsRunning());
}

ThermoDoc* KorvalisApp::GetThermoDoc() const
{
    if (!m_thermoTemplate)
        return nullptr;
    POSITION pos = m_thermoTemplate->GetFirstDocPosition();
    while (pos)
        if (auto* doc = dynamic_cast<ThermoDoc*>(m_thermoTemplate->GetNextDoc(pos)))
            return doc;
    return nullptr;
}

void KorvalisApp::BeginOpenProgress()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->BeginProgress(TranslateText("S0072", "Buffering"), 0, 100);
}

void KorvalisApp::StepOpenProgress(double percent)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->SetProgress(static_cast<int>(percent));
}

void KorvalisApp::EndOpenProgress()
{
    StepOpenProgress(100.0);
}

void KorvalisApp::OnFileOpen()
{
    CString filter;
    int allSupported = 0;
    BuildOpenFileFilter(0xFFFF, filter, allSupported);
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr,
                              OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | 0x00004000 /*share-aware*/,
                              filter, m_pMainWnd);
    if (allSupported > 0)
        dialog.m_ofn.nFilterIndex = static_cast<DWORD>(allSupported);
    // "Open in Preview" beside a document that shows a saved image; forced while the program runs
    // another mode without an automation session.
    ThermoDoc* doc = GetThermoDoc();
    const bool previewBox = doc && !doc->IsUnsavedImage();
    const bool forced =
        previewBox && GetApplicationMode().GetMode() != CApplicationMode::Analysis && !IsAutomationModeActive();
    dialog.SetOpenInPreview(previewBox, forced);
    dialog.EnableVisualImageOption();
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<CString> paths;
    POSITION pos = dialog.GetStartPosition();
    while (pos)
        paths.push_back(dialog.GetNextPathName(pos));
    // Trend files open in trend panes; the other files as images.
    if (ThermoProbeTrendUI* trends = ThermoProbeTrendUI::Of(m_pMainWnd))
    {
        std::vector<CString> others;
        for (const CString& path : paths)
            if (IsTrendFile(path))
                trends->OpenTrendFile(path);
            else
                others.push_back(path);
        if (others.empty())
            return;
        paths.swap(others);
    }
    bool toPreview = dialog.IsOpenInPreviewChecked();
    if (!toPreview && previewBox)
    {
        toPreview = dialog.IsVisualImageRequested();
        if (!toPreview)
        {
            toPreview = true;
            for (const CString& path : paths)
                if (CKaloSqManager::IsSequence(path) || MayBeSingleImage(path))
                {
                    toPreview = false;
                    break;
                }
        }
    }
    if (toPreview)
        OpenFilesInPreviewWindows(doc, paths, dialog.IsVisualImageRequested(), dialog.IsOpenInPreviewForced());
    else
        OpenChosenFiles(paths);
}

void KorvalisApp::OpenChosenFiles(const std::vector<CString>& paths)
{
    if (!CanOpenImages() || paths.empty())
        return;
    BeginOpenProgress();
    ImageList images;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (images.empty() && CKaloSqManager::IsSequence(paths[i]))
        {
            EndOpenProgress();
            OpenSequenceFile(paths[i]);
            return;
        }
        if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(paths[i]))
            images.push_back(image);
        StepOpenProgress(100.0 * static_cast<double>(i) / static_cast<double>(paths.size()));
    }
    EndOpenProgress();
    if (!images.empty())
        OpenImageList(images);
    else
        ShowImageOpenError(0);
}

int KorvalisApp::OpenSequenceFile(const CString& path)
{
    if (!CanOpenImages())
        return 0;
    CWaitCursor wait;
    if (ThermoDoc* doc = GetThermoDoc())
    {
        CPreloadImage* first =
            doc->GetImageSequence()->GetFrameCount() > 0 ? doc->GetImageSequence()->GetFrame(0) : nullptr;
        if (first && first->GetPath().CompareNoCase(path) == 0)
            return 1;
    }
    try
    {
        CKaloSq::factory* factory = CKaloSqManager::IsSequence(path);
        if (!factory)
            return 0;
        CRefcountPtr<CKaloSq> sequence = factory->Create(path);
        if (!sequence)
            return 0;
        const size_t count = sequence->GetFrameCount();
        BeginOpenProgress();
        ImageList frames;
        for (size_t i = 0; i < count; ++i)
        {
            StepOpenProgress(100.0 * static_cast<double>(i) / static_cast<double>(count));
            CRefcountPtr<CPreloadImage> frame(new CPreSequenceImage(sequence, i));
            if (!frame->IsValid())
            {
                // A sequence with a frame that cannot be read is not opened in part.
                EndOpenProgress();
                char number[32];
                std::snprintf(number, sizeof number, "%zu", i + 1);
                CString text = TranslateText("Frame");
                text += " ";
                text += number;
                text += " ";
                text += TranslateText("of the sequence cannot be read:");
                text += "\n";
                text += path;
                ReportOpenError(text);
                return 0;
            }
            frames.push_back(frame);
        }
        EndOpenProgress();
        if (frames.empty())
        {
            ReportOpenError(CString());
            return 0;
        }
        if (!OpenImageFiles(frames))
            return 0;
        if (m_pRecentFileList)
            m_pRecentFileList->Add(path);
        return 1;
    }
    catch (CException* e)
    {
        // An error of the imaging library while reading the sequence is shown, unless the program
        // runs without a user.
        ReportOpenException(e);
        e->Delete();
    }
    catch (const std::exception& e)
    {
        ReportOpenError(CString(e.what()));
    }
    return 0;
}

namespace
{
// Holds the main window's bar choice while one document replaces another; released on every way out.
class BarChoiceHold
{
public:
    explicit BarChoiceHold(CWnd* mainWnd) : m_frame(dynamic_cast<CMainFrame*>(mainWnd))
    {
        if (m_frame)
            m_frame->HoldToolBarChoice(true);
    }
    ~BarChoiceHold()
    {
        if (m_frame)
            m_frame->HoldToolBarChoice(false);
    }
    BarChoiceHold(const BarChoiceHold&) = delete;
    BarChoiceHold& operator=(const BarChoiceHold&) = delete;

private:
    CMainFrame* m_frame;
};
} // namespace

int KorvalisApp::OpenImageFiles(const ImageList& input)
{
    AfxOleSetUserCtrl(TRUE);
    CWaitCursor wait;
    const ImageList images = DropNull(input);
    OpenedFirstImage first;
    if (ThermoDoc* current = GetThermoDoc())
        if (const int refused = ReadFirstImageBeforeReplacing(*current, images, first); refused >= 0)
        {
            ShowImageOpenError(refused);
            return 0;
        }
    std::optional<BarChoiceHold> hold;
    // The next images replace the ones on show: their document keeps its frame, bars and view and
    // starts afresh in place, so that the window and its panes stay and only the picture changes.
    ThermoDoc* reused = nullptr;
    if (ThermoDoc* current = GetThermoDoc())
    {
        // The usual prompts of the image workflow (its frames' unsaved analysis included).
        if (!ThermoDocFileCommands(current, current->GetFrame()).SaveModified())
            return 0;
        // The closed document's empty window is never shown: its bar is not put up in between.
        hold.emplace(m_pMainWnd);
        if (current->GetView() && current->GetFrame() && !current->IsEmbedded())
        {
            current->ResetForNextImageSet();
            reused = current;
        }
        else
            current->OnCloseDocument();
    }
    ThermoDoc* doc = reused;
    int refused = 0;
    bool ok = !images.empty() && m_thermoTemplate;
    if (ok && !doc)
    {
        doc = dynamic_cast<ThermoDoc*>(m_thermoTemplate->CreateNewDocument());
        ok = doc != nullptr;
    }
    if (ok && !doc->GetImageSequence()->AppendFrames(images, 2))
    {
        ok = false;
        refused = 1;
    }
    CFrameWnd* frame = reused ? reused->GetFrame() : nullptr;
    if (ok && !frame)
    {
        frame = m_thermoTemplate->CreateNewFrame(doc, nullptr);
        ok = frame != nullptr;
    }
    if (ok)
    {
        if (!reused)
            m_thermoTemplate->InitialUpdateFrame(frame, doc, FALSE);
        doc->OfferFramePicture(first.image, first.picture);
        ok = doc->SelectFrameSilently(0) != 0;
        doc->OfferFramePicture(nullptr, nullptr);
        if (ok)
            m_thermoTemplate->InitialUpdateFrame(frame, doc, TRUE);
    }
    if (!ok)
    {
        // As before, a failed open leaves no document (and no window) behind.
        if (doc)
            doc->OnCloseDocument();
        hold.reset();
        ShowImageOpenError(refused);
        return 0;
    }
    hold.reset();
    int kind = 0;
    if (ChooseWorkflowKind(images, &kind))
    {
        // Individual frames already analysed that way: the frame on show is entered in place, so
        // that the analysis kept with the image comes with it, without loading the image again.
        ImageSequence* set = doc->GetImageSequence();
        if (kind == 0 && set->GetWorkflow() && set->GetWorkflow()->GetType() == 0)
            doc->EnterShownFrame();
        else if (set->SetWorkflowKind(kind))
            doc->SelectFrame(0);
    }
    return 1;
}

int KorvalisApp::OpenImageList(const ImageList& input)
{
    if (m_applicationMode.GetMode() != 0)
        return 0;
    const ImageList images = DropNull(input);
    if (!OpenImageFiles(images))
        return 0;
    if (m_pRecentFileList)
    {
        CString entry;
        for (const auto& image : images)
        {
            if (!entry.IsEmpty())
                entry += ";";
            entry += image->GetPath();
        }
        m_pRecentFileList->Add(entry);
    }
    return 1;
}

int KorvalisApp::OpenFolderAsSequence(const CString& folder, const std::vector<CString>& names)
{
    CWaitCursor wait;
    if (names.empty())
        return 0;
    CString prefix = folder;
    if (!prefix.IsEmpty() && prefix[prefix.GetLength() - 1] != '\\' && prefix[prefix.GetLength() - 1] != '/')
        prefix += "\\";
    BeginOpenProgress();
    ImageList images;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const CString path = prefix + names[i];
        if (images.empty() && CKaloSqManager::IsSequence(path))
        {
            EndOpenProgress();
            return OpenSequenceFile(path);
        }
        if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path))
            images.push_back(image);
        StepOpenProgress(100.0 * static_cast<double>(i) / static_cast<double>(names.size()));
    }
    EndOpenProgress();
    return OpenImageList(images);
}

void KorvalisApp::OpenPathLater(const CString& path)
{
    m_pendingPath = path;
    ::PostThreadMessage(m_nThreadID, kOpenLaterMessage, 1, 0);
}

void KorvalisApp::OpenFilesLater(const std::vector<CString>& paths)
{
    if (&paths != &m_pendingFiles)
        m_pendingFiles = paths;
    ::PostThreadMessage(m_nThreadID, kOpenLaterMessage, 2, 0);
}

void KorvalisApp::OnOpenLater(WPARAM what, LPARAM)
{
    if (what == 1)
    {
        const CString path = m_pendingPath;
        m_pendingPath.Empty();
        if (!path.IsEmpty())
            OpenSequenceFile(path);
        return;
    }
    if (what != 2)
        return;
    const std::vector<CString> paths = std::move(m_pendingFiles);
    m_pendingFiles.clear();
    if (!CanOpenImages() || paths.empty())
        return;
    BeginOpenProgress();
    ImageList images;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(paths[i]))
            images.push_back(image);
        StepOpenProgress(100.0 * static_cast<double>(i + 1) / static_cast<double>(paths.size()));
    }
    EndOpenProgress();
    OpenImageList(images);
}

void KorvalisApp::OnUpdateRecentEntry(CCmdUI* pCmdUI)
{
    if (!m_pRecentFileList)
    {
        pCmdUI->Enable(FALSE);
        return;
    }
    CMenu* menu = pCmdUI->m_pMenu;
    m_pRecentFileList->UpdateMenu(pCmdUI);
    if (CanOpenImages())
        return;
    // The list puts one menu item per entry in place of the placeholder: every one of them is
    // greyed while no image can be opened, not only the one the update ends on.
    if (menu)
        for (int i = 0; i < m_pRecentFileList->GetSize(); ++i)
            menu->EnableMenuItem(kFirstRecentCommand + static_cast<UINT>(i), MF_BYCOMMAND | MF_GRAYED);
    pCmdUI->Enable(FALSE);
}

BOOL KorvalisApp::OnOpenRecentEntry(UINT id)
{
    if (!CanOpenImages() || !m_pRecentFileList)
        return TRUE;
    const int index = static_cast<int>(id) - static_cast<int>(kFirstRecentCommand);
    if (index < 0 || index >= m_pRecentFileList->GetSize())
        AfxThrowInvalidArgException();
    const CString entry = (*m_pRecentFileList)[index];
    if (entry.IsEmpty())
        return TRUE;
    auto* recent = dynamic_cast<RecentFileList*>(m_pRecentFileList);
    if (recent && recent->IsMultiEntry(index))
    {
        ImageList images;
        for (const CString& file : recent->GetEntryFiles(index))
            if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(file))
                images.push_back(image);
        if (!images.empty())
        {
            OpenImageList(images);
            return TRUE;
        }
        CString shown = entry;
        shown.Replace(";", " ");
        ShowFileNotFound(shown);
        m_pRecentFileList->Remove(index);
        return TRUE;
    }
    if (CKaloSqManager::IsSequence(entry))
    {
        OpenSequenceFile(entry);
        return TRUE;
    }
    if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(entry))
    {
        OpenImageList(ImageList{image});
        return TRUE;
    }
    if (FileExists(entry))
        ShowImageOpenError(0);
    else
        ShowFileNotFound(entry);
    m_pRecentFileList->Remove(index);
    return TRUE;
}

CDocument* KorvalisApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (m_applicationMode.GetMode() != 0 || !lpszFileName || !*lpszFileName)
        return nullptr;
    const CString path(lpszFileName);
    if (CKaloSqManager::IsSequence(path))
    {
        OpenSequenceFile(path);
        return GetThermoDoc();
    }
    if (ThermoDoc* doc = GetThermoDoc())
    {
        CString name;
        SplitPath2(path, nullptr, &name, 0);
        int index = -1;
        if (doc->GetImageSequence()->FindFrameByName(name, &index) && index >= 0)
        {
            doc->SelectFrame(index);
            return doc;
        }
    }
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    if (!image)
    {
        ReportOpenError(CString());
        return nullptr;
    }
    if (ThermoDoc* doc = GetThermoDoc())
    {
        // Only a file that loads becomes the content; one that does not leaves the document as it was.
        OpenedFirstImage first;
        if (ReadFirstImageBeforeReplacing(*doc, ImageList{image}, first) >= 0)
        {
            ReportOpenError(CString());
            return nullptr;
        }
        doc->OfferFramePicture(first.image, first.picture);
        doc->OpenImage(image, 1, 2);
        doc->OfferFramePicture(nullptr, nullptr);
    }
    else
        OpenImageList(ImageList{image});
    return GetThermoDoc();
}

namespace
{
CDocument* NewTitledDocument(CDocTemplate* docTemplate, const CString& title)
{
    if (!docTemplate)
        return nullptr;
    CDocument* doc = docTemplate->CreateNewDocument();
    if (doc)
        doc->SetTitle(title);
    return doc;
}

// Installs the view (taken over) of a new document of the template in the main frame's preview
// mode; null when the frame is already in a preview mode or the view cannot be made.
CDocument* NewPreviewModeDocument(CWnd* mainWindow, CDocTemplate* docTemplate, const CString& title,
                                  CSDIPreviewView* view)
{
    std::unique_ptr<CSDIPreviewView> owned(view);
    auto* frame = dynamic_cast<CMainFrame*>(mainWindow);
    // One preview-mode view at a time.
    if (!frame || frame->IsInPrintPreview())
        return nullptr;
    CDocument* doc = NewTitledDocument(docTemplate, title);
    if (!doc)
        return nullptr;
    if (!CreatePreviewModeView(view, frame, doc))
    {
        // A view that was added to the document takes it along when it goes.
        const bool viewHeldDocument = static_cast<CView*>(view)->GetDocument() == doc;
        owned.reset();
        if (!viewHeldDocument)
            doc->OnCloseDocument();
        return nullptr;
    }
    owned.release();
    return doc;
}
} // namespace

CDocument* KorvalisApp::NewSubtraction()
{
    return NewPreviewModeDocument(m_pMainWnd, m_subtractionTemplate, TranslateText("S0075", "Picture Subtraction"),
                                  new CSubtractView);
}

CDocument* KorvalisApp::NewComposition()
{
    // Cancelling the first file dialog ends the mode again at once; the document goes with it.
    return NewPreviewModeDocument(m_pMainWnd, m_compositionTemplate, TranslateText("S0076", "Compose Picture"),
                                  new CComposeView);
}

BOOL KorvalisApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_DDE_EXECUTE)
        return CWinApp::PreTranslateMessage(pMsg);
    UINT_PTR unused = 0;
    UINT_PTR hData = 0;
    if (!UnpackDDElParam(WM_DDE_EXECUTE, pMsg->lParam, &unused, &hData))
        return TRUE;
    HGLOBAL mem = reinterpret_cast<HGLOBAL>(hData);
    const char* text = static_cast<const char*>(GlobalLock(mem));
    if (!text)
        return TRUE;
    // An overlong command is dropped without an acknowledgement.
    const size_t length = strnlen(text, std::min<size_t>(GlobalSize(mem), kMaxDdeCommand + 1));
    if (length > kMaxDdeCommand)
    {
        GlobalUnlock(mem);
        return TRUE;
    }
    std::string command(text, length);
    GlobalUnlock(mem);
    HWND self = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    ::PostMessage(reinterpret_cast<HWND>(pMsg->wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(self),
                  ReuseDDElParam(pMsg->lParam, WM_DDE_EXECUTE, WM_DDE_ACK, 0x8000, hData));
    if (!pMsg->hwnd || ::IsWindowEnabled(pMsg->hwnd))
        OnDDECommand(command.data());
    return TRUE;
}

BOOL KorvalisApp::PumpMessage()
{
    if (m_initialized && !m_pMainWnd)
        ::PostQuitMessage(0);
    return CWinApp::PumpMessage();
}

BOOL KorvalisApp::OnIdle(LONG lCount)
{
    // Work handed to the main thread for later (error boxes after a notification) runs here.
    CRunLaterQueue::RunPending();
    SendAppMessage(kIdleAppMessage, static_cast<int>(lCount), nullptr, this);
    return CWinApp::OnIdle(lCount);
}

CString KorvalisApp::GetHelpContentsPath() const
{
    std::error_code error;
    if (!m_helpPath.IsEmpty() && std::filesystem::is_regular_file(m_helpPath.GetString(), error))
        return m_helpPath;
    return GetPathToExe() + "/README.md";
}

void KorvalisApp::OnHelpContents()
{
    const CString path = GetHelpContentsPath();
    std::error_code error;
    const char* problem = nullptr;
    if (!std::filesystem::is_regular_file(path.GetString(), error))
        problem = "The help cannot be found:\n%s";
    else if (reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
        problem = "The help cannot be opened in the desktop's viewer:\n%s";
    if (problem)
    {
        CString text;
        text.Format(problem, path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

BEGIN_MESSAGE_MAP(KorvalisApp, CWinApp)
ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
ON_COMMAND(ID_HELP, OnHelpContents)
ON_UPDATE_COMMAND_UI_RANGE(kFirstRecentCommand, kLastRecentCommand, OnUpdateRecentEntry)
ON_COMMAND_EX_RANGE(kFirstRecentCommand, kLastRecentCommand, OnOpenRecentEntry)
ON_THREAD_MESSAGE(kOpenLaterMessage, OnOpenLater)
END_MESSAGE_MAP()
} // namespace quarnet
