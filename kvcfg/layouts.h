// kvcfg reads the records through the field tables of bbsdata.
#pragma once

#include "bbsdata/field_table.h"
