/*
 * Keeps a list of places for each pair of window kind and window count, and picks from it where a
 * new window goes. RememberPlaces takes a census and stores the sorted result; FindPlace takes
 * another and removes the places the open windows occupy. Both need the census answers to be
 * complete when TakeCensus returns. The constructor loads the file, but the class does not save by
 * itself: Save has to be called. The count is not written; Load takes it from the length of each
 * list.
 */
#include "korvalis/shell/WindowPlacementMemory.h"

#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/AppDataFolder.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/Utils.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "win/Exception.h"
#include "win/FileSystem.h"
#include "win/Folders.h"

#include <algorithm>

namespace quarnet
{
WindowPlacementMemory& WindowPlacementMemory::Instance()
{
    static WindowPlacementMemory memory(GetWindowPlacementFilePath());
    return memory;
}

WindowPlacementMemory::WindowPlacementMemory(const CString& filePath) : m_path(filePath)
{
    Load();
}

void WindowPlacementMemory::SetPlaces(int32_t kind, uint64_t count, std::vector<WindowPlaceInfo> places)
{
    m_places[Key(kind, count)] = std::move(places);
}

const std::vector<WindowPlaceInfo>* WindowPlacementMemory::GetPlaces(int32_t kind, uint64_t count) const
{
    const auto it = m_places.find(Key(kind, count));
    return it == m_places.end() ? nullptr : &it->second;
}

// With three windows open, the lists for 1, 2 and 3 windows are replaced and those for larger
// counts stay. With none open, an empty list is stored under 0.
void WindowPlacementMemory::RememberPlaces(int32_t kind)
{
    WindowWithPlaceFinder finder;
    finder.TakeCensus(kind);
    const auto& answers = finder.GetAnswers();
    const uint64_t n = answers.size();

    std::vector<WindowPlaceInfo> sorted;
    sorted.reserve(answers.size());
    for (const auto& answer : answers)
        sorted.push_back(answer.place);
    // Stable, so windows with the same top and left keep their census order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WindowPlaceInfo& a, const WindowPlaceInfo& b) { return a.IsBefore(b); });
    // Fewer windows of the kind take the first places of this arrangement.
    for (uint64_t i = 1; i < n; ++i)
        SetPlaces(kind, i, std::vector<WindowPlaceInfo>(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(i)));
    // Last, because the move empties the list the shorter ones are copied from.
    SetPlaces(kind, n, std::move(sorted));
}

// With two other windows open and a frame that has no window yet, the list for 3 is used: the two
// take their nearest places and the new one gets what is left. place is untouched when the result
// is false.
bool WindowPlacementMemory::FindPlace(int32_t kind, MdiChildFrame* frame, WindowPlaceInfo& place)
{
    WindowWithPlaceFinder finder;
    finder.TakeCensus(kind);
    const auto& answers = finder.GetAnswers();
    // The new window has not answered while it has no window yet.
    const uint64_t wanted = answers.size() + ((frame && frame->GetSafeHwnd()) ? 0 : 1);
    const std::vector<WindowPlaceInfo>* stored = GetPlaces(kind, wanted);
    if (!stored)
        return false;
    std::vector<WindowPlaceInfo> left = *stored;
    // Every other open window takes away the stored place nearest to where it is now.
    for (const auto& answer : answers)
    {
        // The frame's own answer must not use up a place.
        if (answer.frame == frame || left.empty())
            continue;
        size_t nearest = 0;
        // Only a strictly nearer place wins, so on equal distances the one earlier in the list
        // goes.
        for (size_t i = 1; i < left.size(); ++i)
            if (left[i].Distance(answer.place) < left[nearest].Distance(answer.place))
                nearest = i;
        left.erase(left.begin() + static_cast<ptrdiff_t>(nearest));
    }
    // Happens when the frame has a window but did not answer the census, as while minimized: the
    // others then use up the whole list.
    if (left.empty())
        return false;
    place = left.front();
    return true;
}

bool WindowPlacementMemory::OnFrameMessage(int32_t kind, UINT message)
{
    // Sent once when a drag or resize ends, so the census is not repeated for each mouse move.
    if (message != WM_EXITSIZEMOVE)
        return false;
    RememberPlaces(kind);
    return true;
}

bool WindowPlacementMemory::Save()
{
    try
    {
        COStreamText out(m_path);
        out.BeginRecordOut("placer");
        out.BeginCompositeOut();
        for (const auto& [key, places] : m_places)
        {
            out.BeginRecordOut("infos");
            out.BeginCompositeOut();
            out.BeginRecordOut("type");
            out.WriteInt(key.first);
            for (const WindowPlaceInfo& place : places)
            {
                out.BeginRecordOut("place_info");
                out.BeginCompositeOut();
                place.Save(&out);
                out.EndCompositeOut();
            }
            out.EndCompositeOut();
        }
        out.EndCompositeOut();
        // Closed inside the try, so an exception while finishing the file also yields false.
        out.Close();
        return true;
    }
    catch (CException* e)
    {
        // The arrangements of this run are lost; the file of the last run stays as it was.
        e->Delete();
        return false;
    }
}

void WindowPlacementMemory::Load()
{
    if (m_path.IsEmpty())
        return;
    std::unique_ptr<CIStreamText> in;
    try
    {
        in = std::make_unique<CIStreamText>(m_path);
    }
    catch (CException* e)
    {
        e->Delete(); // no file: nothing remembered yet
        return;
    }
    // Cleared only once the file is open, so a missing file leaves the memory as it was.
    m_places.clear();
    try
    {
        CString name;
        while (in->BeginRecordIn(name))
        {
            if (name != "placer")
            {
                in->SkipRecord();
                continue;
            }
            in->BeginCompositeIn();
            while (in->BeginRecordIn(name))
            {
                if (name != "infos")
                {
                    in->SkipRecord();
                    continue;
                }
                in->BeginCompositeIn();
                // A list without a type counts as kind 0.
                int32_t kind = 0;
                std::vector<WindowPlaceInfo> places;
                while (in->BeginRecordIn(name))
                {
                    if (name == "type")
                        kind = in->ReadInt();
                    else if (name == "place_info")
                    {
                        in->BeginCompositeIn();
                        WindowPlaceInfo place;
                        place.Load(in.get());
                        places.push_back(place);
                    }
                    else
                        in->SkipRecord();
                }
                // Read before the move in the next call can empty the list.
                const uint64_t count = places.size();
                SetPlaces(kind, count, std::move(places));
            }
        }
    }
    catch (CException* e)
    {
        // The list being read goes; what was stored before the fault stays.
        e->Delete();
    }
}

CString GetWindowPlacementFilePath()
{
    // The lambda runs on the first call only; later calls return copies of the same path.
    static const CString path = []
    {
        CString folder;
        CWinApp* app = AfxGetApp();
        if (!app || !GetAppDataFolder(folder, app->m_pszRegistryKey ? app->m_pszRegistryKey : "",
                                      app->m_pszProfileName ? app->m_pszProfileName : "", "WMM"))
            folder.Empty();
        if (folder.IsEmpty())
        {
            folder = GetPathToExe() + "\\WMM";
            CreateDirectory(folder, nullptr); // a failure shows when the file is written
        }
        return folder + "\\lastplaces.wmm";
    }();
    return path;
}
} // namespace quarnet
