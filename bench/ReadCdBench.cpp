// READ CD throughput of the image drive with its speed model off, in frames
// a second: through image.device (OpenDevice, DoIO, the unit's worker), and
// straight into the virtual MMC drive; beside the baseline of plain pread()
// of the same bytes from the same BIN, in blocks of the same size.
#include "BenchDisc.h"
#include "system/devices/Scsi.h"
#include "system/devices/drive/DriveImage.h"
#include "system/devices/drive/ImageLoader.h"
#include "system/devices/drive/MmcDrive.h"
#include "system/exec/Io.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// The size of a frame in the BIN and in the buffers: frame n starts at byte n * kFrame of the BIN,
// which is how the pread() baseline finds it.
constexpr std::uint32_t kFrame = 2352;
constexpr std::uint32_t kDiscFrames = BenchDisc::kFrames;
constexpr ULONG kUnit = 0;

// Builds the 12-byte READ CD command. Address and length go high byte first, the address in four
// bytes and the length in three, so a block of 300 frames is sent as 0x00, 0x01, 0x2C and a count
// above 0xFFFFFF would lose its top bits.
std::vector<UBYTE> ReadCdBlock(std::uint32_t lba, std::uint32_t frames) {
    return {0xBE,
            0x04,
            UBYTE(lba >> 24),
            UBYTE(lba >> 16),
            UBYTE(lba >> 8),
            UBYTE(lba),
            UBYTE(frames >> 16),
            UBYTE(frames >> 8),
            UBYTE(frames),
            0x10,
            0,
            0};
}

// Both totals are divided by the elapsed time, so blocks of different sizes can be compared by
// frames/s although one iteration moves more data in one than in another.
void Report(benchmark::State& state, std::uint32_t framesPerBlock) {
    state.SetItemsProcessed(std::int64_t(state.iterations()) * framesPerBlock);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * framesPerBlock * kFrame);
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * framesPerBlock, benchmark::Counter::kIsRate);
}

void BM_ReadCdThroughImageDevice(benchmark::State& state) {
    const auto framesPerBlock = std::uint32_t(state.range(0));
    // A true result means failure here. The image goes in before the device is opened, and outside
    // the timed loop.
    if (drive::InsertImage(kUnit, BenchDisc::Get().Sheet())) {
        state.SkipWithError("cannot insert the image");
        return;
    }
    MsgPort* port = exec::CreateMsgPort();
    auto* request = reinterpret_cast<IOStdReq*>(exec::CreateIORequest(port, sizeof(IOStdReq)));
    if (!request) {
        exec::DeleteMsgPort(port);
        return state.SkipWithError("no memory for the request");
    }
    if (exec::OpenDevice(drive::DriveImage::kName, kUnit, reinterpret_cast<IORequest*>(request), 0) != 0) {
        exec::DeleteIORequest(reinterpret_cast<IORequest*>(request));
        exec::DeleteMsgPort(port);
        return state.SkipWithError("cannot open the image drive");
    }
    // Sized for one whole block, 705600 bytes at 300 frames, and allocated once so that the loop
    // does not time the allocation.
    std::vector<std::uint8_t> buffer(std::size_t(framesPerBlock) * kFrame);
    std::vector<UBYTE> sense(20);
    std::uint32_t lba = 0;
    for (auto _ : state) {
        // The command holds bare pointers to cdb, buffer and sense, so these must outlive the
        // request; DoIO returns only when the request is done, which makes locals of the loop body
        // enough.
        std::vector<UBYTE> cdb = ReadCdBlock(lba, framesPerBlock);
        SCSICmd command{};
        command.scsi_Data = reinterpret_cast<UWORD*>(buffer.data());
        command.scsi_Length = ULONG(buffer.size());
        command.scsi_Command = cdb.data();
        command.scsi_CmdLength = UWORD(cdb.size());
        command.scsi_Flags = SCSIF_READ | SCSIF_AUTOSENSE;
        command.scsi_SenseData = sense.data();
        command.scsi_SenseLength = UWORD(sense.size());
        request->io_Command = HD_SCSICMD;
        request->io_Data = &command;
        request->io_Length = sizeof(SCSICmd);
        if (exec::DoIO(reinterpret_cast<IORequest*>(request)) != 0) {
            state.SkipWithError("READ CD through image.device failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        // The next block would end at lba + 2 * framesPerBlock; if that lies past the disc's end,
        // reading starts again at 0. With 150 frames a block and lba 150, the next block covers
        // 300 to 449 and needs a disc of at least 450 frames.
        lba = lba + 2 * framesPerBlock > kDiscFrames ? 0 : lba + framesPerBlock;
    }
    Report(state, framesPerBlock);
    // Also reached after a failed read. The request is closed, then deleted, and the port it
    // replies to goes last.
    exec::CloseDevice(reinterpret_cast<IORequest*>(request));
    exec::DeleteIORequest(reinterpret_cast<IORequest*>(request));
    exec::DeleteMsgPort(port);
}

// Calls the drive directly on the benchmark's thread, with no request or message port between; the
// image is loaded before the loop.
void BM_ReadCdIntoMmcDrive(benchmark::State& state) {
    const auto framesPerBlock = std::uint32_t(state.range(0));
    drive::MmcDrive mmc;
    mmc.InsertDisc(std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(BenchDisc::Get().Sheet())));
    std::vector<std::uint8_t> buffer(std::size_t(framesPerBlock) * kFrame);
    std::uint32_t lba = 0;
    for (auto _ : state) {
        const std::vector<UBYTE> cdb = ReadCdBlock(lba, framesPerBlock);
        if (mmc.Execute(cdb, buffer).status != SCSI_STATUS_GOOD) {
            state.SkipWithError("READ CD into the MMC drive failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        lba = lba + 2 * framesPerBlock > kDiscFrames ? 0 : lba + framesPerBlock;
    }
    Report(state, framesPerBlock);
}

// Baseline: the same bytes with plain pread() from the BIN.
void BM_PlainReadOfTheBin(benchmark::State& state) {
    const auto framesPerBlock = std::uint32_t(state.range(0));
    const int descriptor = ::open(BenchDisc::Get().Bin().c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return state.SkipWithError("cannot open the BIN");
    std::vector<std::uint8_t> buffer(std::size_t(framesPerBlock) * kFrame);
    std::uint32_t lba = 0;
    for (auto _ : state) {
        // A short read counts as a failure too, since it would move fewer bytes than Report
        // counts. The address is widened to off_t before the multiplication, so the offset is not
        // computed in 32 bits.
        if (::pread(descriptor, buffer.data(), buffer.size(), off_t(lba) * kFrame) != ssize_t(buffer.size())) {
            state.SkipWithError("pread of the BIN failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        lba = lba + 2 * framesPerBlock > kDiscFrames ? 0 : lba + framesPerBlock;
    }
    Report(state, framesPerBlock);
    ::close(descriptor);
}

}  // namespace

// Blocks of 1 frame (per-command cost), 150 (the AmigaOS 4 player's block)
// and 300 (the MorphOS 52.7 player's). Real time: the device works on its
// unit's own thread.
BENCHMARK(BM_PlainReadOfTheBin)->Arg(1)->Arg(150)->Arg(300)->UseRealTime();
BENCHMARK(BM_ReadCdIntoMmcDrive)->Arg(1)->Arg(150)->Arg(300)->UseRealTime();
BENCHMARK(BM_ReadCdThroughImageDevice)->Arg(1)->Arg(150)->Arg(300)->UseRealTime();
