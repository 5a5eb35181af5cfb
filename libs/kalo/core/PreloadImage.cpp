#include "kalo/core/PreloadImage.h"

#include "basalt/CustomException.h"
#include "basalt/IStreamBinary.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/AttachedPhoto.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/FileIdentity.h"
#include "kalo/core/FolderNames.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoPixelLoan.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/FileFind.h"
#include "win/FileSystem.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace quarnet
{

namespace
{
constexpr UINT kOpenShared = CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;

// The message of the framework's out-of-memory exception.
CString OutOfMemoryText()
{
    CMemoryException e;
    char text[500] = {};
    e.GetErrorMessage(text, sizeof text);
    return CString(text);
}

// Pixels may come as raw values, as temperatures or, for types that keep 64-bit values (the
// super frame), in the signal buffer.
bool HasPixelData(const CThermo& thermo)
{
    return thermo.m_raw || thermo.m_temperatures || thermo.m_signal;
}

bool IsExistingFile(const CString& path)
{
    const DWORD attributes = GetFileAttributes(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The existing file that the path names, found without regard to case as Windows finds its
// files: the path itself when it exists as written, else the matching entry of its folder; empty
// when there is none. The folder's names are compared first (one listing, kept while the folder
// stays the same); only the entry found is asked about.
CString FindFileNoCase(const CString& path)
{
    CString folder;
    CString name;
    SplitPath2(path, &folder, &name, 1);
    // A name with wildcard characters would find other files.
    if (name.IsEmpty() || name.FindOneOf("*?") >= 0)
        return CString();
    const std::shared_ptr<const FolderNames> names = FolderNames::Of(folder);
    // A folder that lets its files be opened but not listed still has them under their own names.
    if (!names)
        return IsExistingFile(path) ? path : CString();
    const CString entry = names->FindNoCase(name);
    if (entry.IsEmpty())
        return CString();
    const CString found = entry == name ? path : folder + entry;
    return IsExistingFile(found) ? found : CString();
}

// The path with its extension replaced.
CString WithExtension(const CString& path, const char* extension)
{
    CString result = path;
    ReplaceExtension(result, extension);
    return result;
}

// The file's visual capabilities through its image type; 0 on any failure.
int FileVisualCapabilities(CKaloType* type, const CString& path)
{
    if (!type)
        return 0;
    try
    {
        CFile file(path.GetString(), kOpenShared);
        return type->GetFileVisualCapabilities(file);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}

// Whether both paths name one file on disk, however they are spelled (separators, letter case,
// "..", links): the file system's identity of each, not their texts.
bool SameFile(const CString& a, const CString& b)
{
    FileIdentity x;
    FileIdentity y;
    return StatFileIdentity(a, x) && StatFileIdentity(b, y) && x.device == y.device && x.inode == y.inode;
}

// Each correction parameter of the source, in the set's order, written into the target.
void ApplyCorrectionParameters(CThermo* target, const CThermo* source)
{
    CCorrectParameterSet parameters(source, CString());
    for (int i = 0; i < parameters.GetParameterCount(); ++i)
        parameters.GetParameter(i)->ApplyTo(target, nullptr);
}
} // namespace

// ---- CPreloadImage ----

CPreloadImage::~CPreloadImage()
{
    for (auto& entry : m_attachedData)
        delete entry.second;
    m_attachedData.clear();
}

CRefcountPtr<CPreloadImage> CPreloadImage::CreateSingleImage(const CString& path)
{
    CRefcountPtr<CPreloadImage> stream = new CPreStreamImage(path);
    if (stream->IsValid())
        return stream;
    stream = nullptr;
    CRefcountPtr<CPreloadImage> single = new CPreSingleImage(path);
    if (single->IsValid())
        return single;
    return nullptr;
}

bool CPreloadImage::IsSingleImage(const CString& path, int flags)
{
    if (path.IsEmpty())
        return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.GetString()), error))
        return false;
    if (CKaloSqManager::IsSequence(path))
        return false;
    return !(flags & kCheckHeader) || CreateSingleImage(path) != nullptr;
}

PreloadImageInfo CPreloadImage::GetInfo()
{
    PreloadImageInfo info;
    if (const CThermo* header = GetHeader())
        info.typeId = header->m_typeId;
    return info;
}

CRefcountPtr<IRefCounterBase> CPreloadImage::CreateMetaData(int)
{
    SetLastError(CString("Not supported."));
    return nullptr;
}

int CPreloadImage::SaveAs(const CString& path, const CThermo* parameters, int addDefaultExtension, int failIfExists)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!LoadThermo(thermo, CKalo::lfPixels))
        return 0;
    ApplyThermoParameters(thermo, parameters);
    return SaveLoaded(thermo, path, addDefaultExtension, failIfExists);
}

