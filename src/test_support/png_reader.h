// Reading back the PNG files pal256 writes, for the tests: their chunks,
// each chunk's CRC worked out bit by bit, and an inflater of fixed-Huffman
// deflate blocks (all the writers make), written from RFC 1950 and 1951.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pal256::testing {

// A chunk as the file holds it.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
  std::uint32_t crc = 0;
};

inline std::uint32_t u32be(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
         (std::uint32_t{bytes[2]} << 8U) | bytes[3];
}

// The PNG's chunks, in order; a chunk that runs past the end fails the test.
inline std::vector<Chunk> chunksOf(const std::uint8_t* png, std::size_t size) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at < size;) {
    const std::uint32_t length = u32be(&png[at]);
    EXPECT_LE(at + 12 + length, size);
    if (at + 12 + length > size) {
      break;
    }
    const auto* const body = &png[at + 8];
    chunks.push_back({std::string(&png[at + 4], &png[at + 8]),
                      std::vector<std::uint8_t>(body, body + length),
                      u32be(body + length)});
    at += 12 + length;
  }
  return chunks;
}

// CRC-32 as PNG defines it, of the type and data.
inline std::uint32_t crcOf(const Chunk& chunk) {
  std::vector<std::uint8_t> bytes(chunk.type.begin(), chunk.type.end());
  bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ 0xEDB88320U : crc >> 1U;
    }
  }
  return ~crc;
}

// Inflates a zlib stream of fixed-Huffman deflate blocks (all the encoder
// writes; anything else fails the test). Returns the bytes, and checks the
// header and the Adler-32.
inline std::vector<std::uint8_t> inflateFixed(
    const std::vector<std::uint8_t>& zlib) {
  std::vector<std::uint8_t> out;
  EXPECT_GE(zlib.size(), 6u);
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
  EXPECT_EQ(zlib[0] & 0x0F, 8) << "not deflate";
  std::size_t bit = 16;
  const auto read = [&](int count) {  // least significant bit first
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      value |= ((static_cast<unsigned>(zlib[bit / 8]) >> (bit % 8)) & 1U)
               << static_cast<unsigned>(i);
    }
    return value;
  };
  const auto code = [&](int count) {  // a Huffman code, first bit first
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      value = (value << 1U) |
              ((static_cast<unsigned>(zlib[bit / 8]) >> (bit % 8)) & 1U);
    }
    return value;
  };
  const int lengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                            67, 83, 99, 115, 131, 163, 195, 227, 258};
  const int lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  bool last = false;
  while (!last && bit / 8 < zlib.size() - 4) {
    last = read(1) == 1;
    EXPECT_EQ(read(2), 1u) << "not a fixed-Huffman block";
    for (;;) {
      std::uint32_t symbol = code(7);
      if (symbol <= 23) {
        symbol += 256;
      } else {
        symbol = (symbol << 1U) | code(1);
        if (symbol >= 0x30 && symbol <= 0xBF) {
          symbol -= 0x30;
        } else if (symbol >= 0xC0 && symbol <= 0xC7) {
          symbol = symbol - 0xC0 + 280;
        } else {
          symbol = ((symbol << 1U) | code(1)) - 0x190 + 144;
        }
      }
      if (symbol < 256) {
        out.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) {
        break;
      }
      const std::size_t lengthCode = symbol - 257;
      if (lengthCode >= 29) {
        ADD_FAILURE() << "length symbol " << symbol;
        return out;
      }
      const std::size_t length =
          static_cast<std::size_t>(lengthBase[lengthCode]) +
          read(lengthExtra[lengthCode]);
      const std::uint32_t distanceCode = code(5);
      EXPECT_LT(distanceCode, 30u);
      const int extra =
          distanceCode < 4 ? 0 : static_cast<int>(distanceCode / 2 - 1);
      const std::size_t base =
          distanceCode < 4
              ? distanceCode + 1
              : ((2U + (distanceCode & 1U)) << static_cast<unsigned>(extra)) +
                    1;
      const std::size_t distance = base + read(extra);
      EXPECT_LE(distance, out.size());
      if (distance > out.size()) {
        return out;
      }
      for (std::size_t i = 0; i < length; ++i) {
        out.push_back(out[out.size() - distance]);
      }
    }
  }
  EXPECT_TRUE(last);
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : out) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(u32be(&zlib[zlib.size() - 4]), (b << 16U) | a) << "Adler-32";
  return out;
}

}  // namespace pal256::testing
