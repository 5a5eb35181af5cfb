#pragma once
// A temporary QUARNET_ROOT for the lifetime of the object: every Windows folder and the
// registry hives of platform/win live under it. The previous value comes back afterwards and
// the folder is removed.

#include <string>

namespace quarnet::test
{
class ScopedQuarnetRoot
{
public:
    ScopedQuarnetRoot();
    ~ScopedQuarnetRoot();
    ScopedQuarnetRoot(const ScopedQuarnetRoot&) = delete;
    ScopedQuarnetRoot& operator=(const ScopedQuarnetRoot&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file in the folder (not created).
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
} // namespace quarnet::test
