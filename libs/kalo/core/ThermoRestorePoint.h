#pragma once
// The previous values of thermogram fields that an edit overwrote, in the order they were
// overwritten, so that whoever keeps the restore point can put the thermogram back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;

// One remembered member of a thermogram, found by its position inside the thermogram object, so
// that the same point restores any thermogram (ThermoMemberPoint.h holds the typed points).
class ThermoMemberPointBase
{
public:
    virtual ~ThermoMemberPointBase() = default;
    // Reads the member's current value into the point.
    virtual void Capture(const CThermo& thermo) = 0;
    // Writes the saved value back into the member.
    virtual void Restore(CThermo& thermo) const = 0;
    virtual std::unique_ptr<ThermoMemberPointBase> Clone() const = 0;
};

class ThermoRestorePoint
{
public:
    struct Entry
    {
        void* field;     // the thermogram field; null for a member point
        int width;       // 8 for a double field, 4 for a 32-bit integer field, 0 for a member point
        double number;   // the previous value of a double field
        int32_t integer; // the previous value of an integer field
        std::shared_ptr<const ThermoMemberPointBase> member; // the member point, or null
    };

    // Saves the current value of an 8-byte floating-point field.
    void AddDouble(double* field) { m_entries.push_back(Entry{field, 8, *field, 0, nullptr}); }
    // Saves the current value of a 32-bit integer field.
    void AddInteger(int32_t* field) { m_entries.push_back(Entry{field, 4, 0.0, *field, nullptr}); }
    // Appends a member point (already holding its value).
    void AddMember(std::unique_ptr<ThermoMemberPointBase> point)
    {
        if (point)
            m_entries.push_back(Entry{nullptr, 0, 0.0, 0, std::shared_ptr<const ThermoMemberPointBase>(std::move(point))});
    }

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }

    // Writes every saved value back, the last saved first, so a field saved twice ends with its
    // oldest value. Field entries write to the fields they were taken from; member points write
    // into the given thermogram.
    void Restore(CThermo& thermo) const;
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

} // namespace quarnet
