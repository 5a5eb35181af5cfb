// The filter classes the program knows, in the order the filter-list dialog offers them; each is
// registered under its tag before the program starts, so stored chains can be read back.
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterMedian.h"
#include "korvalis/filters/AnaFilterMemory.h"
#include "korvalis/filters/AnaFilterMorphology.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/filters/FilterClassTable.h"

namespace quarnet
{
namespace
{
std::vector<AnaFilter::ClassInfo*> MakeKnownClasses()
{
    // One line per class.
    return {
        &AnaFilterEmissivity::ClassInfo::Instance(),
        &AnaFilterTempOffset::ClassInfo::Instance(),
        &AnaFilterTempOffsetConst::ClassInfo::Instance(),
        &AnaFilterAverage::ClassInfo::Instance(),
        &CFilterAverageConst::ClassInfo::Instance(),
        &AnaFilterMedian::ClassInfo::Instance(),
        &AnaFilterConvolution::ClassInfo::Instance(),
        &AnaFilterDilation::ClassInfo::Instance(),
        &AnaFilterErosion::ClassInfo::Instance(),
        &AnaFilterMemory::ClassInfo::Instance(),
        &AnaFilterSubtraction::ClassInfo::Instance(),
    };
}

std::vector<AnaFilter::ClassInfo*>& KnownClasses()
{
    // Never destroyed: chains may still ask while the process exits.
    static auto* known = new std::vector<AnaFilter::ClassInfo*>(MakeKnownClasses());
    return *known;
}

struct KnownFiltersRegistrar
{
    KnownFiltersRegistrar() { AnaFilterList::RegisterKnownFilters(); }
    ~KnownFiltersRegistrar()
    {
        for (AnaFilter::ClassInfo* info : KnownClasses())
            AnaFilter::ClassInfo::Unregister(info);
    }
} g_knownFilters;
} // namespace

void AnaFilterList::RegisterKnownFilters()
{
    static const bool registered = []
    {
        for (AnaFilter::ClassInfo* info : KnownClasses())
            AnaFilter::ClassInfo::Register(info);
        return true;
    }();
    (void)registered;
}

const std::vector<AnaFilter::ClassInfo*>& AnaFilter::ClassInfo::GetKnownClasses()
{
    AnaFilterList::RegisterKnownFilters();
    return KnownClasses();
}
} // namespace quarnet
