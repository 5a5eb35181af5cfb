// Opening, saving, closing and embedding the thermogram document: the document record of image
// streams, image files in the formats of the imaging library and the OLE server overrides.
#include "afx/Archive.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/Persistent.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/PreviewPictureWindowFinder.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoServerItem.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Exception.h"
#include "win/File.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
constexpr const char* kCollectionTag = "plenarix_collection";

CString ExceptionText(CException* e)
{
    char text[512] = {};
    e->GetErrorMessage(text, sizeof(text) - 1);
    return text;
}

CString FileNamePart(const CString& path)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString ExtensionPart(const CString& path)
{
    const CString name = FileNamePart(path);
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// The correction parameters of the document: those of its emissivity filter; null without one.
const AnaFilterEmissivity* DocumentCorrectionParameters(ThermoDoc& document)
{
    return dynamic_cast<const AnaFilterEmissivity*>(document.GetFilterList()->GetEmissivityFilter());
}

// The thermogram's display range for the length of a record write; the former limits come back
// afterwards, also when the write fails.
class DisplayRangeKeeper
{
public:
    explicit DisplayRangeKeeper(CThermo* thermo)
        : m_thermo(thermo), m_min(thermo->m_currentMin), m_max(thermo->m_currentMax)
    {
    }
    // The same, the thermogram taking the range on show meanwhile.
    DisplayRangeKeeper(CThermo* thermo, ThermoDoc& document) : DisplayRangeKeeper(thermo)
    {
        // The document's palette scale holds the range on show (in the temperatures of the
        // document's corrections); what the thermogram holds is what its last painting left.
        document.GetPalScale()->GetRangeMinMax(m_thermo->m_currentMin, m_thermo->m_currentMax);
    }
    ~DisplayRangeKeeper()
    {
        m_thermo->m_currentMin = m_min;
        m_thermo->m_currentMax = m_max;
    }
    DisplayRangeKeeper(const DisplayRangeKeeper&) = delete;
    DisplayRangeKeeper& operator=(const DisplayRangeKeeper&) = delete;

private:
    CThermo* m_thermo;
    double m_min;
    double m_max;
};

// The application's mode; analysis (0) when no application object runs.
int CurrentMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? app->GetApplicationMode().GetMode() : 0;
}

// Whether the record can embed the thermogram: its type is known and its pixels are loaded.
bool RecordCanEmbedThermogram(const CThermo* thermo)
{
    return thermo && thermo->m_raw && CKalo::GetType(thermo->m_typeId) != nullptr;
}

// A sibling of the target that the save writes first; replacing the target by it keeps the old
// file whole until the new one is complete.
CString TemporarySibling(const CString& path)
{
    return path + ".saving~";
}
} // namespace

IMPLEMENT_DYNCREATE(ThermoDoc, COleServerDoc)

void ThermoDoc::WriteRecord(CImageStreamWriter& writer)
{
    // Only the placeholder (or nothing) on show leaves nothing to write. A live frame has no file
    // behind it, but the record embeds the thermogram itself, so it is kept whole all the same.
    if (!m_picture || !m_image)
        return;
    IOStream* stream = writer.GetStream();
    CThermo* thermo = GetThermo();
    stream->Check(thermo && CKalo::GetType(thermo->m_typeId) != nullptr);

    // The display range on show was set with the document's corrections; the record keeps the
    // thermogram's own parameters, so the limits are carried over through their raw values.
    DisplayRangeKeeper keeper(thermo, *this);
    double rawMin = 0;
    double rawMax = 0;
    {
        ThermoCorrectionScope scope(thermo, DocumentCorrectionParameters(*this));
        rawMin = thermo->T2I(thermo->m_currentMin);
        rawMax = thermo->T2I(thermo->m_currentMax);
    }
    thermo->m_currentMin = thermo->I2T(rawMin);
    thermo->m_currentMax = thermo->I2T(rawMax);

    stream->BeginRecordOut("original_path");
    stream->WriteStr(GetImagePath());
    stream->BeginRecordOut("original_filename");
    stream->WriteStr(GetImageFileName());
    writer.WriteKaloImage(thermo);
    PreviewPictureWindowFinder finder;
    finder.FindWindows();
    for (IPersistent* window : finder.GetAnswers())
        window->Save(stream);
    GetCollection()->SaveToStream(stream);
}

int ThermoDoc::OpenRecordImage(CPreloadImage* image, const CString& path, const CString& fileName)
{
    if (!image)
        return 0;
    if (!path.IsEmpty() && path.GetString()[0] == '*' && !IsUnsavedImage())
    {
        SetModifiedFlag(TRUE);
        return 1;
    }
    auto* memory = static_cast<CPreMemoryImage*>(image);
    if (!path.IsEmpty())
        memory->SetSingleImagePath(path);
    CThermo* header = memory->GetThermo();
    CopyTextField(fileName.GetString(), header->m_fileTitle, CThermo::kFileTitleSize - 1);
    header->m_presence |= CThermo::pfFileTitle;
    return OpenImage(image, 0, 0);
}

