/* The interfaces kept with a library made from tags. */
#pragma once

#include <exec/interfaces.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface of that name kept with a library made from tags (its
 * manager "__library", its "main"), or null; no reference is taken. What
 * the 68k entries read behind the base to reach the library's methods. */
struct Interface* FindLibraryInterface(struct Library* library, CONST_STRPTR name);

#ifdef __cplusplus
}
#endif
