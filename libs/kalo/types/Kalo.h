#pragma once
// The imaging library's entry points for finding types and cameras and for opening image files:
// detection tries the types that accept the file's extension first, then every type by content.

#include "kalo/types/KaloIds.h"
#include "win/File.h"
#include "win/String.h"

namespace quarnet
{

class CThermo;
class CKaloType;
class CKaloCamera;

class CKalo
{
public:
    // Load flags passed to the image types.
    enum ELoadFlags : unsigned
    {
        lfPixels = 1u << 0,
        lfPreview = 1u << 3
    };
    // Detection modes.
    enum EDetectMode
    {
        dmProbe = 0,
        dmLoad = 1
    };

    // The library's start-up by a program, with its main frame's pane site (where the library's
    // dialogs dock), and its end at the program's exit. Types are registered before Initialize.
    static void Initialize(void* paneSite);
    static void Terminate();
    static bool IsInitialized();

    // The first registered type with the identifier; null for 0 or an unknown one.
    static CKaloType* GetType(ETPicFileType id);
    // The first registered camera with the identifier; with fallback the generic camera otherwise.
    static CKaloCamera* GetCamera(ECameraId id, BOOL fallback);

    // Loads an image file into the thermogram. On failure errorText (when given) holds why: that
    // the file cannot be read (naming it, with the system's reason; only a regular file is read,
    // and the open never waits), the type's own error, or that the format is not recognised.
    // visualCapabilities (when given) receives the file's.
    static BOOL Load(CThermo* thermo, const CString& path, unsigned flags, CString* errorText, int* visualCapabilities);
    // Saves the thermogram in the format of the path's extension: its own type when that type
    // saves such files, else the first registered type that does. temperatures (may be null) are
    // the per-pixel values the type may save in place of the raw data. On failure errorText (when
    // given) holds the type's error, or that no type saves the extension.
    static BOOL Save(const CThermo* thermo, const CString& path, const double* temperatures, CString* errorText);
    // The first type that recognises the file's content; 0 when none does or it cannot be read.
    static ETPicFileType IsThermoPicture(const CString& path, int mode);
};

// The same detection restricted to the types that accept the file's extension.
ETPicFileType DetectFileTypeByExtension(const CString& path);
// The first type that recognises an open file when probing; null for an empty file or none.
CKaloType* FindTypeByContent(CFile& file);
// Loading with a known type: the type's load, the camera's dead-pixel map (with lfPixels), the
// file title and the visual capabilities.
BOOL LoadWithType(CKaloType* type, CThermo* thermo, const CString& path, unsigned flags, CString* errorText,
                  int* visualCapabilities);
// The message of a file that cannot be read: "The file "<path>" cannot be read: <reason>."; the
// reason is errno's, or win::kNotARegularFile for a FIFO, device or socket under the name.
CString FileReadErrorText(const CString& path, int error);
// Whether the shell's thumbnails are offered for the extension (with its dot, case-sensitive).
BOOL IsThermoFileExtension(const CString& extension);

} // namespace quarnet
