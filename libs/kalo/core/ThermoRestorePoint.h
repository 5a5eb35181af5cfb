#pragma once
// The previous values of thermogram fields that an edit overwrote, in the order they were
// overwritten, so that whoever keeps the restore point can put the thermogram back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{

class ThermoRestorePoint
{
public:
    struct Entry
    {
        void* field;     // the thermogram field
        int width;       // 8 for a double field, 4 for a 32-bit integer field
        double number;   // the previous value of a double field
        int32_t integer; // the previous value of an integer field
    };

    // Saves the current value of an 8-byte floating-point field.
    void AddDouble(double* field) { m_entries.push_back(Entry{field, 8, *field, 0}); }
    // Saves the current value of a 32-bit integer field.
    void AddInteger(int32_t* field) { m_entries.push_back(Entry{field, 4, 0.0, *field}); }

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }

private:
    std::vector<Entry> m_entries;
};

} // namespace quarnet
