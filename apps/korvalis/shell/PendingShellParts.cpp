/*
 * A recording request goes to an installed runner if there is one, otherwise it reports the
 * recorder as unavailable and counts as cancelled.
 */
#include "korvalis/shell/PendingShellParts.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"
#include "korvalis/shell/Wave.h"

namespace quarnet
{
namespace
{
SoundRecordRunner& Runner()
{
    static SoundRecordRunner runner;
    return runner;
}
} // namespace

INT_PTR RunSoundRecordDialog(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording)
{
    if (Runner())
        return Runner()(parent, path, recording);
    ShowNotAvailable("The voice-comment recorder");
    return IDCANCEL;
}

SoundRecordRunner SetSoundRecordRunner(SoundRecordRunner runner)
{
    // The old runner is moved out before the slot is overwritten, so the caller can restore it
    // later.
    SoundRecordRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
} // namespace quarnet
