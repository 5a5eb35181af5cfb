#pragma once
// What the stream fuzz targets share: reading a record stream every way a caller could.

#include "basalt/Stream.h"
#include "win/Exception.h"

namespace quarnet::fuzz
{

// Reads every record, entering composites up to a depth and skipping the rest.
inline void Walk(IIStream& in, int depth = 0)
{
    CString name;
    while (in.BeginRecordIn(name))
    {
        if (depth > 32)
        {
            in.SkipRecord();
            continue;
        }
        int kind = 0, length = 0;
        const void* data = nullptr;
        in.ReadValue(kind, data, length);
        if (kind == IStream::e_Composite)
            Walk(in, depth + 1);
        else if (data != nullptr && length > 0)
        {
            // Touch the first and last byte so that a bad pointer or length shows.
            volatile unsigned char sink = static_cast<const unsigned char*>(data)[0];
            sink = static_cast<const unsigned char*>(data)[length - 1];
            (void)sink;
        }
    }
}

// Walks, then rewinds and skips record by record, then seeks a path.
inline void Exercise(IIStream& in)
{
    CRefcountPtr<IStreamPosition> start;
    in.GetPosition(start);
    try
    {
        Walk(in);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    try
    {
        in.SetPosition(start);
        CString name;
        for (int i = 0; i < 10000 && in.BeginRecordIn(name); ++i)
            in.SkipRecord();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    try
    {
        in.SetPosition(start);
        in.SeekRecordPath("record\\inner\\note");
        (void)in.ReadStr();
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

} // namespace quarnet::fuzz
