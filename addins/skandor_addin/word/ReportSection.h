#pragma once
// One Word section of a report document. A section that holds an infrared clipart (a clipart of
// the id "Infrared") is a frame section and shows one report frame: its cliparts show the frame's
// images and keep their values, and its report fields and tables show those values with the
// formula results; the other sections are text sections. The handle keeps nothing but the Word
// section, so two handles on one section are interchangeable. Word's failures raise COM errors.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CNotationsTableData;
class CReportFieldScheme;
class CReportFieldValueCollection;
class IComNativeReportClipart;
class IReportDataProvider;
class IReportFrameData;
class ISummaryTableDataSource;
class ReportFormulaCollection;

class CReportSection : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The clipart id of the pictures that make a frame section.
    static constexpr const char* kInfraredClipartId = "Infrared";

    explicit CReportSection(IDispatch* section) : m_section(section) {}

    IDispatch* GetWordSection() const { return m_section; }
    long GetIndex() const;
    // The section's range; without the break it ends one character earlier.
    CComPtr<IDispatch> GetRange(bool includeBreak = true) const;
    // The range without its break, collapsed to its start.
    CComPtr<IDispatch> GetStartRange() const;
    // A picture of the section's range as the word processor lays it out (PNG bytes); false when
    // it cannot be drawn.
    bool GetPreview(std::vector<uint8_t>& png) const;

    bool IsTextSection() const;
    bool IsFrameSection() const { return !IsTextSection(); }
    int GetInfraredCount() const;
    // The first infrared clipart of the image index (any for -1).
    bool FindInfraredClipart(int imageIndex, IComNativeReportClipart*& clipart) const;
    bool FindInfraredCliparts(int imageIndex, std::vector<IComNativeReportClipart*>& cliparts) const;
    bool HasClipart(const CString& clipartId) const;
    // The frame id of the image's infrared clipart; empty when there is none.
    CString GetFrameId(int imageIndex) const;
    bool GetNotationsTableData(int imageIndex, CRefcountPtr<CNotationsTableData>& data) const;
    // The values the infrared cliparts of the image index (all for -1) keep, merged under their
    // image indexes; false when none of them keeps any.
    bool GetFieldValues(int imageIndex, CRefcountPtr<CReportFieldValueCollection>& values) const;

    // Fills the section with a frame (its frame ids, one per image index) and the frame's data:
    // cliparts, their values, the formula values, the fields and tables. A text section is left
    // as it is.
    void FillFrame(const std::vector<CString>& frameIds, IReportFrameData* frameData, const CReportFieldScheme* scheme,
                   const ReportFormulaCollection* formulas);
    // Refreshes the clipart of one image from the provider; nothing when it shows no frame or the
    // provider has no data for it.
    void FillFromProvider(int imageIndex, IReportDataProvider* provider, const CReportFieldScheme* scheme,
                          const ReportFormulaCollection* formulas);
    // Fills the image's clipart with a frame of one image, then recalculates the formulas.
    void FillClipart(int imageIndex, const CString& frameId, IReportFrameData* frameData,
                     const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas);
    void RecalculateFormulas(const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas);
    // Empties the cliparts and makes every field show its name again, as in a template.
    void Clean();
    void UpdateSummaryTables(ISummaryTableDataSource* source);

private:
    // Fills the fields of the range for every image with the values and formula values.
    void FillFields(CReportFieldValueCollection* values, CReportFieldValueCollection* formulaValues);

    CComPtr<IDispatch> m_section;
};
} // namespace quarnet
