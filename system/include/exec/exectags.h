/* Tags of exec's calls: AllocVecTags, AllocSysObject, CreateLibrary and
 * MakeInterface. */
#pragma once

#include <utility/tagitem.h>

/* AllocVecTags */
#define AVT_Type (TAG_USER + 1)
#define AVT_Contiguous (TAG_USER + 2)
#define AVT_Alignment (TAG_USER + 5)
#define AVT_ClearWithValue (TAG_USER + 8)

/* AllocSysObject types and tags */
#define ASOT_IOREQUEST 0
#define ASOT_HOOK 1
#define ASOT_INTERRUPT 2
#define ASOT_LIST 3
#define ASOT_DMAENTRY 4
#define ASOT_NODE 5
#define ASOT_PORT 6
#define ASOT_MESSAGE 7
#define ASOT_SEMAPHORE 8
#define ASOT_TAGLIST 9
#define ASOT_MEMPOOL 10
#define ASOT_ITEMPOOL 11
#define ASOT_RMAP 12
#define ASOT_MUTEX 13
/* ASOT_IOREQUEST */
#define ASOIOR_Size (TAG_USER + 10)
#define ASOIOR_ReplyPort (TAG_USER + 11)
#define ASOIOR_Duplicate (TAG_USER + 12) /* copy of an opened request */
/* ASOT_NODE */
#define ASONODE_Size (TAG_USER + 10)
#define ASONODE_Min (TAG_USER + 11)
#define ASONODE_Type (TAG_USER + 12)
#define ASONODE_Pri (TAG_USER + 13)
#define ASONODE_Name (TAG_USER + 14)
/* ASOT_LIST */
#define ASOLIST_Size (TAG_USER + 10)
#define ASOLIST_Type (TAG_USER + 11)
#define ASOLIST_Min (TAG_USER + 12)
/* ASOT_PORT */
#define ASOPORT_Size (TAG_USER + 10)
#define ASOPORT_AllocSig (TAG_USER + 11)
#define ASOPORT_Action (TAG_USER + 12)
#define ASOPORT_Pri (TAG_USER + 13)
#define ASOPORT_Name (TAG_USER + 14)
#define ASOPORT_Signal (TAG_USER + 15) /* a signal bit to use as it is (not allocated) */
#define ASOPORT_Target (TAG_USER + 16)
#define ASOPORT_Public (TAG_USER + 17)
#define ASOPORT_CopyName (TAG_USER + 18)
/* ASOT_MESSAGE */
#define ASOMSG_Size (TAG_USER + 10)
#define ASOMSG_ReplyPort (TAG_USER + 11)
#define ASOMSG_Length (TAG_USER + 12)
#define ASOMSG_Name (TAG_USER + 13)
/* ASOT_SEMAPHORE */
#define ASOSEM_Size (TAG_USER + 10)
#define ASOSEM_Name (TAG_USER + 11)
#define ASOSEM_Pri (TAG_USER + 12)
#define ASOSEM_Public (TAG_USER + 13)
#define ASOSEM_CopyName (TAG_USER + 14)
/* ASOT_MUTEX */
#define ASOMUTEX_Recursive (TAG_USER + 10)
/* ASOT_SEMAPHORE, ASOT_LIST, ASOT_NODE, ASOT_MUTEX; other types give null. */

/* CreateLibrary */
#define CLT_Vector68K (TAG_USER + 1)
#define CLT_InitData (TAG_USER + 2)
#define CLT_InitFunc (TAG_USER + 3)
#define CLT_Interfaces (TAG_USER + 9)
#define CLT_DataSize (TAG_USER + 10)
#define CLT_Legacy (TAG_USER + 11)
#define CLT_NoLegacyIFace (TAG_USER + 12)

/* MakeInterface */
#define MIT_VectorTable (TAG_USER + 1)
#define MIT_Version (TAG_USER + 6)
#define MIT_Name (TAG_USER + 9)