void ThermoDoc::ReadRecord(IIStream* stream)
{
    // Preview pictures re-created from the record live on their own once the record has been
    // read; a record that fails on the way takes them back, so that it changes nothing.
    struct CreatedPictures
    {
        std::vector<std::pair<IPersistentFactory*, IPersistent*>> pictures;
        bool kept = false;
        ~CreatedPictures()
        {
            if (!kept)
                for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
                    it->first->DeleteEmptyObject(it->second);
        }
    } created;

    CString path;
    CString fileName;
    CRefcountPtr<CPreMemoryImage> image;
    bool collectionSeen = false;
    CImageStreamReader reader(stream);
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "original_path")
            path = stream->ReadStr();
        else if (name == "original_filename")
            fileName = stream->ReadStr();
        else if (name == PreviewPictureWindowFinder::kRecordTag)
        {
            IPersistentFactory* factory = IPersistentFactory::Find(name);
            if (!factory)
            {
                stream->SkipRecord();
                continue;
            }
            if (IPersistent* picture = IPersistentFactory::Create(factory, stream, this))
                created.pictures.emplace_back(factory, picture);
        }
        else if (name == kCollectionTag)
        {
            collectionSeen = true;
            stream->Check(OpenRecordImage(image, path, fileName));
            if (!path.IsEmpty() && path.GetString()[0] == '*')
                stream->SkipRecord();
            else if (!GetCollection()->LoadFromStream(stream))
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath());
        }
        else
        {
            CKaloType* type = nullptr;
            for (CKaloType* candidate : GetRegisteredTypes())
                if (candidate->GetName() == name)
                {
                    type = candidate;
                    break;
                }
            if (!type)
            {
                stream->SkipRecord();
                continue;
            }
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            reader.ReadKaloImage(type, thermo, CKalo::lfPixels);
            image = CPreMemoryImage::Create(thermo);
        }
    }
    // The record ends with its own end marker. A file cut right behind an item runs out instead,
    // which every open composite takes for its end: such a record is refused, not read as whole.
    if (const auto* binary = dynamic_cast<const CIStreamBinary*>(stream))
        stream->Check(!binary->ReachedFileEnd());
    if (!collectionSeen)
        stream->Check(OpenRecordImage(image, path, fileName));
    created.kept = true;
}

void ThermoDoc::Serialize(CArchive& ar)
{
    if (m_pathOpen)
        return;
    if (ar.IsStoring())
    {
        ar.Flush();
        COStreamBinary stream(ar.GetFile());
        CImageStreamWriter writer(&stream, 1);
        WriteRecord(writer);
        writer.Close();
    }
    else
    {
        CIStreamBinary stream(ar.GetFile());
        CImageStreamReader reader(&stream);
        stream.Check(reader.EnterDocument());
        ReadRecord(&stream);
    }
}

int ThermoDoc::LoadPlaceholder(int)
{
    LoadPlaceholder();
    return m_placeholder ? 1 : 0;
}

BOOL ThermoDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    if (CurrentMode() != 0)
        return FALSE;
    m_pathOpen = lpszPathName != nullptr ? 1 : 0;
    const int wasUnsaved = IsUnsavedImage() ? 1 : 0;
    int opened = 1;
    if (lpszPathName)
    {
        const CString path(lpszPathName);
        if (FileNamePart(path).CompareNoCase(PlaceholderFileName()) != 0)
        {
            CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
            opened = image && OpenImage(image, 0, 0) ? 1 : 0;
        }
        else
            opened = LoadPlaceholder(0);
    }
    if (!COleLinkingDoc::OnOpenDocument(lpszPathName) || !opened)
        return FALSE;
    if (!GetPicture() && !LoadPlaceholder(0))
        return FALSE;
    m_releasable = wasUnsaved;
    return TRUE;
}

BOOL ThermoDoc::SaveModified()
{
    // When the framework asks (a frame closing, documents saved at the end), the question is the
    // image workflow's: it keeps the analysis beside the images and never offers to write the
    // pictures themselves, which may be a camera's own files. A document whose window has asked
    // already is no longer marked modified and is not asked twice.
    if (!IsModified())
        return TRUE;
    return ThermoDocFileCommands(this, GetFrame()).SaveModified() ? TRUE : FALSE;
}

