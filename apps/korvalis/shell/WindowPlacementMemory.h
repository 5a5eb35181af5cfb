#pragma once
// Where windows of each kind were last arranged, separately for every number of open windows of
// that kind: a new window gets the place that the arrangement for the new number had left free for
// it. The arrangements survive restarts in "lastplaces.wmm".

#include "korvalis/shell/WindowPlaceInfo.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace quarnet
{
class MdiChildFrame;

class WindowPlacementMemory
{
public:
    // The process's memory; the first call creates it and loads the file.
    static WindowPlacementMemory& Instance();
    // A memory over the given file, loaded at once.
    explicit WindowPlacementMemory(const CString& filePath);

    // Takes a census of the open windows of the kind and stores their arrangement under their
    // number, and its first i places under every smaller number i.
    void RememberPlaces(int32_t kind);
    // The place for the window of the kind that is about to be (or was just) created.
    bool FindPlace(int32_t kind, MdiChildFrame* frame, WindowPlaceInfo& place);
    // After WM_EXITSIZEMOVE: RememberPlaces(kind) and true; otherwise false.
    bool OnFrameMessage(int32_t kind, UINT message);

    // Writes the file (through a temporary sibling, so a failure leaves the old file whole);
    // false when it could not be written (nothing is reported to the user).
    bool Save();
    // Reads the file; without one the memory stays as it is. A malformed file keeps the entries
    // read before the fault.
    void Load();

    // The list under (kind, count), replacing one stored there; null when there is none.
    void SetPlaces(int32_t kind, uint64_t count, std::vector<WindowPlaceInfo> places);
    const std::vector<WindowPlaceInfo>* GetPlaces(int32_t kind, uint64_t count) const;
    size_t GetEntryCount() const { return m_places.size(); }
    const CString& GetFilePath() const { return m_path; }

private:
    using Key = std::pair<int32_t, uint64_t>;
    std::map<Key, std::vector<WindowPlaceInfo>> m_places;
    CString m_path;
};

// The placement file: "lastplaces.wmm" in the "WMM" folder of the program's data folder (the user's
// application data, the registry key and the profile name), else in "WMM" beside the program.
// Built once per run.
CString GetWindowPlacementFilePath();
} // namespace quarnet
