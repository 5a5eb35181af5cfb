#pragma once
// Candid sequences ("irs"): the library's own multi-frame file. A structured binary file whose
// first stream frame holds the header (the frames' image type and the calibration common to all
// frames) and whose every further stream frame holds one thermogram in its image type's document
// stream form, optionally followed by its visual photo ("visualdib"). The frame table gives each
// frame's time (bytes 8-15, an OLE date) and flags (bytes 16-23, bit 0: a photo is there).
// CKaloSqCandidWriter writes them.

#include "basalt/IStreamS.h"
#include "kalo/types/KaloSq.h"

#include <cstdint>
#include <memory>

namespace quarnet
{

class CKaloSqCandid : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        BOOL IsSequenceFile(const CString& path) override;
        CString GetExtension() override { return "irs"; }
        CRefcountPtr<CKaloSq> Create(const CString& path) override;
        BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) override;
    };

    // Load flag of the frames beyond those of the image types: read the frame's visual photo.
    static constexpr unsigned lfVisualPhoto = 1u << 1;

    // Opens the file; its frame table is read (or the file scanned) now.
    explicit CKaloSqCandid(const CString& path);

    // Entries of the frame table less the header frame.
    size_t GetFrameCount() override;
    // FALSE for an index beyond the last frame; malformed frames throw the framework's
    // exceptions. With flags 0 a frame that has a table time may be answered from the last frame
    // read fully, up to ten frames back, with its own time: callers that only need time stamps
    // then read one stream frame for eleven frames.
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override;

protected:
    ~CKaloSqCandid() override;

private:
    CIStreamS m_stream;
    int32_t m_headerPending = 1;
    int64_t m_cachedIndex = -1;
    CRefcountPtr<CThermo> m_cached;
    CKaloSqCalibration m_calibration;
};

class CKaloSqCandidWriter : public CKaloSqWriter
{
public:
    class factory : public CKaloSqWriter::factory
    {
    public:
        CString GetExtension() override { return "irs"; }
        CRefcountPtr<CKaloSqWriter> Create(const CString& path) override;
        CRefcountPtr<CKaloSqWriter> CreateNew(const CString& path, int* error) override;
    };

    // Frames must all be of the first frame's image type, whose calibration the header keeps.
    // A frame that breaks off midway (a full disk) ends the file at once: it is cut back to the
    // last whole frame and completed with the table of the frames kept, which stay readable; that
    // frame and every later one are refused with the first failure's text.
    BOOL Append(const CThermo* thermo, const ThermoRestorePoint* restore) override;
    // FALSE after such a failure too, its text then telling how many frames were kept and lost.
    // A file that kept no frame is removed, and only while its path still names the file this
    // writer made; a file that was removed (or whose path names another file now) while it was
    // written is FALSE with RemovedWhileRecordedText when it had frames (GetFate tells which).
    BOOL Close() override;

private:
    struct State;
    explicit CKaloSqCandidWriter(std::unique_ptr<State> state);
    // The writer of a file opened with CFile::modeCreate and the further flags; null with the
    // errno value in error (EEXIST for a name that is taken) when it cannot be opened.
    static CRefcountPtr<CKaloSqWriter> Open(const CString& path, unsigned extraFlags, int* error);
    ~CKaloSqCandidWriter() override;

    std::unique_ptr<State> m_state;
};

// The process's one factory; the registrar enters it into the registry.
CKaloSqCandid::factory& GetKaloSqCandidFactory();

} // namespace quarnet
