// CDInfo on any INQUIRY reply a drive may send: the record's flags hold
// their ranges and every text field ends in its zero byte.
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScriptedDriveSession.h"

#include <cstring>

using tunavox::Slot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScriptedDriveSession session;
    session.AnswerNextWith(data, size);
    tunavox::DriveInfoRecord info;
    std::memset(&info, 0xA5, sizeof info);
    FUZZ_EXPECT(session.Door().Call<Slot::CDInfo>(&info, session.Request()) == 0);
    FUZZ_EXPECT(info.DeviceType <= 0x1F);
    FUZZ_EXPECT(info.Removable == 0 || info.Removable == 1);
    FUZZ_EXPECT(info.AnsiVersion <= 7);
    FUZZ_EXPECT(info.Reserved1 == 0 && info.Reserved2 == 0);
    FUZZ_EXPECT(info.Vendor[8] == 0 && info.Product[16] == 0 && info.ProductRevision[4] == 0);
    FUZZ_EXPECT(info.VendorSpecific[20] == 0);
    return 0;
}
