// The streaming step: keeps a block of frames read ahead of the play
// position, converts the next chunk of it and queues the chunk on
// ahi.device behind the one playing, then waits for that older one, so the
// audio device sets the pace. Reading overlaps playing: while one block is
// played, the next is read asynchronously into the other read buffer.
#include "player/PlayerProcess.h"

#include "bytes/BigEndian.h"
#include "drive/SenseData.h"
#include "platform/Platform.h"
#include "player/PlayerVolume.h"
#include "player/convert/ConvertPlayerChunk.h"

#include <algorithm>
#include <cstring>

namespace {

inline constexpr ULONG kAudioFrequency = 44100;
inline constexpr LONG kUnitVolume = 0x10000;
inline constexpr LONG kCentre = 0x8000;

IORequest* Io(IOStdReq* request) { return reinterpret_cast<IORequest*>(request); }
IORequest* Io(AHIRequest* request) { return reinterpret_cast<IORequest*>(request); }

ULONG FramesLeft(ULONG end, ULONG position, ULONG most) { return std::min(end - position, most); }

// Points the read command at n frames from ReadPosition into the buffer and
// moves ReadPosition past them.
void FillRead(PlayerProcess& process, UBYTE* buffer) {
    PlaybackState& state = process.state;
    ReadCommand& command = *process.objects.readCommand;
    const ULONG frames = FramesLeft(state.RangeEnd, state.ReadPosition, kProfile.readBlockFrames);
    command.record.scsi_Data = reinterpret_cast<UWORD*>(buffer);
    command.record.scsi_Length = frames * kFrameBytes;
    StoreBigEndian32(command.block.LogicalBlock, state.ReadPosition);
    if (kProfile.readLengthMiddleByte) command.block.TransferLength[1] = UBYTE(frames >> 8);
    command.block.TransferLength[2] = UBYTE(frames);
    // A device that fails a read without finishing its SCSI command leaves
    // the record as it was: no sense of an earlier read may pass for this one's.
    command.record.scsi_SenseActual = 0;
    state.ReadPosition += frames;
}

// Frames a drive did not deliver are played as silence, not as whatever the
// buffer held from another place on the disc.
void SilenceShortTransfer(const SCSICmd& record) {
    if (record.scsi_Actual >= record.scsi_Length) return;
    auto* data = reinterpret_cast<UBYTE*>(record.scsi_Data);
    std::memset(data + record.scsi_Actual, 0, record.scsi_Length - record.scsi_Actual);
}

// The first frame a failed read did not read, when the drive's sense names
// one inside the block asked for, after its first frame: the frames before it
// were read. Sense is read from the process's own buffer, only as far as the
// device filled it.
bool FindUnreadFrame(const ReadCommand& command, ULONG* unread) {
    const ULONG senseBytes = std::min<ULONG>(command.record.scsi_SenseActual, kReadSenseLength);
    ULONG named;
    if (!FindSenseInformation(command.sense.data(), senseBytes, &named)) return false;
    const ULONG first = LoadBigEndian32(command.block.LogicalBlock);
    const ULONG frames = command.record.scsi_Length / kFrameBytes;
    if (named <= first || named - first >= frames) return false;
    *unread = named;
    return true;
}

// A read that failed part way: the frames it read are played and the range
// ends where they end. ReadPosition goes there too, so the read-ahead that
// follows asks for no frames, as at any range's end. False when the block
// is lost whole.
bool EndRangeAtUnreadFrame(PlayerProcess& process) {
    ULONG unread;
    if (!FindUnreadFrame(*process.objects.readCommand, &unread)) return false;
    process.state.RangeEnd = process.state.ReadPosition = unread;
    return true;
}

void StartReadAhead(PlayerProcess& process) {
    FillRead(process, process.objects.readBuffer[process.currentRead ^ 1]);
    platform::SendIO(process.base, Io(process.objects.readRequest));
    process.state.ReadPending = true;
}

// Takes the block read ahead, or reads one synchronously; false when the
// read failed and the block is lost. Of a read that failed part way, the
// frames before the one it did not read are kept.
bool ReadBlock(PlayerProcess& process) {
    PlaybackState& state = process.state;
    IOStdReq* request = process.objects.readRequest;
    state.BlockIndex = 0;
    if (state.ReadPending) {
        platform::WaitIO(process.base, Io(request));
        state.ReadPending = false;
        process.currentRead ^= 1;
    } else {
        FillRead(process, process.objects.readBuffer[process.currentRead]);
        platform::DoIO(process.base, Io(request));
    }
    if (request->io_Error != 0 && !EndRangeAtUnreadFrame(process)) return false;
    SilenceShortTransfer(process.objects.readCommand->record);
    state.BufferedFrames = kProfile.readBlockFrames;
    StartReadAhead(process);
    return true;
}

// Playback is over, at the range's end or with a lost block: the player
// stops, and the range, its positions and the block in hand are dropped.
void EndPlayback(PlaybackState& state) {
    state.Playing = 0;
    state.RangeStart = state.RangeEnd = state.ReadPosition = state.PlayPosition = PLAYER_NO_FRAME;
    state.BufferedFrames = 0;
    state.BlockIndex = 0;
}

void QueueChunk(PlayerProcess& process, AHIRequest* request, UBYTE* output, ULONG frames) {
    request->ahir_Std.io_Command = CMD_WRITE;
    request->ahir_Std.io_Data = output;
    request->ahir_Std.io_Length = frames * kFrameBytes;
    request->ahir_Std.io_Offset = 0;
    request->ahir_Type = AHIST_S16S;
    request->ahir_Frequency = kAudioFrequency;
    request->ahir_Volume = kUnitVolume;
    request->ahir_Position = kCentre;
    request->ahir_Link = process.state.PendingWrite;
    platform::SendIO(process.base, Io(request));
}

void WriteChunk(PlayerProcess& process) {
    PlaybackState& state = process.state;
    const ULONG frames = FramesLeft(state.RangeEnd, state.PlayPosition, kProfile.writeChunkFrames);
    AHIRequest* request = process.objects.audio[process.currentAudio];
    UBYTE* output = process.objects.output[process.currentAudio];
    const UBYTE* source = process.objects.readBuffer[process.currentRead] + state.BlockIndex * kFrameBytes;
    ConvertPlayerChunk(source, output, frames * kFrameBytes, LoadChannelVolumes(process.player), process.swapSamples);
    QueueChunk(process, request, output, frames);
    // The chunk before the one just queued has finished playing.
    if (state.PendingWrite) platform::WaitIO(process.base, Io(state.PendingWrite));
    state.PendingWrite = request;
    process.currentAudio ^= 1;
    state.PlayPosition += frames;
    state.BufferedFrames -= frames;
    state.BlockIndex += frames;
    // The range is done; the last chunk plays to its end.
    if (state.PlayPosition == state.RangeEnd) EndPlayback(state);
}

}  // namespace

