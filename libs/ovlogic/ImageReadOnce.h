#pragma once
// An image read for a command that needs it once (its information, its date, an export, a print):
// the program's own measurement while that one is read already or holds changes the command must
// see, otherwise a reading of the file of its own, which goes with its pixels when the command lets go
// of it. A command over a folder of thousands of images so holds one of them at a time beside what
// the program holds anyway, and leaves the program's images as they were.

#include "ovlogic/Measurement.h"

namespace quarnet
{
class CImageReadOnce
{
public:
    explicit CImageReadOnce(const CMeasurementPtr& measurement);
    ~CImageReadOnce();
    CImageReadOnce(const CImageReadOnce&) = delete;
    CImageReadOnce& operator=(const CImageReadOnce&) = delete;

    // The measurement with its image read; null when there is none or its file cannot be read.
    CMeasurement* Get() const { return m_read ? m_image.get() : nullptr; }
    // Why the file could not be read (empty when it was).
    CString GetLoadError() const { return m_image && !m_read ? m_image->GetLoadError() : CString(); }

private:
    CMeasurementPtr m_image;
    bool m_read = false;
    // The program's own measurement was read for the command: it is given back after it.
    bool m_giveBack = false;
};

// The memory of images let go goes back to the system: the allocator keeps freed blocks of the heap
// for itself otherwise, and a folder's worth of images is hundreds of megabytes. For the end of work
// that let go of many images.
void GiveBackFreedMemory();
} // namespace quarnet
