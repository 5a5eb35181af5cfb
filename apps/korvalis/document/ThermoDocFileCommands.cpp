/*
 * Runs the file commands of one document by turning paths, dialogs and formats into calls on it,
 * its workflow and its collection. The save path is asked first, with a filter built from what the
 * document holds, and only a confirmed path reaches the save. Collections are read from a text
 * file or from a record inside an image stream file, but are written only as text. Closing may
 * destroy the document, so nothing may touch it after that step.
 */
#include "korvalis/document/ThermoDocFileCommands.h"

#include "afx/CommonDialogs.h"
#include "afx/FrameWnd.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt/CustomException.h"
#include "basalt/IStreamBinary.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/ImageStream.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/FileFilters.h"
#include "win/Exception.h"

namespace quarnet
{
namespace
{
CString FolderOf(const CString& path)
{
    // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
    // either kind. In "C:\img\a.clt" that is 6, and Left(6) gives "C:\img".
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? CString() : path.Left(slash);
}

CString BaseNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    CString name = slash < 0 ? path : path.Mid(slash + 1);
    // The dot is sought only after the folder is cut off, so a dot in a folder name does not
    // count. "a.b.clt" gives "a.b", while ".clt", with its dot at 0, stays whole.
    const int dot = name.ReverseFind('.');
    return dot <= 0 ? name : name.Left(dot);
}

// Whether the document holds a filter that a save in an image format cannot carry: one of an
// analysis object, or one of the image's chain besides its correction filter. Every picture on show
// has a correction filter, and an image format save writes its values into the file (unless they
// vary from pixel to pixel), so that filter alone keeps no image from its own format.
bool HasFilterBeyondImageCorrection(ThermoDoc& document)
{
    AnaFilterList* chain = document.GetFilterList();
    for (int i = 0; i < chain->GetCount(); ++i)
    {
        // Three things count as more than the correction: a filter of another kind, a second
        // emissivity filter that is not the chain's own, and a dynamic emissivity. An empty chain
        // passes on to the objects.
        const auto* correction = dynamic_cast<const AnaFilterEmissivity*>(chain->GetAt(i));
        if (!correction || correction != chain->GetEmissivityFilter() || correction->HasDynamicEmissivity())
            return true;
    }
    AnalysisObjects* objects = document.GetAnalysisObjects();
    for (int i = 0; i < objects->GetCount(); ++i)
        if (AnaFilterList* own = objects->GetAt(i)->GetFilterList(); own && !own->IsEmpty())
            return true;
    return false;
}

// Whether the program may ask or tell the user (a headless run answers nothing).
bool IsSilent()
{
    return false;
}
} // namespace

ThermoDocFileCommands::ThermoDocFileCommands(ThermoDoc* document, CFrameWnd* frame)
    : m_document(document), m_frame(frame ? frame : (document ? document->GetFrame() : nullptr))
{
}

CString ThermoDocFileCommands::OpenCollectionFilter()
{
    const CString ext = CImageStreamInfo::GetImageStreamFileExt();
    CString filter;
    // Format is variadic, so the strings go in as plain pointers. With the extension "abc" the
    // result is "Collections (*.clt;*.abc)|*.clt;*.abc||", where the double bar ends the list.
    filter.Format("%s (*.clt;*.%s)|*.clt;*.%s||", TranslateText("S0082", "Collections").GetString(), ext.GetString(),
                  ext.GetString());
    return filter;
}

CString ThermoDocFileCommands::SaveCollectionFilter()
{
    // The image stream extension is left out here because SaveCollectionAs writes text only.
    return TranslateText("S0082", "Collections") + "(*.clt)|*.clt||";
}