void PrepareReads(PlayerProcess& process) {
    ReadCommand& command = *process.objects.readCommand;
    platform::ClearMem(process.base, &command, sizeof command);
    command.block.OperationCode = kReadCdOperation;
    command.block.SectorType = kReadCdSectorTypeCdda;
    command.block.MainChannel = kReadCdUserDataOnly;
    command.record.scsi_Command = reinterpret_cast<UBYTE*>(&command.block);
    command.record.scsi_CmdLength = sizeof command.block;
    command.record.scsi_Flags = SCSIF_READ | SCSIF_AUTOSENSE;
    command.record.scsi_SenseData = command.sense.data();
    command.record.scsi_SenseLength = kReadSenseLength;

    IOStdReq* request = process.objects.readRequest;
    request->io_Command = HD_SCSICMD;
    request->io_Data = &command.record;
    request->io_Length = sizeof command.record;
}

void StreamingStep(PlayerProcess& process) {
    if (process.state.BufferedFrames == 0 && !ReadBlock(process)) {
        EndPlayback(process.state);  // the block is lost: drop the range
        return;
    }
    WriteChunk(process);
}

void AbortReadAhead(PlayerProcess& process) {
    IORequest* request = Io(process.objects.readRequest);
    platform::AbortIO(process.base, request);
    platform::WaitIO(process.base, request);
    process.state.ReadPending = false;
}

void StopDevices(PlayerProcess& process) {
    PlayerObjects& objects = process.objects;
    PlaybackState& state = process.state;
    AHIRequest* audio = objects.audio[process.currentAudio];
    if (audio && audio->ahir_Std.io_Device) {
        if (state.PendingWrite) {
            platform::AbortIO(process.base, Io(state.PendingWrite));
            platform::WaitIO(process.base, Io(state.PendingWrite));
            state.PendingWrite = nullptr;
        }
        platform::CloseDevice(process.base, Io(audio));
    }
    if (objects.readRequest && objects.readRequest->io_Device && state.ReadPending) AbortReadAhead(process);
}
