#pragma once
// Playback of voice comments: a WAVE file, or the voice comment an image file carries, played
// through the wave output device while the program goes on. One sound plays at a time: a new
// playback ends the one before. Failures come back as a text for the user; nothing is shown here.

#include "win/String.h"
#include "win/Types.h"
#include "win/WaveDevice.h"

#include <cstddef>
#include <vector>

namespace quarnet
{
// PCM sound: its format and its sample bytes (whole blocks only).
struct KaloSound
{
    WAVEFORMATEX format{};
    std::vector<BYTE> samples;
};

// The largest sound taken (bytes of a file or of its samples).
inline constexpr size_t kMaxSoundBytes = size_t{64} << 20;

// Reads the bytes of a RIFF WAVE file. False, with the reason in error, when the data is no WAVE
// file, its header gives sizes beyond its data or a block size that does not fit its format, it
// holds no samples, or its format is not PCM of 8 or 16 bits with one or two channels.
bool ParseWaveData(const BYTE* data, size_t size, KaloSound& sound, CString& error);

class KaloSoundManager
{
public:
    // Ends the playback, if any.
    static void StopAll();
    // Starts playing the WAVE file, or the voice comment of the image file, and returns at once.
    // False, with the reason in error (when given), when it cannot be played; what played before
    // has ended in either case.
    static bool PlayAsync(const CString& path, CString* error = nullptr);
    // The same for a sound in memory.
    static bool PlayAsync(const KaloSound& sound, CString* error = nullptr);
    // Whether a playback has buffers at the device.
    static bool IsPlaying();
    // The sound of a WAVE file or the voice comment of an image file.
    static bool LoadSound(const CString& path, KaloSound& sound, CString& error);
};
} // namespace quarnet