int CPreloadImage::SaveWithRestorePoint(const CString& path, const ThermoRestorePoint* restore, int addDefaultExtension,
                                        int failIfExists)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // An image held in memory lends its pixels: only the header takes the restore point's values.
    std::optional<ThermoPixelLoan> loan;
    if (const CThermo* held = GetHeldThermo())
        loan.emplace(*thermo, held);
    else if (!LoadThermo(thermo, CKalo::lfPixels))
        return 0;
    if (restore)
        restore->Restore(*thermo);
    return SaveLoaded(thermo, path, addDefaultExtension, failIfExists);
}

int CPreloadImage::AppendTo(CKaloSqWriter* writer, const ThermoRestorePoint* restore)
{
    if (!writer)
        return 0;
    // The writer applies the restore point to a thermogram of its own: one held in memory goes to
    // it as it is.
    CRefcountPtr<CThermo> loaded;
    const CThermo* thermo = GetHeldThermo();
    if (!thermo)
    {
        loaded = CThermo::Create();
        if (!LoadThermo(loaded, CKalo::lfPixels))
            return 0;
        thermo = loaded;
    }
    if (!writer->Append(thermo, restore))
    {
        SetLastError(writer->GetLastError());
        return 0;
    }
    return 1;
}

int CPreloadImage::SaveLoaded(CThermo* thermo, const CString& path, int addDefaultExtension, int failIfExists)
{
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    CKaloType* persistence = type ? type->GetPersistenceType() : nullptr;
    CString target = path;
    if (addDefaultExtension && persistence)
    {
        CString defaultExtension;
        persistence->GetExtensions(thermo, nullptr, &defaultExtension);
        CString extension;
        SplitName2(target, nullptr, &extension);
        // The old extension stays in front of the default one.
        if (extension.CompareNoCase(defaultExtension) != 0)
            target += "." + defaultExtension;
    }
    if (failIfExists && GetFileAttributes(target.GetString()) != INVALID_FILE_ATTRIBUTES)
    {
        SetLastError(TranslateText("IR004", "The specified location already exists."));
        return 0;
    }
    if (!type || !persistence)
    {
        SetLastError(CString());
        return 0;
    }
    if (!persistence->Save(thermo, target, nullptr))
    {
        // The text stands with the type that failed; a persistence type of its own may differ
        // from the thermogram's type.
        CString error = persistence->GetLastError();
        if (error.IsEmpty())
            error = type->GetLastError();
        SetLastError(error);
        return 0;
    }
    return 1;
}

int CPreloadImage::Export(IThermoConsumer* consumer, const CThermo* parameters)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!LoadThermo(thermo, CKalo::lfPixels))
        return 0;
    ApplyThermoParameters(thermo, parameters);
    try
    {
        consumer->Consume(thermo, 0);
    }
    catch (CException* e)
    {
        SetLastError(e);
        e->Delete();
        return 0;
    }
    return 1;
}

void CPreloadImage::LoadConnexion(ConnexionLoader*) {}

void CPreloadImage::SaveConnexion(ConnexionSaver*) {}

void CPreloadImage::SetAttachedData(int kind, IDestroyable* data)
{
    IDestroyable*& slot = m_attachedData[kind];
    if (slot != data)
        delete slot;
    slot = data;
}

