#include "LegacyConverterManager.h"

#include "LegacyConverters.h"

#include "basalt/ProgramLogger.h"
#include "skandor_addin/word/WordCalls.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
constexpr const char* kLegacyConvertScope = "quarnet::CLegacyConverterManager::Convert";
constexpr const char* kLegacyClipartsScope = "quarnet::CLegacyConverterManager::ConvertCliparts";
constexpr const char* kLegacyFieldsScope = "quarnet::CLegacyConverterManager::ConvertFields";
} // namespace

CLegacyConverterManager& CLegacyConverterManager::Instance()
{
    static CLegacyConverterManager manager;
    return manager;
}

CLegacyConverterManager::CLegacyConverterManager()
{
    m_clipartConverters.emplace_back(new SkandorLegacy542::CLegacy542ReportClipartConverter);
    m_clipartConverters.emplace_back(new SkandorLegacy607::CLegacy607ReportClipartConverter);
    m_fieldConverters.emplace_back(new SkandorLegacy607::CLegacy607ReportFieldConverter);
}

CLegacyConverterManager::~CLegacyConverterManager() = default;

bool CLegacyConverterManager::Convert(IDispatch* range)
{
    if (StandIn().second)
        return StandIn().second(range) != 0;
    CProgramLogger(kLegacyConvertScope).Log("Starting new format document conversion.");
    const bool cliparts = ConvertCliparts(range);
    const bool fields = ConvertFields(range);
    const bool happened = cliparts || fields;
    CProgramLogger(kLegacyConvertScope).Log("Document convertion finished. Happened = %i.", happened ? 1 : 0);
    return happened;
}

bool CLegacyConverterManager::ConvertCliparts(IDispatch* range)
{
    using namespace word::dispid;
    CComPtr<IDispatch> shapes = wordcall::Object(range, RangeInlineShapes);
    const long count = wordcall::Long(shapes, InlineShapesCount);
    CProgramLogger(kLegacyClipartsScope).Log("Starting clipart conversion. Clipard count = %i.", int(count));
    int converted = 0;
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> shape = wordcall::Object(shapes, InlineShapesItem, {i});
        for (const auto& converter : m_clipartConverters)
            if (converter->Convert(shape))
            {
                ++converted;
                break;
            }
    }
    CProgramLogger(kLegacyClipartsScope).Log("Clipart conversion finished. Converted count = %i.", converted);
    return converted > 0;
}

bool CLegacyConverterManager::ConvertFields(IDispatch* range)
{
    using namespace word::dispid;
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    CProgramLogger(kLegacyFieldsScope)
        .Log("Starting field conversion. Field count = %i.", int(wordcall::Long(fields, FieldsCount)));
    int converted = 0;
    // The count is asked again for every field: converting one may change it.
    for (long i = 1; i <= wordcall::Long(fields, FieldsCount); ++i)
    {
        CComPtr<IDispatch> field = wordcall::Object(fields, FieldsItem, {i});
        for (const auto& converter : m_fieldConverters)
            if (converter->Convert(field))
            {
                ++converted;
                break;
            }
    }
    CProgramLogger(kLegacyFieldsScope).Log("Field conversion finished. Converted count = %i.", converted);
    return converted > 0;
}

bool CLegacyConverterManager::NeedsConversion(IDispatch* range)
{
    if (StandIn().first)
        return StandIn().first(range) != 0;
    using namespace word::dispid;
    CComPtr<IDispatch> shapes = wordcall::Object(range, RangeInlineShapes);
    const long count = wordcall::Long(shapes, InlineShapesCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> shape = wordcall::Object(shapes, InlineShapesItem, {i});
        for (const auto& converter : m_clipartConverters)
            if (converter->CanConvert(shape))
                return true;
    }
    CComPtr<IDispatch> fields = wordcall::Object(range, RangeFields);
    const long fieldCount = wordcall::Long(fields, FieldsCount);
    for (long i = 1; i <= fieldCount; ++i)
    {
        CComPtr<IDispatch> field = wordcall::Object(fields, FieldsItem, {i});
        for (const auto& converter : m_fieldConverters)
            if (converter->CanConvert(field))
                return true;
    }
    return false;
}
} // namespace quarnet