BOOL ThermoDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    m_pathOpen = lpszPathName != nullptr ? 1 : 0;
    if (!lpszPathName)
        return COleServerDoc::OnSaveDocument(lpszPathName);
    // The wait cursor while the program runs (there is no cursor to show without it).
    std::optional<CWaitCursor> wait;
    if (AfxGetApp())
        wait.emplace();
    const CString path(lpszPathName);
    const CString extension = ExtensionPart(path);
    CThermo* thermo = GetThermo();

    if (extension.CompareNoCase(CImageStreamInfo::GetImageStreamFileExt()) != 0)
    {
        CString error;
        BOOL saved = FALSE;
        if (!thermo || (IsUnsavedImage() && !thermo->m_raw))
            error = "There is no image to save.";
        else
        {
            // The file takes the corrections and the display range on show.
            DisplayRangeKeeper keeper(thermo, *this);
            ThermoCorrectionScope scope(thermo, DocumentCorrectionParameters(*this));
            if (extension.CompareNoCase(CKaloTypeDrastic::GetSaveExt()) != 0)
                saved = CKalo::Save(thermo, path, nullptr, &error);
            else if (!(saved = GetKaloTypeDrastic().Save(thermo, path, nullptr)))
                error = GetKaloTypeDrastic().GetLastError();
        }
        if (saved)
        {
            SetModifiedFlag(FALSE);
            return TRUE;
        }
        AfxMessageBox(error, MB_ICONERROR);
        return FALSE;
    }

    // The record embeds the thermogram, so a live frame is kept whole when its type can write it.
    // Without an image of the user's, or with one no type can write, nothing would be kept.
    if (!m_picture || !m_image || (IsUnsavedImage() && !RecordCanEmbedThermogram(thermo)))
    {
        AfxMessageBox("The image on show has not been saved yet; save it in an image format first.", MB_ICONERROR);
        return FALSE;
    }
    const CString temporary = TemporarySibling(path);
    try
    {
        {
            CFile file(temporary.GetString(), CFile::modeCreate | CFile::modeWrite);
            {
                COStreamBinary stream(&file);
                CImageStreamWriter writer(&stream, 1);
                WriteRecord(writer);
                writer.Close();
            }
            file.Close();
        }
        std::error_code failure;
        std::filesystem::rename(temporary.GetString(), path.GetString(), failure);
        if (failure)
            AfxThrowFileException(CFileException::accessDenied, -1, path.GetString());
    }
    catch (CException* e)
    {
        std::error_code ignored;
        std::filesystem::remove(temporary.GetString(), ignored);
        AfxMessageBox(ExceptionText(e), MB_ICONERROR);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void ThermoDoc::OnCloseDocument()
{
    if (m_skipClose)
    {
        m_skipClose = 0;
        return;
    }
    if (m_closeGuard)
        return;
    m_closing = true;
    m_contents->imageSet.Clear();
    m_closing = false;
    COleServerDoc::OnCloseDocument();
}

void ThermoDoc::OnClose(OLECLOSE dwCloseOption)
{
    m_closeGuard = m_releasable ? 0 : 1;
    COleServerDoc::OnClose(dwCloseOption);
    m_closeGuard = 0;
}

void ThermoDoc::OnFinalRelease()
{
    if (m_releasable)
        COleServerDoc::OnFinalRelease();
    else
        InternalAddRef();
}

void ThermoDoc::OnShowViews(BOOL bVisible)
{
    COleServerDoc::OnShowViews(bVisible);
    m_viewsShown = bVisible ? 1 : 0;
}

COleServerItem* ThermoDoc::OnGetEmbeddedItem()
{
    return new ThermoServerItem(this);
}

void ThermoDoc::OnSetHostNames(LPCTSTR lpszHost, LPCTSTR lpszHostObj)
{
    COleServerDoc::OnSetHostNames(lpszHost, lpszHostObj);
    m_strHostObj = lpszHostObj ? lpszHostObj : "";
    UpdateTitle(nullptr);
}

void ThermoDoc::OnNewEmbedding(LPSTORAGE lpStorage)
{
    if (!IsUnsavedImage() || LoadPlaceholder(2))
        COleServerDoc::OnNewEmbedding(lpStorage);
    else
        AfxThrowOleException(E_FAIL);
}

void ThermoDoc::TransferStorage(LPSTORAGE storage, BOOL save)
{
    IStorage* former = m_lpRootStg;
    m_lpRootStg = storage;
    m_pathOpen = 0;
    try
    {
        if (save)
            SaveToStorage();
        else
            LoadFromStorage();
    }
    catch (...)
    {
        m_lpRootStg = former;
        throw;
    }
    m_lpRootStg = former;
}

int ThermoDoc::SaveImageAs(const CString& path, int tellWorkflow, int addToRecentFiles)
{
    const BOOL modified = IsModified();
    if (!DoSave(path, FALSE))
        return 0;
    if (addToRecentFiles)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(path);
    if (tellWorkflow)
        GetWorkflow()->OnSavedAs(this, path);
    else
        SetModifiedFlag(modified);
    return 1;
}

} // namespace quarnet
