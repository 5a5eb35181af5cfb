#pragma once
// NEC sequences: "svt" files (a header, one calibration table for every frame, then frames of a
// SIT header and pixels) and "svx" files (a header, then frames that each carry their own table).
// Frame headers and tables are little-endian; pixels stay big-endian as in SIT files.

#include "kalo/types/KaloSq.h"
#include "win/File.h"

#include <cstdint>

namespace quarnet
{

// What both kinds share: the open file, the frame layout and the frame interval.
class CKaloSqNECBase : public CKaloSq
{
public:
    size_t GetFrameCount() override;
    // interval x 1000 ms when the header gives an interval, else 1000 / rate.
    double GetFrameInterval() override;
    // Reads frame index; the frame's time is moved on by index intervals. Failures throw the
    // framework's exceptions.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

protected:
    // Opens the file and reads the header of headerSize bytes; throws the framework's file or
    // archive exception (badIndex) when the file cannot be opened, the header is short, the frame
    // size is 0, or neither an interval nor a rate is given.
    CKaloSqNECBase(const CString& path, size_t headerSize, uint64_t firstFrame);
    virtual void BeforeFrame(CThermo* thermo) = 0;
    virtual bool FramesCarryTables() const = 0;
    [[noreturn]] void Fail() const;

    CFile m_file;
    uint8_t m_header[80] = {};
    uint64_t m_firstFrame;
    uint32_t m_frameSize = 0;
};

class CKaloSqNEC : public CKaloSqNECBase
{
public:
    static constexpr uint64_t kFirstFrame = 1576;
    explicit CKaloSqNEC(const CString& path);

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "svt"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

protected:
    void BeforeFrame(CThermo* thermo) override;
    bool FramesCarryTables() const override { return false; }

private:
    uint64_t m_calibration = 0;
};

class CKaloSqNEC_SVX : public CKaloSqNECBase
{
public:
    static constexpr uint64_t kFirstFrame = 80;
    explicit CKaloSqNEC_SVX(const CString& path);

    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "svx"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

protected:
    void BeforeFrame(CThermo*) override {}
    bool FramesCarryTables() const override { return true; }
};

} // namespace quarnet