IDestroyable* CPreloadImage::GetAttachedData(int kind) const
{
    const auto found = m_attachedData.find(kind);
    return found == m_attachedData.end() ? nullptr : found->second;
}

void CPreloadImage::DeleteAttachedData(int kind)
{
    const auto found = m_attachedData.find(kind);
    if (found == m_attachedData.end())
        return;
    delete found->second;
    m_attachedData.erase(found);
}

// ---- CPreFileImage ----

CPreFileImage::CPreFileImage() : m_header(CThermo::Create()) {}

CPreFileImage::~CPreFileImage() = default;

void CPreFileImage::Adopt(const CString& path, const CRefcountPtr<CThermo>& header)
{
    m_path = path;
    m_header = header;
}

int CPreFileImage::IsValid()
{
    return m_header && m_header->m_typeId != kNoType ? 1 : 0;
}

CSize CPreFileImage::GetSize()
{
    return CSize(m_header->m_width, m_header->m_height);
}

CString CPreFileImage::GetPath(int* isFile)
{
    if (isFile)
        *isFile = 1;
    return m_path;
}

CString CPreFileImage::GetStoragePath(int* isFile)
{
    return GetPath(isFile);
}

CString CPreFileImage::GetFileName()
{
    CString name;
    SplitPath2(m_path, nullptr, &name, 0);
    return name;
}

DATE CPreFileImage::GetDateTime()
{
    return m_header->m_dateTime;
}

const CThermo* CPreFileImage::GetHeader()
{
    return m_header;
}

// ---- CPreStreamImage ----

CPreStreamImage::CPreStreamImage(const CString& path)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (LoadStreamDocument(path, thermo, 0, nullptr))
        Adopt(path, thermo);
}

CString CPreStreamImage::DocumentTag()
{
    return kStreamDocumentTag;
}

int CPreStreamImage::LoadThermo(CThermo* thermo, unsigned flags)
{
    CString error;
    if (!LoadStreamDocument(m_path, thermo, flags, &error))
    {
        SetLastError(error);
        return 0;
    }
    if ((flags & CKalo::lfPixels) && !HasPixelData(*thermo))
    {
        SetLastError(OutOfMemoryText());
        return 0;
    }
    return 1;
}

