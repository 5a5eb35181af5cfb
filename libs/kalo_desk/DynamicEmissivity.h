#pragma once
// Adaptive emissivity: an emissivity that follows from a pixel's apparent (black-body)
// temperature through a table of {temperature, emissivity} points, interpolated linearly between
// its points and held at its ends. Shared through counted references; saved as one nested record.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

class CDynamicEmissivity : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    struct Point
    {
        double temperature = 0; // K
        double emissivity = 1;
    };

    // Kind 1 (the one the programs use) starts with the standard table: 0.95 at every
    // temperature. Other kinds start with an empty table.
    explicit CDynamicEmissivity(int kind);

    // The most points a table holds.
    static constexpr size_t kMaxPoints = 8;

    // The key the component's record is stored under.
    CString GetPersistenceId() const;
    // The table as one composite record value (the record's name is the caller's).
    void Save(IOStream* stream) const;
    // Reads the composite written by Save; throws the stream's error, the component unchanged,
    // when the table is malformed.
    void Load(IIStream* stream);

    // The emissivity for a temperature in the library's current unit: linear between the table's
    // points, the end values beyond them; 1 for an empty table or a temperature that is no number.
    double T2E(double temperature) const;

    const std::vector<Point>& GetPoints() const { return m_points; }
    // Sorted by temperature. Throws std::invalid_argument for a table that is not usable (see
    // IsValidTable).
    void SetPoints(std::vector<Point> points);
    // At most kMaxPoints points; every temperature finite and above 0 K, every emissivity in
    // [0.01, 1], no temperature twice.
    static bool IsValidTable(const std::vector<Point>& points);

private:
    int m_kind;
    std::vector<Point> m_points; // ascending temperature
};
} // namespace quarnet
