#pragma once
// The three converters the manager (LegacyConverterManager.h) holds:
// - the earlier report system's placeholder becomes the clipart of its "Type";
// - a clipart written by an add-in up to 6.7.0 becomes a new, empty clipart with its traits;
// - a report field whose QUOTE code names a value as "%OLD NAME index%" becomes a report field of
//   the current name.
// Both clipart converters keep the old shape's place, size and aspect-ratio lock.

#include "LegacyConverterManager.h"

#include "win/String.h"

namespace quarnet
{
class CReportClipartTraits;
class CReportFieldIndex;
} // namespace quarnet

namespace SkandorLegacy542
{
class CLegacy542ReportClipartConverter : public quarnet::ILegacyReportClipartConverter
{
public:
    bool CanConvert(IDispatch* inlineShape) override;
    bool Convert(IDispatch* inlineShape) override;
};
} // namespace SkandorLegacy542

namespace SkandorLegacy607
{
class CLegacy607ReportClipartConverter : public quarnet::ILegacyReportClipartConverter
{
public:
    // The newest version this converter takes.
    static constexpr unsigned long kLastOldVersion = 0x06070000;

    bool CanConvert(IDispatch* inlineShape) override;
    bool Convert(IDispatch* inlineShape) override;
};

class CLegacy607ReportFieldConverter : public quarnet::ILegacyReportFieldConverter
{
public:
    bool CanConvert(IDispatch* field) override;
    bool Convert(IDispatch* field) override;

    // The current report field name for an old "%...%" part; false for a part that is not one.
    static bool ConvertNamePart(const CString& part, CString& fieldName);
};
} // namespace SkandorLegacy607
