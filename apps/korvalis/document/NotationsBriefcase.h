#pragma once
// Which notation set applies to an image: the user chooses a set per image folder (kept in
// "selected_notations.list"); an image takes the choice of the folder that shares the most trailing
// path components with its own, else the set ".Default", else none ("---"). Loaded sets are cached
// until the briefcase folder reports them changed.

#include "win/String.h"

#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{
class CLegacyNotations;
class COvShell;
class NotationsBriefcase;

class NotationsBriefcaseEventSink
{
public:
    virtual void OnNotationsBriefcaseChanged(NotationsBriefcase* briefcase) = 0;

protected:
    ~NotationsBriefcaseEventSink() = default;
};

class NotationsBriefcase
{
public:
    // listPath: the folder choice list; empty for the user's "selected_notations.list".
    explicit NotationsBriefcase(COvShell* shell, const CString& listPath = CString());
    // Writes the folder choice list.
    ~NotationsBriefcase();
    NotationsBriefcase(const NotationsBriefcase&) = delete;
    NotationsBriefcase& operator=(const NotationsBriefcase&) = delete;

    // The set that applies to the image, never null: owned here and valid until the next change
    // event of the briefcase folder. name (optional) receives the set's name, "---" for none.
    const CLegacyNotations& FindNotationsTemplate(const CString& imagePath, CString* name = nullptr);
    // New notations of one image over its set, without own values yet.
    std::unique_ptr<CLegacyNotations> CreateImageNotations(const CString& imagePath);
    // Chooses the set for the image's folder and tells the sinks.
    void SetNotationsForFolder(const CString& imagePath, const CString& setName);

    void AddSink(NotationsBriefcaseEventSink* sink);
    void RemoveSink(NotationsBriefcaseEventSink* sink);

    COvShell* GetShell() const { return m_shell; }
    const std::vector<std::pair<CString, CString>>& GetFolderChoices() const;
    const CString& GetListPath() const;
    // Writes the list through a temporary sibling that replaces the old list in one step; false
    // (old list kept) when that fails.
    bool WriteList() const;
    // Hands the briefcase folder's changes to the cache (the main frame calls it when idle).
    void PollFolder();

    // The folder key of an image: its folder, absolute, without a trailing separator, in lower case.
    static CString MakeFolderKey(const CString& imagePath);
    // How many trailing path components the keys share ("\" and "/" both separate them).
    static int CountTrailingMatch(const CString& key, const CString& other);
    static CString DefaultListPath();

    struct Data;

private:
    void Fire();

    COvShell* m_shell;
    std::unique_ptr<Data> m_data;
};

// The "Notations Set" dialog for an image (modal); nothing without a briefcase.
void ShowNotationsSetDialog(NotationsBriefcase* briefcase, const CString& imagePath);

// The "ExpertFeatures" setting of the program (section "General"), read once.
int IsExpertFeaturesEnabled();
} // namespace quarnet
