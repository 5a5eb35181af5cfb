#pragma once
// Writes record streams in the binary item form: items of a 32-bit kind, a 32-bit length and the
// payload, all little-endian. Binary values are always packed (kinds 10 to 12) by their pack hint:
// e_PackNone keeps the bytes, e_PackZlib compresses them, anything else packs 16-bit values
// relative to their minimum where that helps.

#include "basalt/PackedBlock.h"
#include "basalt/Stream.h"
#include "win/File.h"

#include <vector>

namespace quarnet
{

class COStreamBinary : public IOStream
{
public:
    // Over the caller's open file, written from its current position; the file is not owned.
    explicit COStreamBinary(CFile* file);
    // Over a file of its own (created and written by default).
    explicit COStreamBinary(const char* path, UINT openFlags = CFile::modeCreate | CFile::modeWrite);
    COStreamBinary(const COStreamBinary&) = delete;
    COStreamBinary& operator=(const COStreamBinary&) = delete;

    CString GetPath() const override;

    void BeginRecordOut(const char* name) override;
    void BeginCompositeOut() override;
    void EndCompositeOut() override;
    void WriteValue(int kind, const void* data, int length, int packHint) override;

private:
    void WriteItem(int kind, const void* data, int length);

    CFile m_ownFile;
    CFile* m_file;
    CPackedBlock m_packed;
    std::vector<unsigned char> m_scratch;
};

} // namespace quarnet
