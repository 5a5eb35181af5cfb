#pragma once
// A dynamic emissivity of explicit per-pixel values, as loaded from an emissivity map: one
// emissivity and/or one background temperature per visited pixel, in the order the filter visits
// them. Both arrays, when present, have the same length.

#include "korvalis/filters/DynamicEA.h"

#include <vector>

namespace quarnet
{
class CDynamicEAByMap : public IDynamicEA
{
public:
    CDynamicEAByMap();
    // Takes over the arrays; an empty array means none. A present array must hold count values
    // (std::invalid_argument otherwise).
    CDynamicEAByMap(uint64_t count, std::vector<double> emissivity, std::vector<double> background,
                    const CString& path);
    ~CDynamicEAByMap() override;

    // The map file the values came from (kept in memory only).
    const CString& GetPath() const { return m_path; }
    uint64_t GetCount() const { return m_count; }
    // The values; empty when absent. Background temperatures in the library's current unit.
    const std::vector<double>& GetEmissivityValues() const { return m_emissivity; }
    const std::vector<double>& GetBackgroundValues() const { return m_background; }

    CString GetName() const override;
    bool HasEmissivity() const override;
    bool HasBackground() const override;
    // A filled map depends on the visiting order.
    bool IsPositionIndependent() const override;
    void Clear(bool clearEmissivity, bool clearBackground) override;
    uint64_t Begin() const override;
    uint64_t End() const override;
    void Next(uint64_t& position) const override;
    void GetValues(uint64_t position, CThermo* thermo, int x, int y, double& emissivity,
                   double& background) const override;
    // "emap" then "bmap", each as one binary item of 8 bytes per value, each only when present.
    void SaveValues(IOStream* stream) const override;
    // "emap" and "bmap"; a duplicated key, an empty item or one that is no whole number of
    // doubles, or a length other than the other array's fails the stream's check.
    bool LoadValue(IIStream* stream, const CString& key) override;

    static constexpr const char* kEmissivityKey = "emap";
    static constexpr const char* kBackgroundKey = "bmap";

private:
    uint64_t m_count = 0;
    std::vector<double> m_emissivity;
    std::vector<double> m_background;
    CString m_path;
};
} // namespace quarnet
