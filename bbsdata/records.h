// The BBS's data files: every record layout and file discipline the three
// programs share. Include this one header.
#pragma once

#include "bbsdata/ad_entry.h"
#include "bbsdata/bbs_config.h"
#include "bbsdata/bytes.h"
#include "bbsdata/color_cfg.h"
#include "bbsdata/data_path.h"
#include "bbsdata/event_rec.h"
#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/menu_file.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/packed_date.h"
#include "bbsdata/record_file.h"
#include "bbsdata/record_list.h"
#include "bbsdata/user_rec.h"
