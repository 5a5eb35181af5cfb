#pragma once
// The temperature-offset filter adds an offset to the temperatures of the image or of one object:
// a constant, or what its script computes for the run (a table over a measurement, or a reference
// measurement and the temperature it should read). The constant variant is the document's main
// offset: it stands high in the image chain, is made by the document's own command, never offered
// in the Add menu, and is the only place where a reference script is accepted. A reference script
// changes no temperature: it records the pair, from which the emissivity correction derives an
// intensity offset.
//
// Every run records the offset it applied (key 0) and a reference pair (key 1) in the chain.

#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/FilterTempOffsetParams.h"
#include "korvalis/filters/NeighbourhoodFilter.h"
#include "korvalis/filters/TempOffsetCalculator.h"

#include <mutex>

namespace quarnet
{
class AnaFilterTempOffset : public NeighbourhoodFilter, public TempOffsetCalculatorSource
{
public:
    static constexpr int kTypeId = 3;
    // Offsets of this size or less change no pixel (they are still recorded).
    static constexpr double kApplyThreshold = 0.00001;

    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}

        // The Add-menu entry and its command come from the class table (the constant class has
        // none of its own).
        bool IsApplicable(const AnaObject* /*object*/) const override { return true; }
        // Places 0 and 2.
        bool IsOffered(int place) const override;
        // Without a parent: default parameters. With one: the offset dialog on the defaults; a
        // filter when confirmed with parameters that are not empty, else null.
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
        // The document's way to make a main offset: the dialog on the defaults (as main offset for
        // the constant class, locked when the object's analysis is locked); a constant offset filter
        // when confirmed with parameters that are not empty, else null.
        CRefcountPtr<AnaFilter> CreateWithDialog(CWnd* parent, const CPoint* position, AnaObject* object,
                                                 FilterOutsideAccess* access) const;
        // The offset dialog on params (as main offset when this is the constant class); on OK the
        // dialog's parameters are copied out and the answer is true.
        bool RunOffsetDialog(CWnd* parent, const CPoint* position, bool locked, FilterOutsideAccess* access,
                             FilterTempOffsetParams& params) const;

    protected:
        explicit ClassInfo(int typeId) : TableFilterClassInfo(typeId) {}
    };

    explicit AnaFilterTempOffset(const FilterTempOffsetParams& params = {});

    const FilterTempOffsetParams& GetParams() const { return m_params; }
    // Takes the parameters and rebuilds the calculator; observers are not told.
    void SetParams(const FilterTempOffsetParams& params);
    TempOffsetCalculator* GetCalculator() const override { return m_calculator; }

    CString GetName() const override;
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    bool RefersToObject(int mode, const ObjectMeasurementKey* id) const override;
    void Load(IIStream* stream) override;
    // "delta" (the offset in Kelvin), "offset" (unless a temperature difference), "script",
    // "use_script".
    void SaveValues(IOStream* stream) const override;
    bool LoadValue(IIStream* stream, const CString& key) override;

    void ApplyImage(double* values, double* work, int width, int height, FilterRun& run) override;
    void ApplyPoint(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;
    void ApplyLine(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override;

protected:
    AnaFilterTempOffset(const ClassInfo* info, const FilterTempOffsetParams& params);

    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

private:
    // Compiles the script (or drops the calculator).
    void RebuildCalculator();
    // The offset of the run, applied through the frame's operation when it is large enough, then
    // recorded in the chain.
    template <class Frame> void ApplyOffset(FilterRun& run, Frame&& frame);

    FilterTempOffsetParams m_params;
    CRefcountPtr<TempOffsetCalculator> m_calculator;
    // Held through a whole application: the offset belongs to one run at a time.
    std::mutex m_runLock;
    double m_runOffset = 0.0;
};

// The main offset of a document's image chain: the same filter under another class.
class AnaFilterTempOffsetConst : public AnaFilterTempOffset
{
public:
    static constexpr int kTypeId = 4;

    class ClassInfo : public AnaFilterTempOffset::ClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : AnaFilterTempOffset::ClassInfo(kTypeId) {}
        // Never offered.
        bool IsOffered(int /*place*/) const override { return false; }
        // Always default parameters, never a dialog.
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
    };

    explicit AnaFilterTempOffsetConst(const FilterTempOffsetParams& params = {});
};
} // namespace quarnet
