#pragma once
// Visual image types: each recognises one source of a thermogram's daylight photo from a path and
// loads the photo. The process-wide list holds the library's own two types first (photos embedded
// in infrared files, preview pictures of document streams); the vendor registration appends its
// own behind them, once, at start-up and before any lookup.

#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{

class CDIBWrapper;
class IIStream;

class CVisualType
{
public:
    virtual ~CVisualType() = default;

    // The ';'-separated extensions (lower case, without dot) the type is limited to; empty for any.
    virtual void GetExtensions(CString& extensions) = 0;
    // TRUE when the type can load a visual photo from the path.
    virtual BOOL IsVisual(const CString& path) = 0;
    // The photo as a new DIB owned by the caller, or null.
    virtual CDIBWrapper* Load(const CString& path) = 0;
};

// Photos embedded in infrared files, through the image type that recognises the file's content.
class CVisualTypeAdded : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions.Empty(); }
    // Bit 0 of the recognising type's file visual capabilities; FALSE on any framework exception.
    // A found photo is remembered with the recognising type for as long as the same file (device,
    // inode, size, modification and change times) stands at the path.
    BOOL IsVisual(const CString& path) override;
    // The recognising type's embedded photo; null when no type recognises the file. Exceptions
    // are passed on.
    CDIBWrapper* Load(const CString& path) override;
};

// The preview pictures of document streams. The path may carry ",n" to name picture n (from 0);
// double quotes around the file name are removed.
class CVisualTypeZVKI : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions.Empty(); }
    // TRUE when picture n exists; FALSE on any framework exception on the way.
    BOOL IsVisual(const CString& path) override;
    // The picture's "visual_data" as a DIB; exceptions are passed on.
    CDIBWrapper* Load(const CString& path) override;

    // Moves a stream that stands at the start of a document file to picture n: the stream then
    // stands at the value of that "preview_picture" record. Throws CArchiveException (badIndex)
    // naming the file when the document has no such picture.
    static void GoToPicture(IIStream& stream, int n);
};

// The list in its order, built with the library's own types at the first call. The vendor
// registration appends to it; nothing else changes it.
std::vector<CVisualType*>& GetVisualTypes();
// The extension lists of all visual types joined with ";".
CString EnumVisualExtensions();
// The first visual type, in list order, that accepts the path's extension (lower case) and can
// load a photo from it; null when none can.
CVisualType* FindVisualType(const CString& path);

} // namespace quarnet
