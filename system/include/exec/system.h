/* Attributes of NewGetSystemAttrs. */
#pragma once

#define SYSTEMINFOTYPE_PPC_ALTIVEC 81 /* non-zero when the processor has AltiVec */
