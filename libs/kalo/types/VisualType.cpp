#include "kalo/types/VisualType.h"

#include "basalt/DIBWrapper.h"
#include "basalt/IStreamBinary.h"
#include "basalt/Utils.h"
#include "kalo/core/CommonImage.h"
#include "kalo/core/FileIdentity.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloProbeFile.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"

#include <exception>
#include <mutex>
#include <string>

namespace quarnet
{

namespace
{
constexpr UINT kOpenShared = CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;
constexpr const char* kPreviewTag = "preview_picture";

// Whether the extension is one of the ';'-separated items of the list, exactly.
bool ListHasExtension(const CString& list, const CString& extension)
{
    int start = 0;
    while (start >= 0 && start <= list.GetLength())
    {
        const int end = list.Find(';', start);
        const CString item = end < 0 ? list.Mid(start) : list.Mid(start, end - start);
        if (item == extension)
            return true;
        if (end < 0)
            break;
        start = end + 1;
    }
    return false;
}

// Every registered type is asked about the file before the one that claims it reads the photo:
// their reads of the same heads and segment marks are answered from the detection file's cache.
// A file that does not open throws as a file's constructor does.
void OpenForVisual(CKaloProbeFile& file, const CString& path)
{
    CFileException error;
    if (!file.Open(path.GetString(), kOpenShared, &error))
        throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// The identity of the regular file at the path; false for anything else.
bool StatRegularFile(const CString& path, FileIdentity& identity)
{
    return StatFileIdentity(path, identity) && !identity.folder;
}

// The last file the embedded-photo type found a photo in, with the image type that recognised
// it. Opening a file with a photo asks for it up to three times in a row (is it a photo, which
// visual type, load it); each detection walks every image type over the file, so the answer is
// kept for as long as the same file stands at the path. Only a found photo is kept: a refusal
// may come from a passing failure to open the file and is asked again. A file written moments ago
// is not kept either (see IsSettled).
class AddedPhotoMemo
{
public:
    CKaloType* Recall(const CString& path, const FileIdentity& identity)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_type && m_identity == identity && m_path == path.str() ? m_type : nullptr;
    }

    void Remember(const CString& path, const FileIdentity& identity, CKaloType* type)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_path = path.str();
        m_identity = identity;
        m_type = type;
    }

private:
    std::mutex m_lock;
    std::string m_path;
    FileIdentity m_identity;
    CKaloType* m_type = nullptr;
};

AddedPhotoMemo& TheAddedPhotoMemo()
{
    static AddedPhotoMemo memo;
    return memo;
}
} // namespace

BOOL CVisualTypeAdded::IsVisual(const CString& path)
{
    try
    {
        FileIdentity before;
        const bool stated = StatRegularFile(path, before);
        if (stated && TheAddedPhotoMemo().Recall(path, before))
            return TRUE;
        CKaloProbeFile file;
        OpenForVisual(file, path);
        CKaloType* type = FindTypeByContent(file);
        if (!type)
            return FALSE;
        file.SeekToBegin();
        if (!(type->GetFileVisualCapabilities(file) & CKaloType::vcEmbeddedPhoto))
            return FALSE;
        // Kept only when the same file stood at the path before it was opened and after it was
        // read, so the answer belongs to the file the identity names.
        FileIdentity after;
        if (stated && IsSettled(before) && StatRegularFile(path, after) && after == before)
            TheAddedPhotoMemo().Remember(path, before, type);
        return TRUE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return FALSE;
}

CDIBWrapper* CVisualTypeAdded::Load(const CString& path)
{
    CKaloProbeFile file;
    OpenForVisual(file, path);
    // The file is opened before the path is looked at: when the path still names the remembered
    // file, the open file is that file.
    FileIdentity identity;
    CKaloType* type = StatRegularFile(path, identity) ? TheAddedPhotoMemo().Recall(path, identity) : nullptr;
    if (!type)
        type = FindTypeByContent(file);
    if (!type)
        return nullptr;
    file.SeekToBegin();
    return type->LoadVisualImage(file);
}

void CVisualTypeZVKI::GoToPicture(IIStream& stream, int n)
{
    // A negative number names no picture.
    stream.Check(n >= 0);
    stream.SeekRecord(kStreamDocumentTag);
    stream.BeginCompositeIn();
    stream.SeekRecord(kPreviewTag);
    for (int i = 0; i < n; ++i)
    {
        stream.SkipRecord();
        CString name;
        stream.Check(stream.BeginRecordIn(name) && name == kPreviewTag);
    }
}

BOOL CVisualTypeZVKI::IsVisual(const CString& path)
{
    try
    {
        CString file;
        int n = 0;
        SplitNameAndIndex(path, &file, &n);
        CIStreamBinary stream(file.GetString());
        GoToPicture(stream, n);
        return TRUE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return FALSE;
}

CDIBWrapper* CVisualTypeZVKI::Load(const CString& path)
{
    CString file;
    int n = 0;
    SplitNameAndIndex(path, &file, &n);
    CIStreamBinary stream(file.GetString());
    GoToPicture(stream, n);
    StreamDocumentReader reader(&stream);
    return ReadVisualData(reader);
}

std::vector<CVisualType*>& GetVisualTypes()
{
    static CVisualTypeAdded added;
    static CVisualTypeZVKI zvki;
    static std::vector<CVisualType*> types{&added, &zvki};
    return types;
}

CString EnumVisualExtensions()
{
    CString result;
    for (CVisualType* type : GetVisualTypes())
    {
        CString extensions;
        type->GetExtensions(extensions);
        if (extensions.IsEmpty())
            continue;
        if (!result.IsEmpty() && result.Right(1) != ";")
            result += ";";
        result += extensions;
    }
    return result;
}

CVisualType* FindVisualType(const CString& path)
{
    CString extension;
    SplitName2(path, nullptr, &extension);
    extension.MakeLower();
    for (CVisualType* type : GetVisualTypes())
    {
        CString extensions;
        type->GetExtensions(extensions);
        if (!extensions.IsEmpty() && !ListHasExtension(extensions, extension))
            continue;
        if (type->IsVisual(path))
            return type;
    }
    return nullptr;
}

} // namespace quarnet
