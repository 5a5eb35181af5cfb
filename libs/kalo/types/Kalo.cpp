#include "kalo/types/Kalo.h"

#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/DeadPixelMap.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloProbeFile.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "win/RegularFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

namespace quarnet
{

namespace
{
constexpr UINT kOpenForDetection = CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary;

// Asks one type about an open file from its start. Whatever the recogniser throws counts as "not
// this type".
ECameraId Recognises(CKaloType* type, CFile& file, int mode)
{
    try
    {
        file.SeekToBegin();
        return type->IsThermoPicture(file, mode);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return kNoCamera;
}

// Opens a file for detection; false when it cannot be opened or is empty.
bool OpenNonEmpty(CFile& file, const CString& path)
{
    try
    {
        if (!file.Open(path, kOpenForDetection))
            return false;
        return file.GetLength() > 0;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return false;
}

CKaloType* FirstRecognising(CFile& file, int mode)
{
    for (CKaloType* type : GetRegisteredTypes())
        if (Recognises(type, file, mode) != kNoCamera)
            return type;
    return nullptr;
}

void ApplyDeadPixelMap(CThermo* thermo)
{
    if (CDeadPixelMap* map = FindDeadPixelMap(GetDeadPixelMapRepository(), CString(thermo->m_serial)))
        CDeadPixelMap::Apply(map, thermo);
}

// The file's visual capabilities through a second, read-only open; 0 on any failure.
int FileVisualCapabilities(CKaloType* type, const CString& path)
{
    try
    {
        CKaloProbeFile file;
        if (!file.Open(path, kOpenForDetection))
            return 0;
        return type->GetFileVisualCapabilities(file);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
} // namespace

CString FileReadErrorText(const CString& path, int error)
{
    const CString reason = error == win::kNotARegularFile ? TranslateText("KL001", "it is not a regular file")
                                                          : win::RegularFileErrorText(error);
    return FillTextPlaces(TranslateText("KL002", "The file \"%s\" cannot be read: %s."), {path, reason});
}

ETPicFileType DetectFileTypeByExtension(const CString& path)
{
    if (path.IsEmpty())
        return kNoType;
    CString extension;
    SplitName2(path, nullptr, &extension);
    extension.MakeLower();

    // Every type is asked through one file whose reads are cached: they mostly read the same
    // head and segment marks.
    CKaloProbeFile file;
    bool opened = false;
    for (CKaloType* type : GetRegisteredTypes())
    {
        if (!type->AcceptsExtension(nullptr, extension))
            continue;
        if (!opened)
        {
            // The file is opened once, for the first accepting type; an unreadable or empty file
            // ends the search.
            if (!OpenNonEmpty(file, path))
                return kNoType;
            opened = true;
        }
        if (Recognises(type, file, CKalo::dmLoad) != kNoCamera)
            return type->GetId();
    }
    return kNoType;
}

ETPicFileType CKalo::IsThermoPicture(const CString& path, int mode)
{
    CKaloProbeFile file;
    if (!OpenNonEmpty(file, path))
        return kNoType;
    CKaloType* type = FirstRecognising(file, mode);
    return type ? type->GetId() : kNoType;
}

CKaloType* FindTypeByContent(CFile& file)
{
    try
    {
        if (file.GetLength() == 0)
            return nullptr;
    }
    catch (CException* e)
    {
        e->Delete();
        return nullptr;
    }
    return FirstRecognising(file, CKalo::dmProbe);
}

BOOL LoadWithType(CKaloType* type, CThermo* thermo, const CString& path, unsigned flags, CString* errorText,
                  int* visualCapabilities)
{
    if (!type || !thermo)
        return FALSE;
    BOOL loaded = FALSE;
    try
    {
        loaded = type->Load(thermo, path, flags);
    }
    catch (CException* e)
    {
        // Even the type's own exception ends as a failed load, with its text.
        type->SetLastError(e);
        e->Delete();
    }
    if (!loaded)
    {
        if (errorText)
            *errorText = type->GetLastError();
        return FALSE;
    }

    if ((flags & CKalo::lfPixels) && thermo->m_raw)
        ApplyDeadPixelMap(thermo);

    CString name;
    SplitPath2(path, nullptr, &name, 0);
    CopyTextField(name.GetString(), thermo->m_fileTitle, CThermo::kFileTitleSize - 1);
    thermo->m_presence |= CThermo::pfFileTitle;

    if (visualCapabilities)
    {
        *visualCapabilities = 0;
        *visualCapabilities = FileVisualCapabilities(type, path);
    }
    return TRUE;
}

BOOL CKalo::Save(const CThermo* thermo, const CString& path, const double* temperatures, CString* errorText)
{
    CString name = path;
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    const CString extension = dot < 0 ? CString() : name.Mid(dot + 1);

    CKaloType* saver = nullptr;
    if (thermo)
    {
        CKaloType* own = GetType(thermo->m_typeId);
        if (own && own->AcceptsExtension(thermo, extension))
            saver = own;
        for (CKaloType* type : GetRegisteredTypes())
        {
            if (saver)
                break;
            if (type->AcceptsExtension(thermo, extension))
                saver = type;
        }
    }
    if (!saver)
    {
        if (errorText)
            errorText->Format("Images cannot be saved as \".%s\" files.", extension.GetString());
        return FALSE;
    }
    if (saver->Save(thermo, path, temperatures))
        return TRUE;
    if (errorText)
        *errorText = saver->GetLastError();
    return FALSE;
}

BOOL CKalo::Load(CThermo* thermo, const CString& path, unsigned flags, CString* errorText, int* visualCapabilities)
{
    if (!thermo)
        return FALSE;
    // The pixels come from the allocator the caller gave the thermogram (a reuse allocator of the
    // application); freeing the old buffers would otherwise put the default one in its place.
    IKaloAllocator* const allocator = thermo->m_allocator;
    const auto freeBuffers = [&]
    {
        thermo->FreeBuffers();
        if (allocator)
            thermo->m_allocator = allocator;
    };
    freeBuffers();
    // A file that cannot be read is told as such, never as a format nobody knows: a file the user
    // may not read, one gone meanwhile, a FIFO or a device under an image's name.
    {
        int error = 0;
        const int fd = win::OpenRegularFileForReading(path, error);
        if (fd < 0)
        {
            if (errorText)
                *errorText = FileReadErrorText(path, error);
            return FALSE;
        }
        ::close(fd);
    }
    if (LoadWithType(GetType(DetectFileTypeByExtension(path)), thermo, path, flags, errorText, visualCapabilities))
        return TRUE;
    freeBuffers();
    if (LoadWithType(GetType(IsThermoPicture(path, dmLoad)), thermo, path, flags, errorText, visualCapabilities))
        return TRUE;
    // A half-read file leaves nothing behind.
    freeBuffers();
    if (errorText)
        *errorText = TranslateText("S0073", "The format of selected images is not recognized.");
    return FALSE;
}

BOOL IsThermoFileExtension(const CString& extension)
{
    static const char* const kExtensions[] = {
        ".irs", ".irsu",  ".irsf",   ".ircomp", ".iri", ".100",      ".200",  ".200i",     ".ird", ".irdx",
        ".tvs", ".tc2",   ".sat",    ".mir",    ".sit", ".six",      ".svt",  ".svx",      ".irb", ".bmt",
        ".lsf", ".eif",   ".dali",   ".fff",    ".flr", ".img",      ".ana",  ".seq",      ".fcf", ".pgm",
        ".ir5", ".ltron", ".optris", ".ravi",   ".ziv", ".zvkample", ".zvki", ".zvkimage", ".tcqm"};
    for (const char* known : kExtensions)
        if (std::strcmp(extension.GetString(), known) == 0)
            return TRUE;
    return FALSE;
}

} // namespace quarnet
