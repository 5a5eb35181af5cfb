#pragma once
// The two controls the add-in serves besides its connection object: the report clipart (the
// picture place of a report, ReportClipart.h) and the earlier report system's placeholder
// (LegacyPlaceHolder.h), both made and registered by the module.

#include "ReportClipart.h"

#include "com/AtlDispatch.h"
#include "com/AtlModule.h"

#include "LegacyPlaceHolder.h"
