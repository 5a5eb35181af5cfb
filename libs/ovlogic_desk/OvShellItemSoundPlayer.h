#pragma once
// The sound of an organiser image: a WAVE file of the image's name beside it ("<name>.wav"), else
// the voice comment the image file carries. Sounds play through the wave output device while the
// program goes on; one plays at a time.

#include "ovlogic_desk/OvShell.h"

namespace quarnet
{
class OvShellItemSoundPlayer
{
public:
    explicit OvShellItemSoundPlayer(const COvShellItemRef& item);

    // Whether the item has a sound to play.
    BOOL IsWithSound() const;
    // Starts the sound and returns at once; FALSE (with the reason in error when given) when the
    // item has none or it cannot be played.
    BOOL PlaySoundAsync(CString* error = nullptr) const;

    static BOOL IsPlaying();
    static void StopAll();
    // The WAVE file that belongs to an image ("<name>.wav"), whether or not it exists.
    static CString GetSoundFilePath(const CString& imagePath);

private:
    // The file whose sound plays: the WAVE file when there is one, else the image; empty when
    // neither has a sound.
    CString FindSoundSource() const;

    CString m_path;
};
} // namespace quarnet
