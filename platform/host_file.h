// The host file layer, one header per concern:
//  - platform/file_io.h       the narrow I/O interface every system call goes through;
//  - platform/file_error.h    errors as values (path, step, errno);
//  - platform/bbs_path.h      BBS path resolution, the directory cache, finding files;
//  - platform/file_replace.h  whole-file replacement that keeps the file's identity;
//  - platform/packed_date.h   packed dates and times, and a host time as one.
// New code includes the one it needs; this header stays only for the files that
// have not yet been moved onto them.
#pragma once

#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/packed_date.h"
