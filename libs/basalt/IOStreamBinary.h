#pragma once
// One binary item file read and written through one stream: reading and writing share the
// file's position. Binary values are always written with the default packing.

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"

namespace quarnet
{

class CIOStreamBinary : public IIOStream
{
public:
    // Opens an existing file for reading and writing.
    explicit CIOStreamBinary(const char* path);
    CIOStreamBinary(const CIOStreamBinary&) = delete;
    CIOStreamBinary& operator=(const CIOStreamBinary&) = delete;

    CString GetPath() const override { return m_reader.GetPath(); }

    int BeginRecordIn(CString& name) override { return m_reader.BeginRecordIn(name); }
    void SkipRecord() override { m_reader.SkipRecord(); }
    void BeginCompositeIn() override { m_reader.BeginCompositeIn(); }
    void ReadValue(int& kind, const void*& data, int& length) override { m_reader.ReadValue(kind, data, length); }
    void GetPosition(CRefcountPtr<IStreamPosition>& position) const override { m_reader.GetPosition(position); }
    void SetPosition(IStreamPosition* position) override { m_reader.SetPosition(position); }

    void BeginRecordOut(const char* name) override { m_writer.BeginRecordOut(name); }
    void BeginCompositeOut() override { m_writer.BeginCompositeOut(); }
    void EndCompositeOut() override { m_writer.EndCompositeOut(); }
    void WriteValue(int kind, const void* data, int length, int /*packHint*/) override
    {
        m_writer.WriteValue(kind, data, length, e_PackDefault);
    }

private:
    CFile m_file;
    CIStreamBinary m_reader;
    COStreamBinary m_writer;
};

} // namespace quarnet
