/*
 * Finds the sound that belongs to one image and has it played. The constructor keeps only the
 * item's path; FindSoundSource works out the file to play anew at each call, so a WAVE file added
 * later is noticed. Playing and stopping go to KaloSoundManager and are not tied to one player
 * object.
 */
#include "ovlogic_desk/OvShellItemSoundPlayer.h"

#include "kalo/core/KaloSoundManager.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
// Whether an image file carries a voice comment, remembered per file and modification time so the
// command updates do not read the image again and again.
bool ImageHasVoiceComment(const CString& path)
{
    // Guards the map only. The file is read with the lock released, so a slow read does not hold
    // up another thread.
    static std::mutex lock;
    static std::map<std::string, std::pair<std::filesystem::file_time_type, bool>> known;
    std::error_code error;
    const std::filesystem::path file(path.GetString());
    const auto time = std::filesystem::last_write_time(file, error);
    if (error)
        return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = known.find(path.GetString());
        if (it != known.end() && it->second.first == time)
            return it->second.second;
    }
    KaloSound sound;
    CString reason;
    const bool has = KaloSoundManager::LoadSound(path, sound, reason);
    std::lock_guard<std::mutex> guard(lock);
    // Keeps the map from growing without end: it is emptied whole, and the images are read again
    // when next asked for.
    if (known.size() > 4096)
        known.clear();
    known[path.GetString()] = {time, has};
    return has;
}
} // namespace

OvShellItemSoundPlayer::OvShellItemSoundPlayer(const COvShellItemRef& item)
{
    // For a folder or an empty reference the path stays empty, which FindSoundSource answers with
    // no sound.
    if (item && !item->IsFolder())
        item->GetSystemPath(m_path);
}

CString OvShellItemSoundPlayer::GetSoundFilePath(const CString& imagePath)
{
    CString path = imagePath;
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    const int dot = path.ReverseFind('.');
    // A dot in a folder name is no extension: "a.b/img" has its dot at 1 and its slash at 3, so it
    // becomes "a.b/img.wav".
    if (dot > slash)
        path = path.Left(dot);
    return path + ".wav";
}

CString OvShellItemSoundPlayer::FindSoundSource() const
{
    if (m_path.IsEmpty())
        return CString();
    const CString wave = GetSoundFilePath(m_path);
    std::error_code error;
    // An item that is itself a .wav file must not count as its own companion.
    if (wave.CompareNoCase(m_path) != 0 && std::filesystem::is_regular_file(wave.GetString(), error))
        return wave;
    return ImageHasVoiceComment(m_path) ? m_path : CString();
}

BOOL OvShellItemSoundPlayer::IsWithSound() const
{
    return FindSoundSource().IsEmpty() ? FALSE : TRUE;
}

BOOL OvShellItemSoundPlayer::PlaySoundAsync(CString* error) const
{
    const CString source = FindSoundSource();
    if (source.IsEmpty())
        return FALSE;
    return KaloSoundManager::PlayAsync(source, error) ? TRUE : FALSE;
}

BOOL OvShellItemSoundPlayer::IsPlaying()
{
    return KaloSoundManager::IsPlaying() ? TRUE : FALSE;
}

void OvShellItemSoundPlayer::StopAll()
{
    KaloSoundManager::StopAll();
}
} // namespace quarnet
