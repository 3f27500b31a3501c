// What the PowerPC run proves about the host: the 32-bit big-endian target,
// on which the system's records have the sizes programs rely on.
#include "system/devices/Ahi.h"
#include "system/devices/Scsi.h"
#include "system/exec/Io.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr bool kPowerPcHost = TUNAVOX_HOST_POWERPC;

static_assert(!kPowerPcHost || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
static_assert(!kPowerPcHost || sizeof(void*) == 4);
static_assert(!kPowerPcHost || sizeof(Message) == 20);
static_assert(!kPowerPcHost || sizeof(IOStdReq) == 48);
static_assert(!kPowerPcHost || sizeof(SCSICmd) == 30);
static_assert(!kPowerPcHost || sizeof(AHIRequest) == 80);

TEST(HostFacts, MultiByteFieldsAreInTheHostsOrder) {
    const ULONG value = 0x12345678;
    UBYTE bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    if (kPowerPcHost) {
        EXPECT_EQ(bytes[0], 0x12) << "the PowerPC run must be big-endian";
        EXPECT_EQ(sizeof(void*), 4u);
    } else {
        EXPECT_EQ(bytes[0], UBYTE(__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 0x12 : 0x78));
    }
}

}  // namespace
