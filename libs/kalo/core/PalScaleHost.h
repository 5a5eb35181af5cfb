#pragma once
// Where a palette scale gets its values from. The host stands for the shown data: it gives its
// ranges, keeps the custom range, converts between display temperatures and the units in which
// the data is mapped onto the palette (raw values in raw mode) and builds contrast transforms.

#include "basalt/RefCount.h"
#include "kalo/core/ContrastEnhancement.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "win/String.h"
#include "win/Sync.h"

namespace quarnet
{

// What a host tells the palette scale it belongs to.
class PalScaleHostOwner
{
public:
    virtual ~PalScaleHostOwner() = default;
    // The host's data or custom range changed.
    virtual void OnHostChanged(const void* sender) = 0;
    // The host gained or lost its data.
    virtual void OnHostEnabledChanged(const void* sender) = 0;
};

class PalScaleHost : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The lock shared by host, scale and definition; null: nothing is locked.
    virtual CRITICAL_SECTION* GetCriticalSection() { return nullptr; }
    virtual int IsSingleSource() = 0;
    virtual int HasThermo() = 0;
    virtual int IsRawMode() = 0;
    // Display temperature to host units and back.
    virtual double ToHostValue(const double& value) = 0;
    virtual double FromHostValue(const double& value) = 0;
    virtual CString GetUnitText() = 0;
    // A range of the data (e_PredefinedRangeType) in display temperatures; 0 when there is none.
    virtual int GetRange(int type, double& min, double& max) = 0;
    virtual int GetHistogram(CHistogram& /*histogram*/) { return 0; }
    virtual int GetContrastTransform(const ContrastEnhancement& /*contrast*/, double /*low*/, double /*high*/,
                                     HistogramTransform& /*out*/)
    {
        return 0;
    }
    // The custom range in display temperatures; kept by the host in its own units.
    virtual void SetCustomRange(double min, double max) = 0;
    virtual int GetCustomRange(double& min, double& max) = 0;

    // Set by the palette scale for its lifetime.
    void SetOwner(PalScaleHostOwner* owner) { m_owner = owner; }

protected:
    PalScaleHostOwner* m_owner = nullptr;
};

// The host of one thermogram, always in raw mode: positions are linear in raw values, and the
// custom range stays on the same pixels when the thermogram's correction parameters change.
class PalScaleHostSingleThermo : public PalScaleHost
{
public:
    PalScaleHostSingleThermo() = default;
    PalScaleHostSingleThermo(const PalScaleHostSingleThermo&) = delete;
    PalScaleHostSingleThermo& operator=(const PalScaleHostSingleThermo&) = delete;

    CRITICAL_SECTION* GetCriticalSection() override { return m_lock; }
    int IsSingleSource() override { return 1; }
    int HasThermo() override;
    int IsRawMode() override;
    double ToHostValue(const double& value) override;
    double FromHostValue(const double& value) override;
    CString GetUnitText() override;
    int GetRange(int type, double& min, double& max) override;
    int GetHistogram(CHistogram& histogram) override;
    int GetContrastTransform(const ContrastEnhancement& contrast, double low, double high,
                             HistogramTransform& out) override;
    void SetCustomRange(double min, double max) override;
    int GetCustomRange(double& min, double& max) override;

    // Replaces the thermogram; a custom range keeps its temperatures across the change.
    virtual void SetThermo(CThermo* thermo, const void* sender);
    // No reference is added.
    virtual CThermo* GetThermo();
    virtual void NotifyChanged(const void* sender);

    void SetCriticalSection(CRITICAL_SECTION* lock) { m_lock = lock; }

private:
    class Lock;
    bool MapsRaw() const;

    CRITICAL_SECTION* m_lock = nullptr;
    CRefcountPtr<CThermo> m_thermo;
    int32_t m_rawMode = 1;
    double m_customLow = 0;
    double m_customHigh = -1;
};

} // namespace quarnet
