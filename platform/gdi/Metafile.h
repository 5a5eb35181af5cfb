#pragma once
// Enhanced metafiles: a device context that records every primitive drawn into it, closed into
// a picture that can be kept in memory, saved to a file, read back and played into any device
// context, scaled to a rectangle. The file format is this layer's own (see README.md); it is
// not meant to be read by other programs.
//
// A recording keeps the primitives in the reference device's pixels. Played at the size of its
// frame it gives exactly the pixels that drawing directly would have given; played into another
// rectangle every coordinate, pen width, font height and picture is scaled.
//
// Reading is defensive: a truncated or hostile file or memory block gives a null handle and a
// message (GetMetafileError), never a crash.

#include "gdi/Gdi.h"

struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;

// What GetEnhMetaFileHeader reports.
struct ENHMETAHEADER
{
    DWORD iType;         // 1
    DWORD nSize;         // sizeof(ENHMETAHEADER)
    RECT rclBounds;      // what the drawing covers, reference device pixels, right and bottom excluded
    RECT rclFrame;       // the picture's frame in 0.01 mm
    DWORD nBytes;        // size of the whole metafile
    DWORD nRecords;      // number of records (one per primitive)
    SIZE szlDevice;      // reference device size in pixels
    SIZE szlMillimeters; // reference device size in millimetres
    LONG nDpi;           // reference device pixels per inch
};

// Starts a recording. reference gives the resolution and size (the screen's when null); frame
// (0.01 mm, may be null: the drawing's bounds) places the picture; fileName (may be null: kept in
// memory) is written by CloseEnhMetaFile. description is kept with the picture.
HDC CreateEnhMetaFile(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description);
// Ends the recording and deletes the recording context. Null when the file cannot be written.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
// Reads a metafile file; null (GetMetafileError tells why) when it is missing or not valid.
HENHMETAFILE GetEnhMetaFile(LPCSTR fileName);
// Copies the metafile, to a file when fileName is given, else in memory.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, LPCSTR fileName);
// The metafile as bytes and back (clipboard, documents). With a null buffer: the size needed.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, LPBYTE buffer);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// With a null header: the size needed.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// Plays the picture into rect (logical units of hdc): its frame is mapped onto rect.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect);

// Plain metafiles, the older kind: a recording context that answers OBJ_METADC. Such a metafile
// keeps only what GDI draws, so drawing code that needs more (GDI+ pictures, shades, alpha) draws
// into a bitmap first and copies that in. Kept here as the enhanced recording, played where it
// was drawn (logical units of the target).
struct HMETAFILE__;
typedef HMETAFILE__* HMETAFILE;
HDC CreateMetaFile(LPCSTR fileName);
// Null for a context that records no plain metafile.
HMETAFILE CloseMetaFile(HDC hdc);
BOOL DeleteMetaFile(HMETAFILE metafile);
BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile);
// A plain metafile with its mapping mode and extent, as data transfers carry it (TYMED_MFPICT, in
// a global block that ReleaseStgMedium frees with the metafile).
struct METAFILEPICT
{
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

namespace quarnet::gdi
{
// Why the last metafile call of this thread failed (empty after a success).
const char* GetMetafileError();
} // namespace quarnet::gdi
