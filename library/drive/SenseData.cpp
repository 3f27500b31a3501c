#include "drive/SenseData.h"

#include "bytes/BigEndian.h"

#include <algorithm>
#include <cstring>

namespace {

inline constexpr UBYTE kResponseCodeMask = 0x7F;
inline constexpr UBYTE kFixedCurrent = 0x70;
inline constexpr UBYTE kFixedDeferred = 0x71;
inline constexpr UBYTE kDescriptorCurrent = 0x72;
inline constexpr UBYTE kDescriptorDeferred = 0x73;
inline constexpr UBYTE kInformationValid = 0x80;
inline constexpr UBYTE kInformationDescriptorType = 0x00;

// Fixed format, up to the INFORMATION field.
struct FixedSenseHead {
    UBYTE ResponseCode;  // bit 7: INFORMATION valid
    UBYTE Obsolete;
    UBYTE SenseKey;
    UBYTE Information[4];  // big-endian
};
static_assert(sizeof(FixedSenseHead) == 7);

// Descriptor format: this header, then AdditionalLength bytes of
// descriptors, each a type byte, a length byte and that many bytes more.
struct DescriptorSenseHead {
    UBYTE ResponseCode;
    UBYTE SenseKey;
    UBYTE AdditionalSenseCode;
    UBYTE AdditionalSenseQualifier;
    UBYTE Reserved[3];
    UBYTE AdditionalLength;
};
static_assert(sizeof(DescriptorSenseHead) == 8);

struct DescriptorHead {
    UBYTE Type;
    UBYTE AdditionalLength;  // bytes after this field
};

struct InformationDescriptor {
    DescriptorHead Head;  // type 0x00, length 0x0A
    UBYTE Valid;          // bit 7: INFORMATION valid
    UBYTE Reserved;
    UBYTE Information[8];  // big-endian
};
static_assert(sizeof(InformationDescriptor) == 12);

// Copies the layout from the start of bytes, when length holds all of it.
template <typename Layout> bool LoadLayout(const UBYTE* bytes, ULONG length, Layout* layout) {
    if (length < sizeof *layout) return false;
    std::memcpy(layout, bytes, sizeof *layout);
    return true;
}

bool FixedInformation(const UBYTE* sense, ULONG length, ULONG* information) {
    FixedSenseHead head;
    if (!LoadLayout(sense, length, &head) || (head.ResponseCode & kInformationValid) == 0) return false;
    *information = LoadBigEndian32(head.Information);
    return true;
}

bool ReadInformationDescriptor(const UBYTE* bytes, ULONG length, ULONG* information) {
    InformationDescriptor descriptor;
    if (!LoadLayout(bytes, length, &descriptor)) return false;
    if (descriptor.Head.AdditionalLength < sizeof descriptor - sizeof descriptor.Head) return false;
    if ((descriptor.Valid & kInformationValid) == 0) return false;
    if (LoadBigEndian32(descriptor.Information) != 0) return false;  // beyond any 32-bit block address
    *information = LoadBigEndian32(descriptor.Information + 4);
    return true;
}

// The first information descriptor among those the sense holds whole.
bool DescriptorInformation(const UBYTE* sense, ULONG length, ULONG* information) {
    DescriptorSenseHead head;
    if (!LoadLayout(sense, length, &head)) return false;
    const ULONG end = std::min<ULONG>(length, sizeof head + head.AdditionalLength);
    DescriptorHead descriptor;
    for (ULONG at = sizeof head; at < end; at += sizeof descriptor + descriptor.AdditionalLength) {
        if (!LoadLayout(sense + at, end - at, &descriptor)) return false;
        if (descriptor.Type == kInformationDescriptorType) {
            return ReadInformationDescriptor(sense + at, end - at, information);
        }
    }
    return false;
}

}  // namespace

bool FindSenseInformation(const UBYTE* sense, ULONG length, ULONG* information) {
    if (length == 0) return false;
    switch (sense[0] & kResponseCodeMask) {
    case kFixedCurrent:
    case kFixedDeferred: return FixedInformation(sense, length, information);
    case kDescriptorCurrent:
    case kDescriptorDeferred: return DescriptorInformation(sense, length, information);
    default: return false;
    }
}
