#pragma once
// Conversions of organiser images: export into pictures of common use (PNG, JPEG, BMP), each
// named after its image in a folder the user chooses, and conversion into the analysed-image
// format ".zvki" beside the originals. Files are written whole or not at all; an image that
// cannot be read or written is named in one message at the end, the others are converted.

#include "ovlogic_desk/OvShell.h"

#include <vector>

class CWnd;

namespace quarnet
{
class COvConvertManager
{
public:
    // Whether any item is an image that can be exported.
    static BOOL CanConvert(const std::vector<COvShellItemRef>& items);
    // Asks for the format and the place (the save dialog, suggesting the first image's name in the
    // folder) and exports every image; the number written.
    static int Convert(const std::vector<COvShellItemRef>& items, const COvFolderItemRef& folder,
                       CWnd* parent = nullptr);
    // Exports the images into the folder in the picture format (CDrawingExporter's numbers); the
    // paths of the images that failed go into failed.
    static int ConvertTo(const std::vector<COvShellItemRef>& items, const CString& targetFolder, int format,
                         std::vector<CString>* failed = nullptr);
};

class COvConvertZVKManager
{
public:
    // Whether any item is an image that is not in the ".zvki" format already.
    static BOOL CanConvert(const std::vector<COvShellItemRef>& items);
    // Converts every such image into "<name>.zvki" in the folder, asking before a file is
    // replaced, and names the failures in a message; the number written.
    static int ConvertUI(const std::vector<COvShellItemRef>& items, const COvFolderItemRef& folder,
                         CWnd* parent = nullptr);
    // One image into a ".zvki" file (written beside and renamed over); FALSE with the reason.
    static BOOL ConvertFile(CMeasurement& measurement, const CString& target, CString& error);
};
} // namespace quarnet
