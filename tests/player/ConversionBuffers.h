// Buffers for the conversion tests, placed a chosen number of bytes past a
// 64-byte boundary. A source ends exactly where its allocation ends, so that
// AddressSanitizer reports any read past it; a destination is surrounded by
// guard bytes that must survive the call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Volumes at both ends of the scale and either side of its middle.
inline constexpr std::uint8_t kEdgeVolumes[] = {0, 1, 127, 128, 254, 255};

class PlacedBuffer {
public:
    static constexpr std::size_t kBoundary = 64;
    static constexpr std::uint8_t kGuard = 0xA5;

    PlacedBuffer(std::size_t offset, std::size_t size, std::size_t guardAfter = 0)
        : offset_(offset),
          size_(size),
          guardAfter_(guardAfter),
          storage_(
              static_cast<std::uint8_t*>(::operator new (offset + size + guardAfter, std::align_val_t{kBoundary}))) {
        std::fill_n(storage_.get(), offset + size + guardAfter, kGuard);
    }

    std::uint8_t* data() { return storage_.get() + offset_; }
    const std::uint8_t* data() const { return storage_.get() + offset_; }
    std::size_t size() const { return size_; }
    std::vector<std::uint8_t> Bytes() const { return {data(), data() + size_}; }

    bool GuardsIntact() const {
        for (std::size_t i = 0; i < offset_; ++i) {
            if (storage_[i] != kGuard) return false;
        }
        for (std::size_t i = 0; i < guardAfter_; ++i) {
            if (data()[size_ + i] != kGuard) return false;
        }
        return true;
    }

private:
    struct Release {
        void operator()(std::uint8_t* memory) const { ::operator delete (memory, std::align_val_t{kBoundary}); }
    };

    std::size_t offset_;
    std::size_t size_;
    std::size_t guardAfter_;
    std::unique_ptr<std::uint8_t[], Release> storage_;
};

// Disc-order sample bytes: the extremes first, then a fixed pseudo-random run.
inline void FillSamples(std::uint8_t* bytes, std::size_t size) {
    static constexpr std::uint8_t kExtremes[] = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00,
                                                 0x00, 0x00, 0x34, 0x12, 0x01, 0x80, 0xFE, 0x7F};
    std::uint32_t state = 0x12345678;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = i < sizeof kExtremes ? kExtremes[i] : static_cast<std::uint8_t>(state >> 24);
    }
}

// The two bytes of a 16-bit value as the host stores it.
inline std::vector<std::uint8_t> HostBytes(std::uint8_t mostSignificant, std::uint8_t leastSignificant) {
    const std::uint16_t value = static_cast<std::uint16_t>(mostSignificant << 8 | leastSignificant);
    std::vector<std::uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}
