#pragma once
// The records the report data classes write, and their whole text form (basalt's key/value text),
// shared by the schemes, values and tables: a text that does not read is refused, and the object
// it was read into is left to its caller to discard or keep.

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/Stream.h"
#include "win/Exception.h"

namespace quarnet::report_text
{
inline void WriteText(IOStream* stream, const char* name, const CString& text)
{
    stream->BeginRecordOut(name);
    stream->WriteStr(text.GetString());
}

inline void WriteNumber(IOStream* stream, const char* name, int value)
{
    stream->BeginRecordOut(name);
    stream->WriteInt(value);
}

// Loads the object from its text form; false when the text does not read (source names the
// text in the reader's message).
template <class Object> bool ReadFromText(Object& object, const CString& text, const char* source)
{
    try
    {
        CIStreamText stream;
        stream.OpenFromString(text, source);
        object.Load(&stream);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}

template <class Object> CString WriteToText(const Object& object)
{
    COStreamText stream;
    object.Save(&stream);
    return stream.GetString();
}
} // namespace quarnet::report_text
