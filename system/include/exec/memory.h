/* Memory requirements. */
#pragma once

/* Requirement flags of one bit each, combined with OR; MEMF_ANY adds none. */
#define MEMF_ANY 0u
#define MEMF_PUBLIC (1u << 0)
#define MEMF_CHIP (1u << 1)
#define MEMF_FAST (1u << 2)
#define MEMF_SHARED (1u << 11)
#define MEMF_CLEAR (1u << 16)
