// The x86_64 vector kernels of ConvertChunk, each in a file of its own
// compiled for its instruction set. Only the kernel table calls them, and
// only on a processor that reports the set.
#pragma once

#include <cstdint>

void ConvertChunkSse2(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                      std::uint8_t secondVolume);
void ConvertChunkAvx2(const void* source, void* destination, std::uint32_t byteCount, std::uint8_t firstVolume,
                      std::uint8_t secondVolume);
