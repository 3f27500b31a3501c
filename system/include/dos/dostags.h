/* CreateNewProc tags. */
#pragma once

#include <utility/tagitem.h>

/* Sets the process options above TAG_USER, clear of the control tags 0 to 3 that steer a tag-list
   walk. */
#define NP_Dummy (TAG_USER + 1000)
#define NP_Seglist (NP_Dummy + 1)
#define NP_FreeSeglist (NP_Dummy + 2)
#define NP_Entry (NP_Dummy + 3)
#define NP_Input (NP_Dummy + 4)
#define NP_Output (NP_Dummy + 5)
#define NP_CloseInput (NP_Dummy + 6)
#define NP_CloseOutput (NP_Dummy + 7)
#define NP_Error (NP_Dummy + 8)
#define NP_CloseError (NP_Dummy + 9)
#define NP_CurrentDir (NP_Dummy + 10)
#define NP_StackSize (NP_Dummy + 11)
#define NP_Name (NP_Dummy + 12)
#define NP_Priority (NP_Dummy + 13)
#define NP_ConsoleTask (NP_Dummy + 14)
#define NP_WindowPtr (NP_Dummy + 15)
#define NP_HomeDir (NP_Dummy + 16)
#define NP_CopyVars (NP_Dummy + 17)
#define NP_Cli (NP_Dummy + 18)
/* Written out in full but in the same range: 0x80000404 is NP_Dummy + 28 and 0x8000044C is
   NP_Dummy + 100, both past NP_Cli. */
#define NP_NotifyOnDeathMessage 0x80000404u
#define NP_CodeType 0x8000044Cu
#define CODETYPE_PPC 1
