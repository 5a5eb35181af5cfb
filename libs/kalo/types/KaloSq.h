#pragma once
// Sequences: files holding many thermograms (frames) of one recording. CKaloSq reads one open
// sequence file frame by frame; each sequence format has a reader class and a factory, registered
// in the registry beside the image types, which recognises its files and opens them.
// CKaloSqManager finds the factory for a file and lists the extensions of every sequence format.

#include "basalt/RefCount.h"
#include "kalo/types/KaloRegistry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace quarnet
{

class CThermo;
class CKaloType;
class CStreamMemory;
class IIStream;

class CKaloSq : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    class factory : public super_base
    {
    public:
        explicit factory(int orderKey = 0) : super_base(orderKey) {}
        ~factory() override = default;

        // TRUE when the file is a sequence of this format (the format opens and inspects it).
        virtual BOOL IsSequenceFile(const CString& path) = 0;
        // The format's default extension: lower case, without dot.
        virtual CString GetExtension() = 0;
        // Opens the file and returns its reader.
        virtual CRefcountPtr<CKaloSq> Create(const CString& path) = 0;
        // Reads the file's first frame into the thermogram (load flags of the image types).
        virtual BOOL LoadFirstFrame(const CString& path, CThermo* thermo, unsigned flags) = 0;
    };

    virtual const CString& GetFileName() const { return m_path; }
    // The file name without folder and extension, worked out on first request.
    virtual const CString& GetTitle();
    virtual size_t GetFrameCount() = 0;
    // Milliseconds between frames, estimated from the time stamps of three frames: 0 for fewer
    // than two frames, never below 2.
    virtual double GetFrameInterval();
    // Reads frame index (from 0) into the thermogram; FALSE on failure.
    virtual BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) = 0;

protected:
    explicit CKaloSq(const CString& path) : m_path(path) {}
    ~CKaloSq() override = default;

private:
    CString m_path;
    CString m_title;
};

class ThermoRestorePoint;

// Writes a sequence file frame by frame. The file is whole once the writer is closed; a writer
// released without Close closes itself, so frames appended before a cancel are kept.
class CKaloSqWriter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    class factory
    {
    public:
        virtual ~factory() = default;
        // The format's default extension: lower case, without dot.
        virtual CString GetExtension() = 0;
        // Creates the file (an existing one is replaced); null when it cannot be created.
        virtual CRefcountPtr<CKaloSqWriter> Create(const CString& path) = 0;
        // Creates the file new, claiming its name for a recording: a file of that name, or a link in
        // its place, is never opened or emptied (null, with error EEXIST). Null when it cannot be
        // made, with the system's errno value in error; the writer writes into the very file it
        // made.
        virtual CRefcountPtr<CKaloSqWriter> CreateNew(const CString& path, int* error) = 0;
    };

    // What became of the writer's file.
    enum e_Fate
    {
        e_FileKept,      // at its path (or still being written)
        e_FileDiscarded, // it kept no frame: the writer removed it, and its name is free again
        e_FileLost,      // removed, or its name given to another file, while it was written
    };

    // Appends the thermogram (with its pixels) as the next frame. The restore point's values
    // (null: none) are applied to a copy first; the caller's thermogram stays as it is. FALSE with
    // the reason in GetLastError.
    virtual BOOL Append(const CThermo* thermo, const ThermoRestorePoint* restore) = 0;
    // Completes the file; later appends fail. FALSE when the file could not be completed.
    virtual BOOL Close() = 0;
    const CString& GetLastError() const { return m_lastError; }
    // Known once the writer is closed.
    e_Fate GetFate() const { return m_fate; }

protected:
    ~CKaloSqWriter() override = default;
    void SetLastError(const CString& text) { m_lastError = text; }
    void SetFate(e_Fate fate) { m_fate = fate; }

private:
    CString m_lastError;
    e_Fate m_fate = e_FileKept;
};

// What a recording whose file went while it was written says: "<path> was removed while it was
// recorded; its <frames> frames are lost".
CString RemovedWhileRecordedText(const CString& path, size_t frames);

class CKaloSqManager
{
public:
    // The writer factory of the library's own sequence format (".irs").
    static CKaloSqWriter::factory* GetSequenceWriter();
    // "*.ext" of every registered factory in registry order, separated by ";"; empty without any.
    static CString EnumExtensions();
    static void EnumExtensions(CString& text) { text = EnumExtensions(); }
    // The first factory (registry order) whose extension matches the path's, which recognises the
    // file and whose first frame carries a camera; null when none does. Failures of a factory,
    // thrown or returned, let the walk go on.
    static CKaloSq::factory* IsSequence(const CString& path);
    // Switches the sequence manager off (true) or on; it is on unless a program says otherwise.
    static void Disable(bool disable);
    static bool IsDisabled();
};

// The calibration that a sequence's header holds for its image type. Image types are shared by
// every open file, so a reader keeps its header's calibration record and gives it back to the type
// right before each frame is loaded, both under one lock per type: two sequences of one type, open
// at the same time, then never read frames with each other's calibration.
class CKaloSqCalibration
{
public:
    CKaloSqCalibration();
    ~CKaloSqCalibration();
    CKaloSqCalibration(const CKaloSqCalibration&) = delete;
    CKaloSqCalibration& operator=(const CKaloSqCalibration&) = delete;

    // Copies the record whose name was just read from the stream (its value whole) and applies it
    // to the type at once, under the type's lock. The type's answer is returned.
    BOOL Keep(CKaloType* type, const CString& recordName, IIStream* stream);
    bool IsKept() const { return m_type != nullptr; }
    CKaloType* GetType() const { return m_type; }

    // Runs the load under the lock of the type; the kept calibration is applied first when it is
    // the same type's. Exceptions of the load pass through after the lock is left.
    template <class F> auto Load(CKaloType* type, F&& load)
    {
        std::lock_guard<std::recursive_mutex> lock(TypeLock(type));
        if (type == m_type)
            Apply();
        return load();
    }

    // The lock of one image type's sequence calibration.
    static std::recursive_mutex& TypeLock(CKaloType* type);

private:
    void Apply();

    CKaloType* m_type = nullptr;
    CString m_name;
    std::unique_ptr<CStreamMemory> m_record;
};

} // namespace quarnet
