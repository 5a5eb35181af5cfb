/*
 * Builds typed reads, typed writes, searching and copying on the few virtual calls a concrete
 * stream supplies. Typed reads fetch a value with ReadValue and hold its kind, and for numbers its
 * length, against what was asked; a mismatch ends in Check, which throws. The searches and
 * CopyRecord rely on the order of calls: a name is read first, then its value is read, skipped or
 * entered as a composite.
 */
#include "basalt/Stream.h"

#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

namespace
{
// Composites nest no deeper in anything the system writes; a deeper file is damaged or hostile
// and must not exhaust the stack.
constexpr int kMaxCopyDepth = 256;

void CopyRecordAt(const char* name, IIStream* in, IOStream* out, int depth)
{
    // The outermost record has depth 0, so depth 255 still passes and 256 throws.
    in->Check(depth < kMaxCopyDepth);
    out->BeginRecordOut(name);
    int kind = 0;
    const void* data = nullptr;
    int length = 0;
    in->ReadValue(kind, data, length);
    if (kind == IStream::e_Composite)
    {
        // ReadValue has already consumed the begin marker; the loop below ends when BeginRecordIn
        // meets the end marker and returns 0.
        out->BeginCompositeOut();
        CString inner;
        while (in->BeginRecordIn(inner))
            CopyRecordAt(inner, in, out, depth + 1);
        out->EndCompositeOut();
    }
    else
    {
        // A double's length is its byte count here, not a number of digits to keep.
        out->WriteValue(kind, data, kind == IStream::e_Double ? -1 : length, IOStream::e_PackDefault);
    }
}
} // namespace

void IStream::Check(int condition) const
{
    if (!condition)
        AfxThrowArchiveException(CArchiveException::badIndex, GetPath());
}

int IIStream::ReadInt()
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    ReadValue(kind, data, length);
    Check(kind == e_Int && length == 4 && data != nullptr);
    int value;
    // Copied by bytes, since data comes without a promise of alignment for an int.
    std::memcpy(&value, data, 4);
    return value;
}

int IIStream::ReadBool()
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    ReadValue(kind, data, length);
    Check(kind == e_Bool && length == 4 && data != nullptr);
    int value;
    std::memcpy(&value, data, 4);
    return value;
}

double IIStream::ReadDbl()
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    ReadValue(kind, data, length);
    Check(kind == e_Double && length == 8 && data != nullptr);
    double value;
    std::memcpy(&value, data, 8);
    return value;
}

CString IIStream::ReadStr()
{
    int kind = 0, length = 0;
    const void* data = nullptr;
    ReadValue(kind, data, length);
    Check(kind == e_String);
    if (data == nullptr || length <= 0)
        return CString();
    // Up to the terminating NUL, never past the value.
    const char* text = static_cast<const char*>(data);
    return CString(text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
}

void IIStream::ReadBin(const void*& data, int& length)
{
    int kind = 0;
    ReadValue(kind, data, length);
    Check(kind == e_Binary);
}

// Searches forward only: records passed over stay behind unless the caller restores a position,
// and of equal names the next one is found.
void IIStream::SeekRecord(const char* name)
{
    if (name == nullptr || *name == 0)
        return;
    CString found;
    for (;;)
    {
        Check(BeginRecordIn(found));
        if (found == name)
            return;
        SkipRecord();
    }
}

void IIStream::SeekRecordPath(const char* path)
{
    const CString whole(path ? path : "");
    const int slash = whole.Find('\\');
    if (slash < 0)
    {
        SeekRecord(whole);
        return;
    }
    // For "a\b" this finds a, enters its composite and repeats with "b"; each further level costs
    // one recursion.
    SeekRecord(whole.Left(slash));
    BeginCompositeIn();
    SeekRecordPath(whole.Mid(slash + 1));
}

void IOStream::WriteInt(int value)
{
    WriteValue(e_Int, &value, 4, e_PackDefault);
}

void IOStream::WriteBool(int value)
{
    const int flag = value ? 1 : 0;
    WriteValue(e_Bool, &flag, 4, e_PackDefault);
}

void IOStream::WriteDbl(double value, int digits)
{
    WriteValue(e_Double, &value, digits, e_PackDefault);
}

void IOStream::WriteStr(const char* text)
{
    const char* s = text ? text : "";
    // The count includes the terminating NUL, so an empty or null text has length 1.
    WriteValue(e_String, s, static_cast<int>(std::strlen(s)) + 1, e_PackDefault);
}

void IOStream::WriteBin(const void* data, int length, int packHint)
{
    WriteValue(e_Binary, data, length, packHint);
}

void CopyRecord(const char* name, IIStream* in, IOStream* out)
{
    CopyRecordAt(name, in, out, 0);
}

} // namespace quarnet
