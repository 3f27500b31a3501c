/* dos.library's return codes, file modes and truth values. */
#pragma once

#include <exec/types.h>

#define RETURN_OK 0
#define RETURN_WARN 5
#define RETURN_ERROR 10
#define RETURN_FAIL 20

#define MODE_READWRITE 1004
#define MODE_OLDFILE 1005
#define MODE_NEWFILE 1006

#define DOSTRUE (-1)
#define DOSFALSE 0
