// MMC wire formats the drives speak: command descriptor blocks, the READ TOC
// reply, standard INQUIRY data and sense data. Every multi-byte
// field is a byte array read and written with the big-endian helpers below,
// so the layouts hold on any host; flag bits are named masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace drive::mmc {

inline std::uint16_t LoadBigEndian16(const std::uint8_t* bytes) { return std::uint16_t((bytes[0] << 8) | bytes[1]); }
inline std::uint32_t LoadBigEndian24(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 16) | (std::uint32_t(bytes[1]) << 8) | std::uint32_t(bytes[2]);
}
inline std::uint32_t LoadBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | LoadBigEndian24(bytes + 1);
}
inline void StoreBigEndian16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = std::uint8_t(value >> 8);
    bytes[1] = std::uint8_t(value);
}
inline void StoreBigEndian24(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value >> 16);
    StoreBigEndian16(bytes + 1, std::uint16_t(value));
}
inline void StoreBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value >> 24);
    StoreBigEndian24(bytes + 1, value);
}

// Operation codes.
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t kReadSubChannel = 0x42;
inline constexpr std::uint8_t kReadToc = 0x43;
inline constexpr std::uint8_t kReadCd = 0xBE;
inline constexpr std::uint8_t kSetStreaming = 0xB6;
inline constexpr std::uint8_t kSetCdSpeed = 0xBB;

// Length of a command block by the group in the top three opcode bits.
inline constexpr std::size_t CommandLength(std::uint8_t operationCode) {
    switch (operationCode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 0;
    }
}

// A command block of the given layout from the first bytes of cdb, which
// the caller has checked to be long enough.
template <typename Block> Block LoadBlock(std::span<const std::uint8_t> cdb) {
    Block block;
    std::memcpy(&block, cdb.data(), sizeof block);
    return block;
}

// TEST UNIT READY, REQUEST SENSE, INQUIRY, START STOP UNIT, PREVENT ALLOW
// MEDIUM REMOVAL: 6-byte blocks.
struct Cdb6 {
    std::uint8_t operationCode;
    std::uint8_t byte1;  // INQUIRY: EVPD in bit 0; START STOP UNIT: IMMED in bit 0
    std::uint8_t byte2;  // INQUIRY: page code
    std::uint8_t byte3;  // INQUIRY: allocation length, high byte
    std::uint8_t byte4;  // allocation length (low byte); START STOP UNIT: LoEj/Start
    std::uint8_t control;
};
static_assert(sizeof(Cdb6) == 6);

inline constexpr std::uint8_t kInquiryEvpd = 0x01;
inline constexpr std::uint8_t kStartStopStart = 0x01;
inline constexpr std::uint8_t kStartStopLoadEject = 0x02;
inline constexpr std::uint8_t kPreventRemoval = 0x01;

// READ TOC/PMA/ATIP.
struct ReadTocCdb {
    std::uint8_t operationCode;
    std::uint8_t msf;     // kReadTocMsf
    std::uint8_t format;  // low four bits
    std::uint8_t reserved[3];
    std::uint8_t startingTrack;
    std::uint8_t allocationLength[2];
    std::uint8_t control;
};
static_assert(sizeof(ReadTocCdb) == 10);

inline constexpr std::uint8_t kReadTocMsf = 0x02;
inline constexpr std::uint8_t kReadTocFormatMask = 0x0F;
inline constexpr std::uint8_t kTocFormatTracks = 0;
inline constexpr std::uint8_t kTocFormatSessions = 1;
inline constexpr std::uint8_t kTocFormatCdText = 5;
inline constexpr std::uint8_t kLeadOutTrack = 0xAA;

struct TocHeader {
    std::uint8_t dataLength[2];  // bytes after this field
    std::uint8_t firstTrack;
    std::uint8_t lastTrack;
};
static_assert(sizeof(TocHeader) == 4);

struct TocTrackDescriptor {
    std::uint8_t reserved1;
    std::uint8_t adrControl;  // ADR in the high nibble, CONTROL in the low
    std::uint8_t trackNumber;
    std::uint8_t reserved2;
    std::uint8_t address[4];  // LBA, or 0, M, S, F
};
static_assert(sizeof(TocTrackDescriptor) == 8);

inline constexpr std::uint8_t kAdrCurrentPosition = 0x10;

// READ SUB-CHANNEL.
struct ReadSubChannelCdb {
    std::uint8_t operationCode;
    std::uint8_t msf;     // kReadTocMsf
    std::uint8_t subQ;    // kReadSubChannelSubQ: return the sub-channel data
    std::uint8_t format;  // kSubChannel... formats
    std::uint8_t reserved[2];
    std::uint8_t trackNumber;  // of the ISRC asked for
    std::uint8_t allocationLength[2];
    std::uint8_t control;
};
static_assert(sizeof(ReadSubChannelCdb) == 10);

