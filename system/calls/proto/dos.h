/* dos.library's calls in their plain form, as MorphOS callers make them
 * (through DOSBase). */
#pragma once

#include <dos/dosextens.h>
#include <utility/tagitem.h>

#ifdef __cplusplus
extern "C" {
#endif

struct Process* CreateNewProc(const struct TagItem* tags);

#ifdef __cplusplus
}
#endif
