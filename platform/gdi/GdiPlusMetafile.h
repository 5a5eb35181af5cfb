#pragma once
// GDI+ metafiles over the layer's enhanced metafile (gdi/Metafile.h): recorded through a graphics
// made on the metafile (GDI drawing goes through the graphics' device context), then usable as an
// image: drawn with Graphics::DrawImage, its frame mapped onto the destination, its raw format the
// enhanced metafile format {B96B3CAC-0728-11D3-9D7B-0000F81EF32E}.
//
// The recording ends when the graphics made on the metafile is deleted (or the metafile, when no
// graphics was made). Only then do its bytes reach the stream or file: whole, or not at all (a
// stream that refuses them is put back where it was).

#include "gdi/GdiPlus.h"

struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;

namespace Gdiplus
{
struct GpMetafile : GpImage
{
};

enum EmfType : int
{
    EmfTypeEmfPlusDual = 3 // GDI records that every reader plays, beside the picture's own
};

enum MetafileFrameUnit : int
{
    MetafileFrameUnitPixel = 2 // the frame in the reference device's pixels
};

// The reference gives the resolution (the screen's when null). A null or empty frame makes the
// picture take what the drawing covers.
GpStatus GdipRecordMetafileStream(IStream* stream, HDC referenceHdc, EmfType type, const GpRect* frameRect,
                                  MetafileFrameUnit frameUnit, const WCHAR* description, GpMetafile** metafile);
GpStatus GdipRecordMetafileFileName(const WCHAR* fileName, HDC referenceHdc, EmfType type, const GpRect* frameRect,
                                    MetafileFrameUnit frameUnit, const WCHAR* description, GpMetafile** metafile);
// Over an enhanced metafile handle; with deleteEmf the metafile deletes the handle when disposed.
GpStatus GdipCreateMetafileFromEmf(HENHMETAFILE emf, BOOL deleteEmf, GpMetafile** metafile);
GpStatus GdipCreateMetafileFromStream(IStream* stream, GpMetafile** metafile);
GpStatus GdipCreateMetafileFromFile(const WCHAR* fileName, GpMetafile** metafile);
// A new handle of the recorded picture, the caller's to delete; WrongState while recording.
GpStatus GdipGetHemfFromMetafile(GpMetafile* metafile, HENHMETAFILE* emf);
// The device context a graphics draws into, for GDI drawing (a metafile's recording context);
// given back with GdipReleaseDC.
GpStatus GdipGetDC(GpGraphics* graphics, HDC* hdc);
GpStatus GdipReleaseDC(GpGraphics* graphics, HDC hdc);

class Metafile : public Image
{
public:
    // Recording into a stream (which must outlive the recording) or a file.
    Metafile(IStream* stream, HDC referenceHdc, const Rect& frameRect, MetafileFrameUnit frameUnit, EmfType type,
             const WCHAR* description = nullptr);
    Metafile(const WCHAR* fileName, HDC referenceHdc, const Rect& frameRect, MetafileFrameUnit frameUnit, EmfType type,
             const WCHAR* description = nullptr);
    // Reading.
    Metafile(HENHMETAFILE emf, BOOL deleteEmf);
    explicit Metafile(IStream* stream);
    explicit Metafile(const WCHAR* fileName);

    // A new handle of the picture, the caller's; null while recording or when nothing was recorded.
    HENHMETAFILE GetHENHMETAFILE();
};

// The device context of a graphics for GDI drawing, given back when the scope ends.
class GraphicsDC
{
public:
    explicit GraphicsDC(Graphics& graphics) : m_graphics(graphics)
    {
        if (GdipGetDC(graphics.nativeGraphics, &m_hdc) != Ok)
            m_hdc = nullptr;
    }
    ~GraphicsDC()
    {
        if (m_hdc)
            GdipReleaseDC(m_graphics.nativeGraphics, m_hdc);
    }
    GraphicsDC(const GraphicsDC&) = delete;
    GraphicsDC& operator=(const GraphicsDC&) = delete;
    HDC Get() const { return m_hdc; }

private:
    Graphics& m_graphics;
    HDC m_hdc = nullptr;
};
} // namespace Gdiplus