inline constexpr std::uint8_t kReadSubChannelSubQ = 0x40;
inline constexpr std::uint8_t kSubChannelCurrentPosition = 0x01;
inline constexpr std::uint8_t kSubChannelCatalog = 0x02;
inline constexpr std::uint8_t kSubChannelIsrc = 0x03;
inline constexpr std::uint8_t kAudioStatusNone = 0x15;  // no current audio status to return

// The reply to formats 02 (media catalog number) and 03 (ISRC): a header,
// then the code in ASCII behind its valid bit. The catalog fills 13 bytes of
// code; an ISRC 12, its last byte zero.
struct SubChannelCodeReply {
    std::uint8_t reserved1;
    std::uint8_t audioStatus;
    std::uint8_t dataLength[2];  // bytes after this field: 20
    std::uint8_t format;
    std::uint8_t adrControl;   // ISRC: ADR 3 in the high nibble, the track's CONTROL in the low
    std::uint8_t trackNumber;  // ISRC
    std::uint8_t reserved2;
    std::uint8_t valid;  // kSubChannelCodeValid: MCVAL or TCVAL
    std::uint8_t code[13];
    std::uint8_t frame[2];  // the absolute frame the code was read at
};
static_assert(sizeof(SubChannelCodeReply) == 24);

inline constexpr std::uint8_t kSubChannelCodeValid = 0x80;
inline constexpr std::size_t kCatalogDigits = 13;
inline constexpr std::size_t kIsrcCharacters = 12;
inline constexpr std::uint8_t kAdrIsrc = 0x30;

// READ CD.
struct ReadCdCdb {
    std::uint8_t operationCode;
    std::uint8_t sectorType;  // expected sector type in bits 2-4; DAP in bit 1
    std::uint8_t lba[4];
    std::uint8_t transferLength[3];  // frames
    std::uint8_t fieldSelection;     // kReadCd... masks
    std::uint8_t subChannel;         // low three bits select sub-channel data
    std::uint8_t control;
};
static_assert(sizeof(ReadCdCdb) == 12);

inline constexpr std::uint8_t kSectorTypeShift = 2;
inline constexpr std::uint8_t kSectorTypeMask = 0x07;
inline constexpr std::uint8_t kSectorTypeAny = 0;
inline constexpr std::uint8_t kSectorTypeCdda = 1;
inline constexpr std::uint8_t kReadCdSync = 0x80;
inline constexpr std::uint8_t kReadCdHeaderCodes = 0x60;
inline constexpr std::uint8_t kReadCdUserData = 0x10;
inline constexpr std::uint8_t kReadCdEdcEcc = 0x08;
inline constexpr std::uint8_t kReadCdErrorFields = 0x06;  // C2 error flags and block error byte
inline constexpr std::uint8_t kReadCdSubChannelMask = 0x07;
inline constexpr std::uint8_t kSubChannelRawPw = 0x01;       // 96 bytes, P-W interleaved
inline constexpr std::uint8_t kSubChannelFormattedQ = 0x02;  // 16 bytes: the Q frame, 4 pad bytes
inline constexpr std::size_t kRawPwBytes = 96;
inline constexpr std::size_t kFormattedQBytes = 16;

// SET CD SPEED: the read speed in kB/s (1000 bytes), 0xFFFF for the
// drive's fastest; the write speed is left at its fastest.
struct SetCdSpeedCdb {
    std::uint8_t operationCode;
    std::uint8_t rotationControl;  // 0: constant linear velocity
    std::uint8_t readSpeed[2];
    std::uint8_t writeSpeed[2];
    std::uint8_t reserved[5];
    std::uint8_t control;
};
static_assert(sizeof(SetCdSpeedCdb) == 12);

inline constexpr std::uint16_t kFastestSpeed = 0xFFFF;

// SET STREAMING with a performance descriptor (type 0) sent to the drive.
struct SetStreamingCdb {
    std::uint8_t operationCode;
    std::uint8_t reserved[7];
    std::uint8_t type;
    std::uint8_t parameterLength[2];
    std::uint8_t control;
};
static_assert(sizeof(SetStreamingCdb) == 12);

struct PerformanceDescriptor {
    std::uint8_t flags;  // kRestoreDriveDefaults ...
    std::uint8_t reserved[3];
    std::uint8_t startLba[4];
    std::uint8_t endLba[4];
    std::uint8_t readSize[4];  // kB read in readTime
    std::uint8_t readTime[4];  // milliseconds
    std::uint8_t writeSize[4];
    std::uint8_t writeTime[4];
};
static_assert(sizeof(PerformanceDescriptor) == 28);

inline constexpr std::uint8_t kRestoreDriveDefaults = 0x04;  // RDD: the rest of the descriptor is ignored

// Standard INQUIRY data and the 20 vendor-specific bytes after it.
struct InquiryData {
    std::uint8_t peripheral;  // qualifier (bits 5-7), device type (bits 0-4)
    std::uint8_t removable;   // kInquiryRemovable
    std::uint8_t version;
    std::uint8_t responseFormat;
    std::uint8_t additionalLength;  // bytes after this field
    std::uint8_t flags[3];
    char vendor[8];
    char product[16];
    char revision[4];
    std::uint8_t vendorSpecific[20];
};
static_assert(sizeof(InquiryData) == 56);

