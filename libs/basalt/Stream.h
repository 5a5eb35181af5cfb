#pragma once
// Streams of named, typed values ("records"). A record is a name followed by one value or by a
// composite (a bracketed list of further records). The same object code reads and writes text
// files, memory blocks, binary files and structured binary files through these interfaces.
//
// Malformed input is reported by throwing CArchiveException (cause badIndex) naming the stream's
// file, through Check, unless a stream says otherwise.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "win/String.h"

namespace quarnet
{

// A place in a stream, taken with GetPosition and given back to SetPosition of the same stream.
class IStreamPosition : public IRefCounterT<CRefCountMultiThreadModel>
{
};

class IStream : public IDestroyable, public CUserDataContainer
{
public:
    // Kinds of value; the same codes in every stream kind.
    enum EValueKind
    {
        e_Composite = -1, // what ReadValue reports for a composite (its begin marker is consumed)
        e_Nothing = 0,
        e_Bool = 1,     // 32-bit integer
        e_Int = 2,      // signed 32-bit integer
        e_Double = 3,   // IEEE double
        e_String = 4,   // 8-bit text with its terminating NUL
        e_Binary = 5,   // raw bytes
        e_Reserved = 6, // accepted by the memory and binary readers, never written
        e_RecordName = 7,
        e_CompositeBegin = 8,
        e_CompositeEnd = 9,
        e_PackedRaw = 10, // binary files only; read as e_Binary
        e_Packed16 = 11,
        e_PackedZlib = 12
    };

    ~IStream() override = default;
    // The path of the underlying file; empty for memory streams.
    virtual CString GetPath() const = 0;

    // Throws CArchiveException(badIndex) naming GetPath when the condition is 0.
    void Check(int condition) const;
};

class IIStream : public virtual IStream
{
public:
    // Reads the next record's name. 0 at the end of the stream or of the current composite (the
    // end marker is consumed).
    virtual int BeginRecordIn(CString& name) = 0;
    // Skips the value of the record whose name was just read, a whole composite included.
    virtual void SkipRecord() = 0;
    // Consumes the composite-begin marker that must follow the name.
    virtual void BeginCompositeIn() = 0;
    // Reads the current record's value: its kind (e_Composite for a composite, whose begin marker
    // is consumed; packed values come unpacked as e_Binary), its bytes and their count. The data
    // stays valid until the next read.
    virtual void ReadValue(int& kind, const void*& data, int& length) = 0;
    virtual void GetPosition(CRefcountPtr<IStreamPosition>& position) const = 0;
    virtual void SetPosition(IStreamPosition* position) = 0;

    // Typed reads: the value must be of that kind.
    int ReadInt();
    int ReadBool();
    double ReadDbl();
    CString ReadStr();
    void ReadBin(const void*& data, int& length);

    // Reads records of the current level up to and including the name; throws when the level
    // ends first. An empty name does nothing.
    void SeekRecord(const char* name);
    // The same along a path of names separated by backslashes, entering each composite on the
    // way; the stream then stands at the value of the last named record.
    void SeekRecordPath(const char* path);
};

class IOStream : public virtual IStream
{
public:
    // How binary values are packed in binary files; ignored by the other streams.
    enum e_PackHint
    {
        e_PackDefault = 0, // 16-bit packing relative to the minimum where it helps
        e_PackNone = 1,
        e_PackZlib = 3
    };

    virtual void BeginRecordOut(const char* name) = 0;
    virtual void BeginCompositeOut() = 0;
    virtual void EndCompositeOut() = 0;
    // Writes a value of kind 0 to 5. length is the byte count of a binary value and, for a
    // double, the number of significant digits a text stream keeps (0 or less: all that are
    // needed to read the same number back); the stream computes it for the other kinds.
    virtual void WriteValue(int kind, const void* data, int length, int packHint) = 0;

    // Typed writes of the current record's value.
    void WriteInt(int value);
    void WriteBool(int value);
    void WriteDbl(double value, int digits = -1);
    void WriteStr(const char* text);
    void WriteBin(const void* data, int length, int packHint = e_PackDefault);
};

class IIOStream : public IIStream, public IOStream
{
};

// Writes the record (whose name was already read from in) to out: the name, then its value as
// read, a composite record by record. Doubles keep every digit.
void CopyRecord(const char* name, IIStream* in, IOStream* out);

} // namespace quarnet
