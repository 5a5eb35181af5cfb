#pragma once
// The main window's parts that are not in this version: the voice-comment recorder. It shows
// "... is not available in this version." and does nothing.

#include "win/String.h"
#include "win/Types.h"

#include <functional>
#include <memory>

class CWnd;

namespace quarnet
{
class CWave;
class ThermoDoc;

// The voice-comment recorder for a sound to be saved at path: IDOK with the recording made, else
// IDCANCEL. Tests stand in for the recorder's window through the runner.
using SoundRecordRunner = std::function<INT_PTR(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording)>;
INT_PTR RunSoundRecordDialog(CWnd* parent, const CString& path, std::unique_ptr<CWave>& recording);
// Installs the runner (null: the recorder of this version); answers the previous one.
SoundRecordRunner SetSoundRecordRunner(SoundRecordRunner runner);
} // namespace quarnet
