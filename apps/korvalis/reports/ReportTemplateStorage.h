#pragma once
// The report template storage of the program's report data provider: "Report Templates" in the
// common application-data folder of the company and product.

#include "skandor_logic/SkandorLogic.h"

namespace quarnet
{
CReportTemplateStorage& GetReportTemplateStorage();
} // namespace quarnet
