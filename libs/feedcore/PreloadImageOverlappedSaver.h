#pragma once
// Writes preloaded images in the background, in the order they were handed over: into a sequence
// writer or as files of their own. At most a fixed number of writes wait; the overrun action
// decides what happens to an image handed over beyond that. Failures of the writes are kept as
// the saver's last error (IErrorInfo), which its user reads and resets on its own thread. It also
// measures the rate at which images are written.

#include "basalt/ErrorInfo.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <memory>

namespace quarnet
{
class CKaloSqWriter;
class CPreloadImage;
class ThermoRestorePoint;

// Told on the saver's own thread after each write.
class PreloadImageSaverEventHandler
{
public:
    virtual ~PreloadImageSaverEventHandler() = default;
    // ok 0: the write failed (its text is the saver's last error).
    virtual void OnImageSaved(const CString& path, int ok) = 0;
};

class PreloadImageOverlappedSaver : public IErrorInfo
{
public:
    enum e_OverrunAction
    {
        e_OverrunDropOldest = 1, // the oldest waiting write is dropped
        e_OverrunWait = 2,       // the caller waits until a write is done
        e_OverrunRefuse = 3      // the new image is refused
    };

    PreloadImageOverlappedSaver(int maxPending, int overrunAction);
    // Writes what waits, then ends the worker.
    ~PreloadImageOverlappedSaver() override;
    PreloadImageOverlappedSaver(const PreloadImageOverlappedSaver&) = delete;
    PreloadImageOverlappedSaver& operator=(const PreloadImageOverlappedSaver&) = delete;

    void SetOverrunAction(int action);
    // Appends the image, with the restore point's values (may be null), to the writer.
    bool SaveImage(const CRefcountPtr<CKaloSqWriter>& writer, const CRefcountPtr<CPreloadImage>& image,
                   const std::shared_ptr<const ThermoRestorePoint>& restore);
    // Writes the image as a file of its type at the path (its extension added when missing).
    bool SaveImage(const CString& path, const CRefcountPtr<CPreloadImage>& image,
                   const std::shared_ptr<const ThermoRestorePoint>& restore);
    // Waits until every write handed over is done.
    void WaitAllPendingOperation();
    int GetPendingCount() const;
    // Images dropped or refused because too many writes were waiting.
    int GetOverrunCount() const;

    // Rate measurement: restarted here, then MeasureFrameRate gives the rate of the writes done
    // at most once a second (false while no second has passed since the last answer).
    void RestartFrameRate();
    bool MeasureFrameRate(double& fps);

    void SetEventHandler(PreloadImageSaverEventHandler* handler, int flags);

    // The last error is read and reset on the user's thread while the worker sets it.
    CString GetLastError() const override;
    void SetLastError(const CString& text) const override;
    void ResetLastError() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet
