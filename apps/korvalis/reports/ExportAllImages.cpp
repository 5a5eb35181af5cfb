#include "korvalis/reports/ExportAllImages.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/ExportFormat.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UserInfo.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/ImageExporter.h"
#include "shell/BrowseForFolder.h"
#include "win/FileSystem.h"

#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
// Creates the folder and the folders above it; true when it exists afterwards.
bool CreateFolderPath(const CString& folder)
{
    const std::filesystem::path path(win::ToNativePath(folder).GetString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

int ExportFrame(ImageExporter& exporter, const CString& path, int format, int placement, int scale, CString& error)
{
    switch (format)
    {
    case EXPORT_PNG:
    case EXPORT_JPEG:
        return exporter.SaveWithEncoder(path, format, placement, scale) ? 1 : 0;
    case EXPORT_TEXT:
    case EXPORT_CSV:
        return exporter.ExportText(path, format == EXPORT_TEXT, &error);
    case EXPORT_BINARY:
        return exporter.ExportBinary(path, &error);
    case EXPORT_METAFILE:
        return exporter.SaveMetafile(path, placement, scale) ? 1 : 0;
    case EXPORT_MATLAB:
        return exporter.ExportMatlab(path, &error);
    default:
        return 0;
    }
}
} // namespace

bool AskExportFolder(CString& path)
{
    char name[MAX_PATH] = {};
    const CString title = TranslateText("SD014", "Select folder to save images into:");
    BROWSEINFO info;
    CWnd* main = AfxGetMainWnd();
    info.hwndOwner = main ? main->GetSafeHwnd() : nullptr;
    info.pszDisplayName = name;
    info.lpszTitle = title.GetString();
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST list = SHBrowseForFolder(&info);
    if (!list)
        return false;
    char folder[MAX_PATH] = {};
    const bool read = SHGetPathFromIDList(list, folder) != FALSE;
    ILFree(list);
    if (!read)
        return false;
    path = folder;
    return true;
}

void DroppedFrameImages::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::ImagesRemoving || !m_set || message.source != static_cast<AppMessageSender*>(m_set))
        return;
    for (int index : m_set->GetChangedIndices())
        if (CPreloadImage* image = m_set->GetFrame(index))
            names.push_back(image->GetFileName());
}

void ShowFrameImageAgain(ThermoDoc* document, CPreloadImage* image)
{
    ImageSequence* set = document && image ? document->GetImageSequence() : nullptr;
    for (int i = 0; set && i < set->GetFrameCount(); ++i)
        if (set->GetFrame(i) == image)
        {
            document->SelectFrame(i);
            return;
        }
}

void ExportAllImages(ThermoDoc* document, int format)
{
    if (!document)
        return;
    CString folder;
    if (!AskExportFolder(folder))
        return;
    int placement = 0, scale = 0;
    if (format == EXPORT_PNG || format == EXPORT_JPEG || format == EXPORT_METAFILE)
    {
        CDialogClipImage dialog(0);
        if (dialog.DoModal() != IDOK)
            return;
        placement = dialog.GetPlacement();
        scale = dialog.GetIncludeScale();
    }
    CWaitCursor wait;
    // The user's folder may have gone since it was chosen; nothing is said when it cannot be made.
    if (!CreateFolderPath(folder))
        return;
    ImageSequence* set = document->GetImageSequence();
    // The image on show, not its index: frames that cannot be shown leave the set, and the index
    // of the remembered image may move with them.
    const CRefcountPtr<CPreloadImage> shown = document->GetFramePreloadImage();
    auto* progress = dynamic_cast<IUserInfo*>(AfxGetMainWnd());
    if (progress)
        progress->BeginProgress(TranslateText("S0005", "Exporting"), 0, 100);
    const CString extension = ExtByFormat(static_cast<e_ExportFormat>(format));
    bool stopped = false;
    const auto goOn = [](const CString& error, const CString& name)
    {
        CString question;
        if (!error.IsEmpty())
            question = error + ".\n" + TranslateText("ES064", "Continue?");
        else
            question.Format(TranslateText("QV001784", "An error occurred while exporting '%s'. Continue?").GetString(),
                            name.GetString());
        return AfxMessageBox(question, MB_YESNO | MB_ICONERROR) == IDYES;
    };
    DroppedFrameImages dropped(set);
    for (int i = 0; set && !stopped && i < set->GetFrameCount();)
    {
        const int count = set->GetFrameCount();
        const CRefcountPtr<CPreloadImage> wanted = set->GetFrame(i);
        const CString name = wanted ? wanted->GetFileName() : CString();
        // A frame counts as shown only when the document shows the very image asked for: a frame
        // that cannot be loaded is dropped from the set and the document may show another one.
        dropped.names.clear();
        const bool selected = document->SelectFrame(i) != 0 && document->GetFramePreloadImage() == wanted;
        if (selected)
        {
            ImageExporter exporter(document, 1);
            CString error;
            if (!ExportFrame(exporter, folder + "\\" + name + "." + extension, format, placement, scale, error))
                stopped = !goOn(error, name);
        }
        else if (dropped.names.empty())
            stopped = !goOn(CString(), name);
        // Each image the set dropped is a frame that failed.
        for (size_t k = 0; k < dropped.names.size() && !stopped; ++k)
            stopped = !goOn(CString(), dropped.names[k]);
        // A cancel in the wait box stops after this frame.
        if (!stopped && progress && !progress->Progress(static_cast<double>(i * 100 / count)))
            stopped = true;
        // The set follows its own count: when the frame left it, the next one now stands at i.
        const bool left = set->GetFrameCount() < count && set->GetFrame(i) != wanted;
        if (!left)
            ++i;
    }
    if (progress)
        progress->SetProgress(100);
    ShowFrameImageAgain(document, shown);
    if (!stopped)
    {
        CString text;
        text.Format(TranslateText("QV001637", "Images were successfully exported to '%s'.").GetString(),
                    folder.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
}
} // namespace quarnet