inline constexpr std::uint8_t kDeviceTypeCdDvd = 0x05;
inline constexpr std::uint8_t kInquiryRemovable = 0x80;

// Fixed-format sense data.
struct FixedSenseData {
    std::uint8_t responseCode;  // 0x70: current error; bit 7: information valid
    std::uint8_t obsolete;
    std::uint8_t senseKey;  // low four bits
    std::uint8_t information[4];
    std::uint8_t additionalLength;  // bytes after this field
    std::uint8_t commandInformation[4];
    std::uint8_t additionalSenseCode;
    std::uint8_t additionalSenseQualifier;
    std::uint8_t fieldReplaceableUnit;
    std::uint8_t senseKeySpecific[3];
};
static_assert(sizeof(FixedSenseData) == 18);

inline constexpr std::uint8_t kSenseCurrentFixed = 0x70;
inline constexpr std::uint8_t kSenseInformationValid = 0x80;  // in responseCode
inline constexpr std::uint8_t kSenseKeyMask = 0x0F;

enum class SenseKey : std::uint8_t {
    NoSense = 0x0,
    NotReady = 0x2,
    MediumError = 0x3,
    HardwareError = 0x4,
    IllegalRequest = 0x5,
    UnitAttention = 0x6,
};

// Descriptor-format sense data: this head, then descriptors, each a type, a
// length of the bytes after it, and those bytes.
struct DescriptorSenseHead {
    std::uint8_t responseCode;  // 0x72 current, 0x73 deferred
    std::uint8_t senseKey;
    std::uint8_t additionalSenseCode;
    std::uint8_t additionalSenseQualifier;
    std::uint8_t reserved[3];
    std::uint8_t additionalLength;  // bytes of descriptors
};
static_assert(sizeof(DescriptorSenseHead) == 8);

struct InformationDescriptor {
    std::uint8_t type;              // kInformationDescriptorType
    std::uint8_t additionalLength;  // 0x0A
    std::uint8_t valid;             // kSenseInformationValid
    std::uint8_t reserved;
    std::uint8_t information[8];
};
static_assert(sizeof(InformationDescriptor) == 12);

inline constexpr std::uint8_t kSenseResponseCodeMask = 0x7F;
inline constexpr std::uint8_t kSenseDeferredFixed = 0x71;
inline constexpr std::uint8_t kSenseCurrentDescriptor = 0x72;
inline constexpr std::uint8_t kSenseDeferredDescriptor = 0x73;
inline constexpr std::uint8_t kInformationDescriptorType = 0x00;

// The block a sense reply names in its INFORMATION field (after a failed
// read: the first block not read), when the drive marks the field valid and
// it fits 32 bits; fixed and descriptor format. Reads only the bytes given.
inline std::optional<std::uint32_t> SenseInformation(std::span<const std::uint8_t> sense) {
    if (sense.empty()) return std::nullopt;
    const std::uint8_t code = sense[0] & kSenseResponseCodeMask;
    if (code == kSenseCurrentFixed || code == kSenseDeferredFixed) {
        constexpr std::size_t kInformationEnd = offsetof(FixedSenseData, information) + 4;
        if (sense.size() < kInformationEnd || !(sense[0] & kSenseInformationValid)) return std::nullopt;
        return LoadBigEndian32(sense.data() + offsetof(FixedSenseData, information));
    }
    if (code != kSenseCurrentDescriptor && code != kSenseDeferredDescriptor) return std::nullopt;
    for (std::size_t at = sizeof(DescriptorSenseHead); at + 2 <= sense.size(); at += 2 + sense[at + 1]) {
        if (sense[at] != kInformationDescriptorType) continue;
        if (at + sizeof(InformationDescriptor) > sense.size()) return std::nullopt;
        const auto descriptor = LoadBlock<InformationDescriptor>(sense.subspan(at));
        if (!(descriptor.valid & kSenseInformationValid) || LoadBigEndian32(descriptor.information) != 0)
            return std::nullopt;
        return LoadBigEndian32(descriptor.information + 4);
    }
    return std::nullopt;
}

// Additional sense code and qualifier pairs.
struct SenseCode {
    std::uint8_t code;
    std::uint8_t qualifier;
};
inline constexpr SenseCode kNoAdditionalSense{0x00, 0x00};
inline constexpr SenseCode kUnrecoveredReadError{0x11, 0x00};
inline constexpr SenseCode kInvalidCommandOperationCode{0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{0x21, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x24, 0x00};
inline constexpr SenseCode kMediumNotPresent{0x3A, 0x00};
inline constexpr SenseCode kMediumRemovalPrevented{0x53, 0x02};
inline constexpr SenseCode kIllegalModeForThisTrack{0x64, 0x00};

}  // namespace drive::mmc
