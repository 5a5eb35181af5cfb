#pragma once
// Measurements of the organiser: a thermogram file of a folder, and the list of them that the
// folder keeps. A measurement is named by its file's path; whether a file is one is the caller's
// test (the imaging library's type registry).

#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
class CMeasurement
{
public:
    explicit CMeasurement(const CString& path) : m_path(path) {}
    const CString& GetPath() const { return m_path; }
    // Unsaved changes (notations, rotation ...) of the measurement.
    BOOL IsModified() const { return m_modified; }
    void SetModified(BOOL modified) { m_modified = modified; }

private:
    CString m_path;
    BOOL m_modified = FALSE;
};

using CMeasurementPtr = std::shared_ptr<CMeasurement>;

// Puts a list's measurements into the order a view shows them in.
class IMeasurementSorter
{
public:
    virtual ~IMeasurementSorter() = default;
    virtual void Sort(std::vector<CMeasurementPtr>& items) const = 0;
};
using IMeasurementSorterPtr = std::shared_ptr<IMeasurementSorter>;

// The measurements of one folder, in the order they were added.
class MeasurementList
{
public:
    // The measurement of the path (the one already listed when there is one).
    CMeasurementPtr Add(const CString& path);
    // Null when the path has none (file names compared exactly).
    CMeasurementPtr Find(const CString& path) const;
    BOOL Remove(const CString& path);
    void Clear();
    void Assign(std::vector<CMeasurementPtr> items);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<CMeasurementPtr>& GetItems() const { return m_items; }
    BOOL IsModified() const;

    // The sorter of GetSortedList (null: the order they were added in).
    void SetSorter(IMeasurementSorterPtr sorter) { m_sorter = std::move(sorter); }
    const IMeasurementSorterPtr& GetSorter() const { return m_sorter; }
    std::vector<CMeasurementPtr> GetSortedList() const;

private:
    void Reindex();
    std::vector<CMeasurementPtr> m_items;
    // Path to position, so that large folders are searched quickly.
    std::map<std::string, size_t> m_index;
    IMeasurementSorterPtr m_sorter;
};
} // namespace quarnet
