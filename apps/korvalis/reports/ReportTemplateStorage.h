#pragma once
// The program's one report template storage: "Report Templates" of the company and program in the
// common application-data folder, through the process's report server.

#include "skandor_logic/ReportTemplateStorage.h"
#include "skandor_logic/SkandorLogic.h"

namespace quarnet
{
// Made on first use (once, whichever thread asks first); the same object on every call.
CReportTemplateStorage& GetReportTemplateStorage();
} // namespace quarnet
