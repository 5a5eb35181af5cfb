#pragma once
// Lazy binding of an optional shared library that is looked up in a folder chosen by the host
// (or a default beside the program) on first use. The loader returns null when the library is
// absent or incomplete; that answer is kept until the folder is changed.

#include "basalt/Utils.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

template <class Table> class OptionalLibrary
{
public:
    using Loader = std::unique_ptr<Table> (*)(const CString& folder);
    using DefaultFolder = CString (*)();

    OptionalLibrary(Loader load, DefaultFolder defaultFolder) : m_load(load), m_defaultFolder(defaultFolder) {}

    const Table* Get()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bound)
        {
            m_bound = true;
            m_table = m_load(m_folderSet ? m_folder : m_defaultFolder());
        }
        return m_table.get();
    }

    void SetFolder(const CString& folder)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_folder = folder;
        m_folderSet = true;
        m_bound = false;
        // The functions of a library bound before stay valid (the module is never unloaded), but
        // the pointer table must outlive callers that still hold it.
        if (m_table)
            m_retired.push_back(std::move(m_table));
    }

private:
    Loader m_load;
    DefaultFolder m_defaultFolder;
    std::mutex m_lock;
    bool m_bound = false;
    bool m_folderSet = false;
    CString m_folder;
    std::unique_ptr<Table> m_table;
    std::vector<std::unique_ptr<Table>> m_retired;
};

} // namespace quarnet
