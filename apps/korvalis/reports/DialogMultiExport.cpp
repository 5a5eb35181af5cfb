#include "korvalis/reports/DialogMultiExport.h"
