#pragma once
// The editable description of a false-colour palette: which named palette, inverted or not, how
// many colour steps, seven isotherms and the contrast enhancement. MakePalette builds the colour
// table from it, the palette library, the owner's display range and its contrast transform.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "kalo/core/ContrastEnhancement.h"
#include "kalo/core/Palette.h"
#include "win/String.h"
#include "win/Sync.h"

#include <array>
#include <cstdint>

namespace quarnet
{

// Converts between display values and palette positions (0 bottom, 1 top of the display range).
class PaletteRangeMap : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual int ToPosition(const double& value, double& position) const = 0;
    virtual int FromPosition(const double& position, double& value) const = 0;
};

// What a palette definition asks of the object it belongs to (the palette scale).
class KaloPaletteDefinitionOwner
{
public:
    virtual ~KaloPaletteDefinitionOwner() = default;
    // The lock that guards the definition, or null.
    virtual CRITICAL_SECTION* GetCriticalSection() = 0;
    // A map for the current display range; 0 when none is available.
    virtual int GetRangeMap(CRefcountPtr<PaletteRangeMap>& map) = 0;
    // The enhancer for the current range; 0 when none is available.
    virtual int GetContrastEnhancer(const ContrastEnhancement& contrast,
                                    CRefcountPtr<PaletteContrastEnhancer>& out) = 0;
    // Called after each change. mask: kChangeName, ..., or kChangeAll.
    virtual void OnDefinitionChanged(unsigned mask, const void* sender) = 0;
};

enum e_Isotherm : int32_t
{
    e_IsothermBottomMain = 0,
    e_IsothermBottomExtra = 1,
    e_IsothermBottomRangeOfInterest = 2,
    e_IsothermTopMain = 3,
    e_IsothermTopExtra = 4,
    e_IsothermTopRangeOfInterest = 5,
    e_IsothermDewPoint = 6,
    e_IsothermCount = 7
};

struct IsothermRecord
{
    int32_t m_enabled = 0;
    double m_value = 0;
    // 1: m_value is a palette position; 0: a display temperature in the current unit.
    int32_t m_isPosition = 0;
};

class KaloPaletteDefinition : public IPersistentStatic
{
public:
    // Masks of OnDefinitionChanged.
    static constexpr unsigned kChangeName = 0x1;
    static constexpr unsigned kChangeColorSteps = 0x2;
    static constexpr unsigned kChangeInverted = 0x4;
    static constexpr unsigned kChangeIsotherms = 0x8;
    static constexpr unsigned kChangeContrast = 0x10;
    static constexpr unsigned kChangeAll = 0xffff;

    // The record name of an isotherm ("isotherm_bottom_main" ...), empty for another index.
    static const char* IsothermName(int index);
    // Where an isotherm sits when disabled or without a range map: 1 for top kinds, else 0.
    static double DefaultIsothermPosition(int index);

    // Without an owner a built-in one is used: no lock, no range map, no enhancer.
    explicit KaloPaletteDefinition(KaloPaletteDefinitionOwner* owner = nullptr);
    KaloPaletteDefinition(const KaloPaletteDefinition&) = delete;
    KaloPaletteDefinition& operator=(const KaloPaletteDefinition&) = delete;

    CString GetPersistID() const override { return "kalo_palette"; }

    void DefaultInit(const void* sender);
    void Assign(const KaloPaletteDefinition& other);

    CString GetPaletteName() const;
    void SetPaletteName(const CString& name, const void* sender);
    int GetColorSteps() const;
    void SetColorSteps(int steps, const void* sender);
    int IsInverted() const;
    void SetInverted(int inverted, const void* sender);
    ContrastEnhancement GetContrastEnhancement() const;
    void SetContrastEnhancement(const ContrastEnhancement& contrast, const void* sender);
    // Enables the isotherm at a display temperature (current unit), or at a palette position.
    void SetIsothermT(int index, double temperature, const void* sender);
    void SetIsothermPosition(int index, double position, const void* sender);
    void DeleteIsotherm(int index, const void* sender);

    // The isotherm in temperature form where a range map allows; a disabled one at its default
    // position.
    IsothermRecord GetIsotherm(int index);
    double GetIsothermPosition(int index);
    int IsRangeDependent() const;
    int IsWithVisibleIsotherms();

    // Builds the palette: library colours, inversion, contrast enhancement when enhanced is
    // non-zero, isotherms, colour steps, range of interest and dew point.
    void MakePalette(int enhanced, KaloPalette& out);

    void SaveImpl(IOStream* stream) const override;
    void Load(IIStream* stream) override;
    int LoadImpl(IIStream* stream, const CString& name) override;

private:
    class Lock;
    void Changed(unsigned mask, const void* sender);
    void PaintIsotherms(KaloPalette& out, const std::array<double, e_IsothermCount>& p) const;
    void ApplyColorSteps(KaloPalette& out, int steps);

    KaloPaletteDefinitionOwner* m_owner;
    CString m_paletteName = "Iron";
    int32_t m_colorSteps = -1;
    int32_t m_inverted = 0;
    std::array<IsothermRecord, e_IsothermCount> m_isotherms{};
    ContrastEnhancement m_contrast;
};

} // namespace quarnet
