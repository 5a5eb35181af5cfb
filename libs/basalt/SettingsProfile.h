#pragma once
// Settings profiles: named string values under key paths "section\key" (sections nest with further
// backslashes). A file profile keeps them in a text file of its own syntax and writes it only on
// Save, through a temporary sibling that replaces the file in one step; a section profile reads
// and writes through another profile with its name put before every key; the null profile gives
// every default and keeps nothing. Keys are compared without regard to case, as settings keys of
// the platform are.
//
// File syntax (UTF-8 text): a first line "; settings profile 1", then one line per value,
// "<key path>=<value>", where a backslash, "=" (in keys), a line feed and a carriage return are
// written as "\\", "\=", "\n" and "\r". Empty lines and lines starting with ";" are skipped.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <map>
#include <string>

namespace quarnet
{
class IPersistent;

class SettingsProfile : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CString GetProfileString(const CString& key, const CString& defaultValue) = 0;
    virtual void WriteProfileString(const CString& key, const CString& value) = 0;
    // Whole decimal numbers; a stored text that is not one reads as the default.
    int GetProfileInt(const CString& key, int defaultValue);
    void WriteProfileInt(const CString& key, int value);
    // Numbers written in their shortest exact form; a stored text that is not one reads as the
    // default.
    double GetProfileDouble(const CString& key, double defaultValue);
    void WriteProfileDouble(const CString& key, double value);
};

// Gives every default; writes go nowhere.
class SettingsProfileNull : public SettingsProfile
{
public:
    CString GetProfileString(const CString&, const CString& defaultValue) override { return defaultValue; }
    void WriteProfileString(const CString&, const CString&) override {}
};

class SettingsProfileFile : public SettingsProfile
{
public:
    // Reads the file when it exists (a missing file is an empty profile). Throws CCustomException
    // naming the file when it cannot be read or is not a settings profile; nothing is changed then.
    // The option is kept for callers that pass it (false); it changes nothing here.
    SettingsProfileFile(const CString& path, bool option = false);

    CString GetProfileString(const CString& key, const CString& defaultValue) override;
    void WriteProfileString(const CString& key, const CString& value) override;

    const CString& GetFilePath() const { return m_path; }
    // Later saves go to the new path; the values are kept.
    void ChangeFilePath(const CString& path) { m_path = path; }
    // Values were written since the file was read or saved.
    bool IsDirty() const { return m_dirty; }
    // Writes every value to the file (replaced in one step); throws CCustomException or a file
    // exception on failure, the file unchanged and the profile still dirty.
    void Save();

    // The values of a profile text; throws CCustomException (with the source name) for a text that
    // is not a settings profile.
    static std::map<std::string, std::pair<CString, CString>> Parse(const std::string& text, const CString& source);
    static std::string Format(const std::map<std::string, std::pair<CString, CString>>& values);

private:
    CString m_path;
    bool m_dirty = false;
    // Lower-cased key path -> (key path as written, value).
    std::map<std::string, std::pair<CString, CString>> m_values;
};

// A named section of another profile: key "k" is "name\k" there (just "k" for an empty name).
class SettingsProfileSection : public SettingsProfile
{
public:
    SettingsProfileSection(SettingsProfile* profile, const CString& name);
    CString GetProfileString(const CString& key, const CString& defaultValue) override;
    void WriteProfileString(const CString& key, const CString& value) override;
    // Reads and writes go to another profile from now on (sections made on this one follow).
    void ReplaceProfile(SettingsProfile* profile) { m_profile = profile; }
    SettingsProfile* GetProfile() const { return m_profile; }
    const CString& GetName() const { return m_name; }

private:
    CString FullKey(const CString& key) const;
    CRefcountPtr<SettingsProfile> m_profile;
    CString m_name;
};

// An object's persistent record as key/value text under a key. The _Throw forms pass failures on
// (a record that does not read throws); the others answer false.
void WriteProfileObject_Throw(SettingsProfile& profile, const CString& key, const IPersistent& object);
void ReadProfileObject_Throw(SettingsProfile& profile, const CString& key, IPersistent& object);
bool WriteProfileObject(SettingsProfile& profile, const CString& key, const IPersistent& object);
// False, the object as it was, when nothing is stored under the key or the record does not read.
bool ReadProfileObject(SettingsProfile& profile, const CString& key, IPersistent& object);

// Gives a file the owner alone read and write access (settings that hold code the program runs).
bool SetOwnerOnlyPermissions(const CString& path);
} // namespace quarnet