void CPreStreamImage::LoadConnexion(ConnexionLoader* loader)
{
    try
    {
        CIStreamBinary stream(m_path.GetString());
        StreamDocumentReader reader(&stream);

        // Every preview picture, where the first one stands among the document's records.
        try
        {
            if (reader.EnterDocument())
            {
                const CString tag = loader->GetPreviewTag();
                CString name;
                for (;;)
                {
                    stream.Check(stream.BeginRecordIn(name));
                    if (name == tag)
                        break;
                    stream.SkipRecord();
                }
                do
                {
                    loader->LoadPreview(&stream);
                } while (stream.BeginRecordIn(name) && name == tag);
            }
        }
        catch (CException* e)
        {
            e->Delete();
        }

        try
        {
            reader.SeekRecord(loader->GetCollectionTag().GetString());
            loader->LoadCollection(&stream);
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }

    const CString voice = FindFileNoCase(WithExtension(m_path, "wav"));
    if (!voice.IsEmpty())
        loader->SetVoiceComment(voice);
}

void CPreStreamImage::SaveConnexion(ConnexionSaver* saver)
{
    const CString path = GetPath();
    const CString backup = path + ".bak";

    const DWORD attributes = GetFileAttributes(path.GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw new CFileException(CFileException::accessDenied, -1, path);

    // A backup left by an earlier save goes first. When it cannot be deleted the rename below
    // refuses to replace it, so it is never lost either.
    DeleteFile(backup.GetString());
    if (!MoveFile(path.GetString(), backup.GetString()))
        throw new CFileException(CFileException::accessDenied, -1, backup);

    // Puts the previous file back. The backup is the only complete copy now: when the partial
    // file cannot be replaced by it, it stays where it is and the error says where.
    const auto restore = [&]
    {
        DeleteFile(path.GetString());
        if (MoveFile(backup.GetString(), path.GetString()))
            return;
        CString text;
        text.Format("%s could not be restored after a failed save; its previous content is kept in %s.",
                    path.GetString(), backup.GetString());
        throw new CCustomException(text);
    };
    try
    {
        RewriteStreamDocument(backup, path, saver);
    }
    catch (CException* e)
    {
        try
        {
            restore();
        }
        catch (CException*)
        {
            e->Delete();
            throw;
        }
        throw;
    }
    catch (...)
    {
        restore();
        throw;
    }
    DeleteFile(backup.GetString());
}

// ---- CPreSingleImage ----

struct CPreSingleImage::AnnexMemo
{
    std::mutex lock;
    FileIdentity folder;
    std::map<std::string, CString> found;
    FileIdentity file;
    CKaloType* type = nullptr;
    int capabilities = 0; // 0: not known
};

CPreSingleImage::CPreSingleImage(const CString& path) : m_annex(std::make_unique<AnnexMemo>())
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (CKalo::Load(thermo, path, 0, nullptr, nullptr))
        Adopt(path, thermo);
}

int CPreSingleImage::LoadThermo(CThermo* thermo, unsigned flags)
{
    CString error;
    if (!CKalo::Load(thermo, m_path, flags, &error, nullptr))
    {
        SetLastError(error);
        return 0;
    }
    if ((flags & CKalo::lfPixels) && !HasPixelData(*thermo))
    {
        SetLastError(OutOfMemoryText());
        return 0;
    }
    return 1;
}

CRefcountPtr<IRefCounterBase> CPreSingleImage::CreateMetaData(int flags)
{
    CKaloType* type = CKalo::GetType(m_header->m_typeId);
    if (!type)
    {
        SetLastError(CString("Not supported."));
        return nullptr;
    }
    try
    {
        CFile file(m_path.GetString(), kOpenShared);
        CRefcountPtr<IRefCounterBase> metadata = type->CreateMetaData(file, flags);
        if (!metadata)
            SetLastError(type->GetLastError());
        return metadata;
    }
    catch (CException* e)
    {
        SetLastError(e);
        e->Delete();
    }
    return nullptr;
}

CPreSingleImage::~CPreSingleImage() = default;

CString CPreSingleImage::LookUpBeside(const char* key, CString (*find)(const CString& path))
{
    // Choosing how to open a file and then opening it ask for the same files beside it; each
    // question reads the whole folder. A folder's times change whenever an entry is added,
    // removed or renamed, so the answers hold while its identity stays the same.
    CString folder;
    CString name;
    SplitPath2(m_path, &folder, &name, 1);
    if (folder.IsEmpty())
        folder = ".";
    FileIdentity before;
    const bool stated = StatFileIdentity(folder, before) && before.folder;
    if (stated)
    {
        std::lock_guard<std::mutex> guard(m_annex->lock);
        const auto it = m_annex->found.find(key);
        if (m_annex->folder == before && it != m_annex->found.end())
            return it->second;
    }
    const CString found = find(m_path);
    FileIdentity after;
    if (stated && IsSettled(before) && StatFileIdentity(folder, after) && after == before)
    {
        std::lock_guard<std::mutex> guard(m_annex->lock);
        if (!(m_annex->folder == before))
        {
            m_annex->found.clear();
            m_annex->folder = before;
        }
        m_annex->found[key] = found;
    }
    return found;
}

int CPreSingleImage::VisualCapabilities()
{
    // Reading them walks the file's records; choosing how to open the file and then opening it
    // both ask.
    CKaloType* type = CKalo::GetType(m_header->m_typeId);
    FileIdentity before;
    const bool stated = StatFileIdentity(m_path, before) && !before.folder;
    if (stated)
    {
        std::lock_guard<std::mutex> guard(m_annex->lock);
        if (m_annex->capabilities != 0 && m_annex->type == type && m_annex->file == before)
            return m_annex->capabilities;
    }
    const int capabilities = FileVisualCapabilities(type, m_path);
    FileIdentity after;
    // Nothing (0) may be a file that could not be opened just then: it is asked again.
    if (capabilities != 0 && stated && IsSettled(before) && StatFileIdentity(m_path, after) && after == before)
    {
        std::lock_guard<std::mutex> guard(m_annex->lock);
        m_annex->file = before;
        m_annex->type = type;
        m_annex->capabilities = capabilities;
    }
    return capabilities;
}

int CPreSingleImage::FindVisualImage(CString* found)
{
    const CString photo = LookUpBeside("photo",
                                       [](const CString& path)
                                       {
                                           CString result;
                                           return FindVisualImageOfFile(path, &result) ? result : CString();
                                       });
    if (photo.IsEmpty())
        return 0;
    if (found)
        *found = photo;
    return 1;
}

int CPreSingleImage::HasAnnex()
{
    if (!LookUpBeside("clt", [](const CString& path) { return FindFileNoCase(WithExtension(path, "clt")); }).IsEmpty())
        return 1;
    if (FindVisualImage(nullptr))
        return 1;
    return (VisualCapabilities() & CKaloType::vcEmbeddedPhoto) ? 1 : 0;
}

void CPreSingleImage::LoadConnexion(ConnexionLoader* loader)
{
    CKaloType* type = CKalo::GetType(m_header->m_typeId);

    // The alignment of the photo, where the format keeps one.
    if (type && (type->GetVisualCapabilities() & 4))
    {
        try
        {
            CKaloVisualLayerInfo info;
            CFile file(m_path.GetString(), kOpenShared);
            if (type->GetVisualLayerInfo(file, &info))
                loader->SetVisualLayerInfo(&info);
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }

    const int capabilities = VisualCapabilities();
    CString photo;
    if (FindVisualImage(&photo))
        loader->SetVisualImage(photo);
    else if (capabilities & CKaloType::vcEmbeddedPhoto)
        loader->SetVisualImage(m_path);

    const CString voice =
        LookUpBeside("wav", [](const CString& path) { return FindFileNoCase(WithExtension(path, "wav")); });
    if (!voice.IsEmpty())
        loader->SetVoiceComment(voice);
    else if (capabilities & 2)
        loader->SetVoiceComment(m_path);

    const CString collection =
        LookUpBeside("clt", [](const CString& path) { return FindFileNoCase(WithExtension(path, "clt")); });
    if (!collection.IsEmpty())
        loader->LoadCollection(collection);
}

void CPreSingleImage::SaveConnexion(ConnexionSaver* saver)
{
    const CString wanted = saver->GetVisualImagePath();
    CString current;
    FindVisualImage(&current);
    // The photo the image carries inside it is shown from the image's own file: copying that would
    // put a second copy of the camera file beside it. Neither is the photo already beside the image
    // copied again, nor a photo onto itself, whichever way its path is written.
    const bool known = wanted.CompareNoCase(current) == 0 || SameFile(wanted, m_path) ||
                       (!current.IsEmpty() && SameFile(wanted, current));
    if (!known && IsVisualImageFile(wanted, 1))
    {
        const CString attached = MakeAttachedFileName(m_path, wanted);
        if (!SameFile(attached, wanted))
            CopyFile(wanted.GetString(), attached.GetString(), FALSE);
    }

    // An existing collection file is written under its own name, whatever its letter case.
    CString collection = FindFileNoCase(WithExtension(m_path, "clt"));
    if (collection.IsEmpty())
        collection = WithExtension(m_path, "clt");
    saver->SaveCollection(collection);
}

// ---- parameters ----

void ApplyThermoParameters(CThermo* target, const CThermo* source)
{
    if (!target || !source)
        return;
    ApplyCorrectionParameters(target, source);
    if (source->m_currentMax > source->m_currentMin)
    {
        target->m_currentMax = source->m_currentMax;
        target->m_currentMin = source->m_currentMin;
    }
    else
    {
        target->m_currentMax = target->D2T(target->m_displayMax);
        target->m_currentMin = target->D2T(target->m_displayMin);
    }
    // The range is kept with the thermogram when it is saved.
    target->m_presence |= CThermo::pfCurrentRange;
}

} // namespace quarnet
