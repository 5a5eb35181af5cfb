#pragma once
// The converters of reports written by earlier versions: placeholders of the earlier report system
// and cliparts of add-ins up to 6.7.0 become current cliparts, report fields that name a value by
// an old name ("%IMAGE_DATE%") become current report fields. The manager holds the converters,
// tells whether a range needs converting and converts it; the report document asks it for its
// whole content. Word's failures during a conversion are raised as COM errors to the caller.

#include "basalt/RefCount.h"
#include "com/Dispatch.h"

#include <functional>
#include <utility>
#include <vector>

namespace quarnet
{
// A converter of one kind of inline shape.
class ILegacyReportClipartConverter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Whether Convert would convert the inline shape.
    virtual bool CanConvert(IDispatch* inlineShape) = 0;
    // Replaces the inline shape by its current form; false (nothing changed) when it is not of
    // this converter's kind.
    virtual bool Convert(IDispatch* inlineShape) = 0;
};

// A converter of one kind of field.
class ILegacyReportFieldConverter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual bool CanConvert(IDispatch* field) = 0;
    virtual bool Convert(IDispatch* field) = 0;
};

class CLegacyConverterManager
{
public:
    using Probe = std::function<int(IDispatch* range)>;

    // The add-in's one manager, made on first use.
    static CLegacyConverterManager& Instance();

    // Converts the cliparts and then the fields of the range; true when anything was converted.
    bool Convert(IDispatch* range);
    bool ConvertCliparts(IDispatch* range);
    bool ConvertFields(IDispatch* range);
    // True as soon as a converter would convert an inline shape or a field of the range.
    bool NeedsConversion(IDispatch* range);

    // What answers in the converters' place, so that the command tests can play a document of the
    // older system without building one; empty functions put the converters back.
    static void SetStandIn(Probe needsConversion, Probe convert)
    {
        StandIn() = {std::move(needsConversion), std::move(convert)};
    }

private:
    CLegacyConverterManager();
    ~CLegacyConverterManager();
    CLegacyConverterManager(const CLegacyConverterManager&) = delete;
    CLegacyConverterManager& operator=(const CLegacyConverterManager&) = delete;

    static std::pair<Probe, Probe>& StandIn()
    {
        static std::pair<Probe, Probe> standIn;
        return standIn;
    }

    std::vector<CRefcountPtr<ILegacyReportClipartConverter>> m_clipartConverters;
    std::vector<CRefcountPtr<ILegacyReportFieldConverter>> m_fieldConverters;
};
} // namespace quarnet
