/*
 * Picks the notation set for an image from the user's folder choices and keeps loaded sets in
 * memory. The choices are read from a list file on construction, changed in memory and written
 * back on destruction. A lookup turns the image path into a folder key, finds the best matching
 * choice and takes the set from the cache or the briefcase folder, with fallbacks when it cannot
 * be loaded. Events of that folder drop cached sets and are passed on to the registered sinks,
 * which then ask again.
 */
#include "korvalis/document/NotationsBriefcase.h"

#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/AppDataFolder.h"
#include "basalt/CSV.h"
#include "basalt/TempSiblingFile.h"
#include "basalt/Utils.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/NotationsBriefcase.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvShell.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace quarnet
{
namespace
{
constexpr const char* kDefaultSet = ".Default";
constexpr const char* kNoSet = "---";

// Splits at both separators and drops empty parts, so "\data\\site/" gives "data" and "site".
std::vector<CString> Components(const CString& key)
{
    std::vector<CString> parts;
    CString part;
    for (int i = 0; i < key.GetLength(); ++i)
    {
        const char c = key[i];
        if (c == '\\' || c == '/')
        {
            if (!part.IsEmpty())
                parts.push_back(part);
            part.Empty();
        }
        else
            part += c;
    }
    if (!part.IsEmpty())
        parts.push_back(part);
    return parts;
}
} // namespace

// The state of the briefcase, and also the sink registered with the shell folder. The folder holds
// a plain pointer to it, so the destructor has to unregister.
struct NotationsBriefcase::Data final : IEventSink2<CShellItem, CShellItemEvent>
{
    explicit Data(NotationsBriefcase* owner) : owner(owner) {}
    ~Data()
    {
        if (folder)
            folder->RemoveSink(this);
    }

    int OnEvent(const CShellItem*, CShellItemEvent* event) override
    {
        if (event->kind != CShellItemEvent::e_ItemChanged && event->kind != CShellItemEvent::e_ItemList)
            return 1;
        // Sets handed out before stay valid up to this event, no longer.
        retired.clear();
        for (const CShellItemPtr& item : event->items)
        {
            // Erased before Fire, so that a sink asking for the set during the call gets it
            // freshly loaded. The sinks are told once for each item, so an event with two items
            // fires twice.
            cache.erase(GetItemBaseName(*item));
            owner->Fire();
        }
        return 1;
    }

    // Loads the set from the briefcase; null when it is not there or cannot be read.
    std::unique_ptr<CLegacyNotations> Load(const CString& name) const
    {
        if (!folder)
            return nullptr;
        // Only notation items count.
        const CString file = name + "." + kNotationsExtension;
        for (const auto& item : folder->EnumChildren<COvNotationsItem>())
            if (item->GetSystemName() == file)
            {
                auto notations = std::make_unique<CLegacyNotations>(0);
                // A set that cannot be read counts as absent, which lets the lookup go on to the
                // default set.
                if (!item->LoadNotations(*notations))
                    return nullptr;
                return notations;
            }
        return nullptr;
    }

    NotationsBriefcase* owner;
    COvShellItemRef folder;
    // Returned by reference when no set can be loaded, so a lookup has a result even then.
    CLegacyNotations empty{0};
    CString listPath;
    // Pairs of folder key and set name, in the order of the list file. The order decides between
    // equally good matches.
    std::vector<std::pair<CString, CString>> choices;
    // Keyed by set name without extension. The pointers keep a set at its address while other
    // entries come and go.
    std::map<CString, std::unique_ptr<CLegacyNotations>> cache;
    std::vector<std::unique_ptr<CLegacyNotations>> retired;
    std::vector<NotationsBriefcaseEventSink*> sinks;
    std::mutex sinkLock;
};

NotationsBriefcase::NotationsBriefcase(COvShell* shell, const CString& listPath)
    : m_shell(shell), m_data(std::make_unique<Data>(this))
{
    m_data->listPath = listPath.IsEmpty() ? DefaultListPath() : listPath;
    try
    {
        // The colon separates key and name. MakeFolderKey takes the drive's colon off the key.
        CCSV csv(":");
        csv.Open(m_data->listPath, CCSV::modeRead);
        while (!csv.Eof())
        {
            std::vector<CString> cells;
            csv.ReadLine(cells);
            if (cells.size() == 2)
                m_data->choices.emplace_back(cells[0], cells[1]);
        }
    }
    catch (CException* e)
    {
        // A missing or damaged list: the pairs read so far.
        e->Delete();
    }
    // Without a shell the folder stays null, Load finds nothing, and each lookup ends at the empty
    // set named "---".
    if (shell)
    {
        m_data->folder = CNotationsBriefcase(*shell).GetBriefcaseFolder();
        if (m_data->folder)
            m_data->folder->AddSink(m_data.get());
    }
}

NotationsBriefcase::~NotationsBriefcase()
{
    WriteList();
}

CString NotationsBriefcase::DefaultListPath()
{
    CString folder;
    CWinApp* app = AfxGetApp();
    GetAppDataFolder(folder, app && app->m_pszRegistryKey ? app->m_pszRegistryKey : "", "Korvalis", CString());
    // An empty path tells WriteList that there is nowhere to write.
    return folder.IsEmpty() ? CString() : folder + "/selected_notations.list";
}

const std::vector<std::pair<CString, CString>>& NotationsBriefcase::GetFolderChoices() const
{
    return m_data->choices;
}

const CString& NotationsBriefcase::GetListPath() const
{
    return m_data->listPath;
}

bool NotationsBriefcase::WriteList() const
{
    if (m_data->listPath.IsEmpty())
        return false;
    // Declared outside the try block so that the handler can still reach the temporary path and
    // remove the file.
    std::optional<CTempSiblingFile> temp;
    try
    {
        temp.emplace(m_data->listPath);
        CCSV csv(":");
        csv.Open(temp->m_tempPath, CCSV::modeWrite);
        for (const auto& [key, name] : m_data->choices)
            csv.WriteLine({key, name});
        // Closed before Commit, so that the complete list is on disk when it takes the old one's
        // place.
        csv.Close();
        temp->Commit();
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        // The old list stays; the new one is not left beside it.
        if (temp && !temp->m_tempPath.IsEmpty())
            ::remove(temp->m_tempPath);
        return false;
    }
}

// "C:\Data\Site\a.img" has the folder "C:\Data\Site". The drive mark is found at 1, Mid(3) leaves
// "Data\Site", and the key is "data\site". If the path cannot be made absolute, it is used as
// given.
CString NotationsBriefcase::MakeFolderKey(const CString& imagePath)
{
    CString absolute = imagePath;
    std::error_code error;
    const auto made = std::filesystem::absolute(std::filesystem::path(static_cast<const char*>(imagePath)), error);
    if (!error)
        absolute = CString(made.lexically_normal().string().c_str());
    CString folder;
    SplitPath2(absolute, &folder, nullptr, 0);
    // Drive letters and the root do not take part: the same tree on another drive still matches.
    const int drive = folder.Find(":\\");
    if (drive >= 0)
        folder = folder.Mid(drive + 2);
    while (!folder.IsEmpty() && (folder[0] == '/' || folder[0] == '\\'))
        folder = folder.Mid(1);
    folder.MakeLower();
    return folder;
}

// Compares whole components from the end and stops at the first difference: "data\site\june" and
// "archive/site/june" share "june" and "site", which gives 2, while "mysite" and "site" share
// nothing.
int NotationsBriefcase::CountTrailingMatch(const CString& key, const CString& other)
{
    const auto a = Components(key);
    const auto b = Components(other);
    int count = 0;
    for (auto i = a.rbegin(), j = b.rbegin(); i != a.rend() && j != b.rend() && *i == *j; ++i, ++j)
        ++count;
    return count;
}

const CLegacyNotations& NotationsBriefcase::FindNotationsTemplate(const CString& imagePath, CString* outName)
{
    const CString key = MakeFolderKey(imagePath);
    CString name = kDefaultSet;
    int best = 0;
    for (const auto& [pairKey, pairName] : m_data->choices)
    {
        const int count = CountTrailingMatch(key, pairKey);
        // Strictly greater, so the first of several equal matches wins, and a pair without a
        // common component never displaces ".Default".
        if (count > best)
        {
            best = count;
            name = pairName;
        }
    }
    if (outName)
        *outName = name;
    if (const auto it = m_data->cache.find(name); it != m_data->cache.end())
        return *it->second;
    if (auto loaded = m_data->Load(name))
        return *(m_data->cache[name] = std::move(loaded));
    if (name != kDefaultSet)
    {
        name = kDefaultSet;
        if (outName)
            *outName = name;
        if (auto loaded = m_data->Load(name))
        {
            auto& slot = m_data->cache[name];
            // A set handed out earlier stays readable until the next folder change event.
            if (slot)
                m_data->retired.push_back(std::move(slot));
            slot = std::move(loaded);
            return *slot;
        }
    }
    if (outName)
        *outName = kNoSet;
    return m_data->empty;
}

std::unique_ptr<CLegacyNotations> NotationsBriefcase::CreateImageNotations(const CString& imagePath)
{
    const CLegacyNotations& set = FindNotationsTemplate(imagePath);
    auto notations = std::make_unique<CLegacyNotations>(set);
    // Taking the set away from its own copy leaves notations that hold no values of their own.
    notations->Subtract(set, 0, 0);
    notations->SetValueReadOnly(true);
    notations->SetOverTemplate(true);
    notations->SetChanged(false);
    return notations;
}

// Replaces the choice only where the key is exactly the same, else adds one. The change is in
// memory until WriteList runs. The name is not checked here; a set that cannot be loaded falls
// back in FindNotationsTemplate.
void NotationsBriefcase::SetNotationsForFolder(const CString& imagePath, const CString& setName)
{
    const CString key = MakeFolderKey(imagePath);
    auto& choices = m_data->choices;
    const auto it = std::find_if(choices.begin(), choices.end(), [&](const auto& p) { return p.first == key; });
    if (it != choices.end())
        it->second = setName;
    else
        choices.emplace_back(key, setName);
    Fire();
}

void NotationsBriefcase::AddSink(NotationsBriefcaseEventSink* sink)
{
    std::lock_guard lock(m_data->sinkLock);
    // A sink is held once however often it is added, so one RemoveSink is enough.
    if (std::find(m_data->sinks.begin(), m_data->sinks.end(), sink) == m_data->sinks.end())
        m_data->sinks.push_back(sink);
}

void NotationsBriefcase::RemoveSink(NotationsBriefcaseEventSink* sink)
{
    std::lock_guard lock(m_data->sinkLock);
    std::erase(m_data->sinks, sink);
}

// The sinks are called from a copy and without the lock. A sink may add or remove itself during
// the call, as NotationsWindow does when it reloads, and std::mutex would deadlock if it were
// still held. Sinks added meanwhile hear the next event.
void NotationsBriefcase::Fire()
{
    std::vector<NotationsBriefcaseEventSink*> sinks;
    {
        std::lock_guard lock(m_data->sinkLock);
        sinks = m_data->sinks;
    }
    for (auto* sink : sinks)
    {
        {
            // A sink may leave while an earlier one hears the event.
            std::lock_guard lock(m_data->sinkLock);
            if (std::find(m_data->sinks.begin(), m_data->sinks.end(), sink) == m_data->sinks.end())
                continue;
        }
        sink->OnNotationsBriefcaseChanged(this);
    }
}

void NotationsBriefcase::PollFolder()
{
    if (m_shell)
        m_shell->Poll();
}

int IsExpertFeaturesEnabled()
{
    // -1 means not read yet. A later change of the setting has no effect until the program starts
    // again.
    static int cached = -1;
    if (cached == -1)
        cached = AppConfig::GetInt("General", "ExpertFeatures", 0);
    return cached;
}
} // namespace quarnet
