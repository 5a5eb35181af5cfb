#pragma once
// Reads structured binary files: a binary item file cut into frames, each beginning with the
// record "nfjump" (an int: the frame's length in bytes up to the next frame, 0 in the last one),
// optionally with a frame table: a record "nftable" holding one 32-byte entry per frame (bytes 0-7
// the frame's file offset, the rest for the sequence format) whose own offset is the file's last
// 8 bytes. Without a usable table the frames are found by following the jumps.

#include "basalt/IStreamBinary.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CIStreamS : public IIStream
{
public:
    struct FrameEntry
    {
        unsigned char bytes[32];
        // The file offset of the frame's "nfjump" record.
        uint64_t GetOffset() const;
    };

    // Opens the file, loads or builds the frame table and selects frame 0.
    explicit CIStreamS(const char* path);

    // Moves to the first own record of the frame; an index past the table moves to the start of
    // the file. Throws CArchiveException (badIndex) when the entry does not point at "nfjump".
    void SelectFrame(size_t index);

    size_t GetFrameCount() const { return m_frames.size(); }
    const std::vector<FrameEntry>& GetFrameTable() const { return m_frames; }

    CString GetPath() const override { return m_stream.GetPath(); }
    int BeginRecordIn(CString& name) override { return m_stream.BeginRecordIn(name); }
    void SkipRecord() override { m_stream.SkipRecord(); }
    void BeginCompositeIn() override { m_stream.BeginCompositeIn(); }
    void ReadValue(int& kind, const void*& data, int& length) override { m_stream.ReadValue(kind, data, length); }
    void GetPosition(CRefcountPtr<IStreamPosition>& position) const override { m_stream.GetPosition(position); }
    void SetPosition(IStreamPosition* position) override { m_stream.SetPosition(position); }

private:
    bool LoadFrameTable();
    void ScanFrames();

    CIStreamBinary m_stream;
    std::vector<FrameEntry> m_frames;
};

} // namespace quarnet
