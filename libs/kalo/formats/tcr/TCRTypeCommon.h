#pragma once
// What the image types of the TC2 families do alike over their own file class: open a file and
// check it is of the family, tell whether it holds a photo, find the first loaded segment of a
// class, and reopen a file by path to update its parameters.

#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRFileUpdate.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"

#include <memory>

namespace quarnet::tcr
{

// A reader of the family's file class on source (an open file or a path), its layout checked;
// CheckFamily's exception escapes.
template <class File, class Source> std::unique_ptr<File> OpenFamilyChecked(Source& source)
{
    auto reader = std::make_unique<File>(source);
    reader->CheckFamily();
    return reader;
}

// The visual capabilities of a file by whether it holds a photo segment of photoType: 5 with
// one, else 4. Exceptions of the reader escape.
template <class File> int PhotoCapabilities(CFile& file, int photoType)
{
    File reader(file);
    return reader.HasSegment(photoType) ? 5 : 4;
}

// The same, but a file the reader cannot take counts as one without a photo.
template <class File> int PhotoCapabilitiesOrNone(CFile& file, int photoType)
{
    try
    {
        return PhotoCapabilities<File>(file, photoType);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 4;
}

// Loads the entries of a type and gives the first of class T, or null.
template <class T> T* LoadFirstSegment(CTCRSegmentFile& reader, int type)
{
    reader.LoadSegments(type, type);
    for (const SegmentPtr& segment : reader.GetLoadedSegments(type))
        if (auto* s = dynamic_cast<T*>(static_cast<IDataSegment*>(segment)))
            return s;
    return nullptr;
}

// Writes the thermogram's parameters into the family file at path, reopened and checked, as a
// type operation of type.
template <class File> BOOL UpdateFamilyFile(const CKaloType& type, const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(type,
                            [&]() -> BOOL
                            {
                                UpdateTCRFile(*thermo, path,
                                              [](const CString& p)
                                              { return std::unique_ptr<CTCRSegmentFile>(OpenFamilyChecked<File>(p)); });
                                return TRUE;
                            });
}

} // namespace quarnet::tcr
