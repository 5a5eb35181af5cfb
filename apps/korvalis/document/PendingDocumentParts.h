#pragma once
// The document windows and the imaging library's desktop dialogs that are not in this version.
// Each shows "... is not available in this version." and ends as cancelled, so nothing changes.

#include "win/String.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class AnaObject;
class CThermo;
class IKaloVisualLayerProvider;
class ThermoDoc;

// The imaging library's desktop dialogs.
// The visual layer, edited through the provider; IDOK when confirmed.
INT_PTR RunVisualLayerDialog(IKaloVisualLayerProvider* provider, int rotateFlip, CWnd* parent);

// The imaging library's sound manager.
class KaloSoundManager
{
public:
    // Ends every playback.
    static void StopAll();
    // Starts playing the sound file and returns at once; false when it cannot be played.
    static bool PlayAsync(const CString& path);
};
} // namespace quarnet
