#include "korvalis/document/SqAggregate.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
CString CSqAggregate::ClassInfo::GetName() const
{
    return TranslateText(m_nameKey, m_defaultName);
}

// Function-local and never destroyed: the registry points at them until the very end.
CSqAggregate::ClassInfo& SqAggregateResolutionEnhanceClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("QV001790", "Enhance resolution (RE)", 4);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateThinOutClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("SD045", "Thin out", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateAverageClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("SD048", "Average", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMinClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("S0194", "Minimum", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMaxClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("S0196", "Maximum", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMedianClassInfo()
{
    static auto* info = new CSqAggregate::ClassInfo("SD049", "Median", 3);
    return *info;
}

namespace
{
// Registered in this order; with equal order keys the last registered stands first, so the list
// reads median, maximum, minimum, average, thin out, resolution enhancement.
const bool g_aggregatesRegistered = []
{
    RegisterObject(&SqAggregateResolutionEnhanceClassInfo());
    RegisterObject(&SqAggregateThinOutClassInfo());
    RegisterObject(&SqAggregateAverageClassInfo());
    RegisterObject(&SqAggregateMinClassInfo());
    RegisterObject(&SqAggregateMaxClassInfo());
    RegisterObject(&SqAggregateMedianClassInfo());
    return true;
}();
} // namespace

std::vector<CSqAggregate::ClassInfo*> GetAggregateClassInfos()
{
    std::vector<CSqAggregate::ClassInfo*> infos;
    ForEachRegistered<CSqAggregate::ClassInfo>(
        [&](CSqAggregate::ClassInfo* info)
        {
            if (info->IsAvailable())
                infos.push_back(info);
        });
    return infos;
}
} // namespace quarnet