bool ThermoDocFileCommands::AskSaveAsPath(CString& path)
{
    CString filter;
    int count = 0;
    if (!BuildThermogramSaveFilter(m_document->GetThermo(), HasFilterBeyondImageCorrection(*m_document) ? 1 : 0, filter,
                                   count))
        return false;
    const CString imagePath = m_document->GetImagePath();
    const CString folder = FolderOf(imagePath);
    const CString fileName = BaseNameOf(imagePath);
    CFilePreviewDialog dialog(FALSE, nullptr, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, m_frame);
    // The last entry is proposed: the analysed-infrared file when the image can be saved as one.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(count);
    // The dialog keeps only this pointer, so folder has to live until DoModal has returned.
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

bool ThermoDocFileCommands::SaveAs()
{
    CString path;
    if (!AskSaveAsPath(path))
        return false;
    const bool embedded = m_document->IsEmbedded() != FALSE;
    const bool saved = m_document->SaveImageAs(path, embedded ? 0 : 1, 1) != 0;
    // An embedded document loses its path name whether or not the save succeeded. FALSE keeps the
    // empty name out of the recent file list.
    if (embedded)
        m_document->SetPathName("", FALSE);
    return saved;
}

bool ThermoDocFileCommands::SaveModified()
{
    // Only a document of its own goes through the workflow, where 1 stands against the 0 of
    // SaveAllWithoutPrompt. An embedded one has no file to write: it is marked modified and its
    // container is told to take the new content.
    if (!m_document->IsEmbedded())
        return m_document->GetWorkflow()->SaveChanges(m_document, m_frame, 1);
    if (m_document->IsUnsavedImage())
        return true;
    m_document->SetModifiedFlag(TRUE);
    m_document->UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
    m_document->OnUpdateDocument();
    return true;
}

bool ThermoDocFileCommands::SaveAllWithoutPrompt()
{
    return m_document->GetWorkflow()->SaveChanges(m_document, m_frame, 0);
}

bool ThermoDocFileCommands::CloseFrame(bool withoutSaving)
{
    if (CFrameWnd* frame = m_document->GetFrame())
    {
        // The frame is asked at run time whether it offers the request interface, so this code
        // needs no knowledge of the concrete frame class.
        if (auto* request = dynamic_cast<IThermoFrameCloseRequest*>(frame))
            withoutSaving ? request->RequestCloseWithoutSaving() : request->RequestClose();
        else
            frame->SendMessage(WM_CLOSE);
    }
    else
        delete m_document;
    // The document may be gone by now, so the answer comes from a static call and not from
    // m_document. Any document still open, such as this one after a cancelled close, gives false.
    return ThermoDoc::GetLastCreated() == nullptr;
}

bool ThermoDocFileCommands::Close()
{
    return CloseFrame(false);
}

bool ThermoDocFileCommands::CloseWithoutSaving()
{
    return CloseFrame(true);
}

bool ThermoDocFileCommands::OpenCollection()
{
    const CString filter = OpenCollectionFilter();
    CFileDialog dialog(TRUE, "clt", nullptr, OFN_HIDEREADONLY, filter, nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    return LoadCollectionFile(dialog.GetPathName());
}

bool ThermoDocFileCommands::LoadCollectionFile(const CString& path)
{
    CCollection* collection = m_document->GetCollection();
    if (CImageStreamInfo::IsImageStreamFile(path))
    {
        try
        {
            CIStreamBinary stream(path.GetString());
            CImageStreamReader reader(&stream);
            // The reader shares the stream, so seeking the record through it sets the place where
            // LoadFromStream begins.
            reader.SeekRecord("plenarix_collection");
            // A refused load is thrown so that it takes the same path as a failing stream: one
            // report, one Delete, one false.
            if (!collection->LoadFromStream(&stream))
                throw new CCustomException(collection->GetLastError());
        }
        catch (CException* e)
        {
            if (!IsSilent())
                e->ReportError(MB_ICONERROR);
            // MFC exceptions are thrown by pointer, and the handler that ends one has to release
            // it.
            e->Delete();
            return false;
        }
    }
    else if (!collection->LoadFromText(path))
    {
        AfxMessageBox(collection->GetLastError(), MB_ICONERROR);
        return false;
    }
    // Reached only after a successful load of either kind; a failed one leaves the modified flag
    // as it was.
    m_document->SetModifiedFlag(FALSE);
    return true;
}

bool ThermoDocFileCommands::SaveCollectionAs()
{
    const CString imagePath = m_document->GetImagePath();
    const CString folder = FolderOf(imagePath);
    const CString filter = SaveCollectionFilter();
    CFileDialog dialog(FALSE, "clt", BaseNameOf(imagePath), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, m_frame);
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return false;
    CCollection* collection = m_document->GetCollection();
    if (!collection->SaveToText(dialog.GetPathName(), true))
    {
        AfxMessageBox(collection->GetLastError(), MB_ICONERROR);
        return false;
    }
    return true;
}
} // namespace quarnet
