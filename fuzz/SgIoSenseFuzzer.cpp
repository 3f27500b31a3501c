// The host drive's translation of a finished SG_IO back into the caller's
// SCSICmd and io_Error, with a fake kernel that fills the header from the
// fuzzed bytes. The sense data a caller gets is a prefix of what the kernel
// wrote, never more than either buffer holds; the counts stay in bounds.
// sb_len_wr is fuzzed apart from the bytes written, as a faulty driver may
// report it.
//
// Input: a 16-byte header (missing bytes read as zero), then the sense data.
//   0      errno of a refused ioctl, 0 when the kernel ran the command
//   1-2    host_status          3-4    driver_status        5     status
//   6-9    resid (signed)       10     sb_len_wr
//   11-12  the caller's scsi_SenseLength
//   13-14  the caller's data length (up to 4096 bytes)
//   15     the caller's scsi_Flags
// Multi-byte fields are little-endian.
#include "fuzz/FuzzCheck.h"
#include "system/devices/Scsi.h"
#include "system/devices/Trackdisk.h"
#include "system/devices/drive/DriveSgIo.h"
#include "system/exec/Io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kLargestData = 4096;

struct KernelAnswer {
    int ioctlError = 0;
    unsigned short hostStatus = 0;
    unsigned short driverStatus = 0;
    unsigned char status = 0;
    int resid = 0;
    unsigned char senseWritten = 0;
    std::span<const std::uint8_t> sense;
};

struct CallerSide {
    UWORD senseLength = 0;
    ULONG dataLength = 0;
    UBYTE flags = 0;
};

unsigned Little(std::span<const std::uint8_t> bytes) {
    unsigned value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// The answer of the fake kernel to the one command in flight.
KernelAnswer current;

class FuzzedKernel final : public drive::SgIoTransport {
public:
    int Open(const std::string&) override { return 0; }
    void Close() override {}
    int Execute(sg_io_hdr_t& header) override {
        if (current.ioctlError != 0) return current.ioctlError;
        header.host_status = current.hostStatus;
        header.driver_status = current.driverStatus;
        header.status = current.status;
        header.resid = current.resid;
        header.sb_len_wr = current.senseWritten;
        // The kernel writes no more sense than the buffer it was given holds.
        const std::size_t written = std::min<std::size_t>(current.sense.size(), header.mx_sb_len);
        if (written != 0) std::memcpy(header.sbp, current.sense.data(), written);
        return 0;
    }
    std::size_t TransferLimit() override { return 0; }  // the host does not say
};

// The host drive over the fake kernel, added to the system under a name of
// its own, with one request open on it.
class FuzzedHost {
public:
    FuzzedHost()
        // A drive that stays "becoming ready" is asked again without a pause,
        // so that an input cannot stall the run.
        : device_([] { return std::make_unique<FuzzedKernel>(); }, {.becomingReadyPause = {}}),
          record_(exec::AddDevice("fuzz-sgio.device", &device_)),
          port_(exec::CreateMsgPort()),
          request_(reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port_, sizeof(IOStdReq)))) {
        FUZZ_EXPECT(record_ != nullptr);
        FUZZ_EXPECT(exec::OpenDevice("fuzz-sgio.device", 0, reinterpret_cast<IORequest*>(request_), 0) == 0);
    }
    ~FuzzedHost() {
        exec::CloseDevice(reinterpret_cast<IORequest*>(request_));
        exec::DeleteIORequest(reinterpret_cast<IORequest*>(request_));
        exec::DeleteMsgPort(port_);
        exec::RemoveDevice(record_);
    }
    FuzzedHost(const FuzzedHost&) = delete;
    FuzzedHost& operator=(const FuzzedHost&) = delete;

    IOStdReq* Request() const { return request_; }

private:
    drive::DriveSgIo device_;
    Device* record_;
    MsgPort* port_;
    IOStdReq* request_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedHost host;
    std::array<std::uint8_t, kHeaderBytes> head{};
    std::memcpy(head.data(), data, std::min(size, head.size()));
    const std::span<const std::uint8_t> fields(head);
    current = KernelAnswer{
        .ioctlError = head[0],
        .hostStatus = static_cast<unsigned short>(Little(fields.subspan(1, 2))),
        .driverStatus = static_cast<unsigned short>(Little(fields.subspan(3, 2))),
        .status = head[5],
        .resid = static_cast<int>(Little(fields.subspan(6, 4))),
        .senseWritten = head[10],
        .sense =
            size > kHeaderBytes ? std::span(data + kHeaderBytes, size - kHeaderBytes) : std::span<const std::uint8_t>(),
    };
    const CallerSide caller{
        .senseLength = UWORD(Little(fields.subspan(11, 2))),
        .dataLength = std::min<ULONG>(Little(fields.subspan(13, 2)), kLargestData),
        .flags = head[15],
    };

    // The caller's buffers are exactly as long as it says, so that a write
    // past either end is caught.
    std::vector<UBYTE> sense(caller.senseLength);
    std::vector<UBYTE> reply(caller.dataLength);
    std::array<UBYTE, 6> inquiry = {0x12, 0, 0, 0, UBYTE(caller.dataLength), 0};
    SCSICmd command{};
    command.scsi_Data = reinterpret_cast<UWORD*>(reply.data());
    command.scsi_Length = caller.dataLength;
    command.scsi_Command = inquiry.data();
    command.scsi_CmdLength = UWORD(inquiry.size());
    command.scsi_Flags = caller.flags;
    command.scsi_SenseData = sense.data();
    command.scsi_SenseLength = caller.senseLength;
    IOStdReq* request = host.Request();
    request->io_Command = HD_SCSICMD;
    request->io_Data = &command;
    request->io_Length = sizeof command;
    const BYTE error = exec::DoIO(reinterpret_cast<IORequest*>(request));

    FUZZ_EXPECT(command.scsi_Actual <= caller.dataLength);
    FUZZ_EXPECT(request->io_Actual == command.scsi_Actual);
    FUZZ_EXPECT(command.scsi_SenseActual <= caller.senseLength);
    FUZZ_EXPECT(command.scsi_SenseActual <= current.senseWritten);
    // What the kernel wrote comes back as it was; past it, a kernel that
    // claims more than it wrote leaves zeros, never stale bytes.
    const std::size_t real = std::min<std::size_t>(command.scsi_SenseActual, current.sense.size());
    FUZZ_EXPECT(std::equal(sense.begin(), sense.begin() + real, current.sense.begin()));
    FUZZ_EXPECT(
        std::all_of(sense.begin() + real, sense.begin() + command.scsi_SenseActual, [](UBYTE b) { return b == 0; }));
    if (command.scsi_SenseActual != 0) FUZZ_EXPECT(command.scsi_Status == SCSI_STATUS_CHECK_CONDITION);
    if (error == 0) FUZZ_EXPECT(command.scsi_CmdActual == command.scsi_CmdLength);
    return 0;
}
