// Video memory through the planar logic: map mask, read map select, latches and bit mask,
// write modes, chain-4, and the bulk string operations, which must equal the byte-wise accesses
// they stand for in every register state.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "vga_test_util.h"

namespace {

// Stores straight into the planes, leaving the latches as they were. A test that needs these bytes
// in the latches must follow with mem_read.
void put_planes(kbpc::Vga& v, uint16_t offset, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
  v.plane(0)[offset] = p0;
  v.plane(1)[offset] = p1;
  v.plane(2)[offset] = p2;
  v.plane(3)[offset] = p3;
}

// Latches count as part of the result: a bulk operation that left different latches behind would
// change the next masked or latched write, even with equal planes.
bool same_memory(const kbpc::Vga& a, const kbpc::Vga& b) {
  for (int p = 0; p < 4; ++p) {
    if (std::memcmp(a.plane(p), b.plane(p), kbpc::Vga::kPlaneSize) != 0) return false;
  }
  for (int p = 0; p < 4; ++p) {
    if (a.latch(p) != b.latch(p)) return false;
  }
  return true;
}

}  // namespace

TEST(VgaMemory, MapMaskSelectsThePlanesWritten) {
  for (int mask = 0; mask < 16; ++mask) {
    kbpc::Vga v;
    unchain(v);
    seq(v, 2, static_cast<uint8_t>(mask));
    v.mem_write(0x1234, 0xA5);
    for (int p = 0; p < 4; ++p) {
      // A fresh adapter per mask starts with zeroed planes, so a plane left out of the mask must
      // still read 0.
      EXPECT_EQ(v.plane(p)[0x1234], (mask & (1 << p)) ? 0xA5 : 0x00)
          << "mask " << mask << " plane " << p;
    }
  }
}

TEST(VgaMemory, ReadMapSelectPicksThePlaneReadAndEveryReadLoadsAllLatches) {
  kbpc::Vga v;
  unchain(v);
  put_planes(v, 0x0100, 0x11, 0x22, 0x33, 0x44);
  const uint8_t expected[] = {0x11, 0x22, 0x33, 0x44};
  for (int p = 0; p < 4; ++p) {
    gc(v, 4, static_cast<uint8_t>(p));
    EXPECT_EQ(v.mem_read(0x0100), expected[p]);
    // The latches are checked for each read map setting, since the setting chooses the byte
    // returned but not what is latched.
    for (int q = 0; q < 4; ++q) EXPECT_EQ(v.latch(q), expected[q]);
  }
}

TEST(VgaMemory, BitMaskMergesCpuByteWithLatches) {
  struct Case {
    uint8_t bit_mask;
    uint8_t latch;
    uint8_t value;
    uint8_t stored;
  };
  // Stored = (value & mask) | (latch & ~mask). With mask F0h, value A5h and latch 0Fh that is A0h
  // | 0Fh = AFh.
  const Case cases[] = {
      {0xFF, 0x0F, 0xA5, 0xA5},  // plain store
      {0x00, 0x0F, 0xA5, 0x0F},  // latches stored whatever the CPU byte
      {0xF0, 0x0F, 0xA5, 0xAF}, {0x81, 0x00, 0xFF, 0x81}, {0x3C, 0xFF, 0x00, 0xC3},
  };
  for (const Case& c : cases) {
    kbpc::Vga v;
    unchain(v);
    put_planes(v, 0x0500, c.latch, c.latch, c.latch, c.latch);
    // Loads the latches. The write goes to a different offset, so the bits kept can only come from
    // the latches and not from what the target byte held.
    v.mem_read(0x0500);
    gc(v, 8, c.bit_mask);
    v.mem_write(0x0700, c.value);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(v.plane(p)[0x0700], c.stored) << "mask " << int(c.bit_mask);
  }
}

TEST(VgaMemory, LatchedCopyMovesFourPlanesPerByte) {
  kbpc::Vga v;
  unchain(v);
  put_planes(v, 10, 1, 2, 3, 4);
  gc(v, 8, 0x00);
  seq(v, 2, 0x0F);
  // The read returns one plane's byte but latches all four. With bit mask 0 the byte passed on is
  // ignored and each plane stores its own latch.
  v.mem_write(20, v.mem_read(10));
  EXPECT_EQ(v.plane(0)[20], 1);
  EXPECT_EQ(v.plane(1)[20], 2);
  EXPECT_EQ(v.plane(2)[20], 3);
  EXPECT_EQ(v.plane(3)[20], 4);
}

TEST(VgaMemory, WriteModesAndLogicalOperations) {
  struct Case {
    const char* name;
    uint8_t mode;       // graphics register 05h
    uint8_t set_reset;  // 00h
    uint8_t enable;     // 01h
    uint8_t rotate_op;  // 03h
    uint8_t value;
    uint8_t latch;
    uint8_t expected[4];
  };
  // The low two bits of the mode are the write mode. In register 03h, bits 0 to 2 are the rotate
  // count and bits 3 and 4 the operation, so 08h is and, 10h or, 18h xor. In the first case planes
  // 0 and 2 take set/reset bits 1 and 0, giving FFh and 00h, while planes 1 and 3 take the CPU
  // byte. In write mode 3 the data F0h acts as bit mask over planes 1 and 2, which set/reset 06h
  // turns to FFh.
  const Case cases[] = {
      {"set/reset enabled on planes 0 and 2",
       0x40,
       0x01,
       0x05,
       0x00,
       0x3C,
       0x00,
       {0xFF, 0x3C, 0x00, 0x3C}},
      {"rotate right by 4", 0x40, 0, 0, 0x04, 0x12, 0x00, {0x21, 0x21, 0x21, 0x21}},
      {"and with latch", 0x40, 0, 0, 0x08, 0xF0, 0x3C, {0x30, 0x30, 0x30, 0x30}},
      {"or with latch", 0x40, 0, 0, 0x10, 0xF0, 0x0C, {0xFC, 0xFC, 0xFC, 0xFC}},
      {"xor with latch", 0x40, 0, 0, 0x18, 0xFF, 0x0F, {0xF0, 0xF0, 0xF0, 0xF0}},
      {"write mode 1 stores latches", 0x41, 0, 0, 0x00, 0x77, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
      {"write mode 2 spreads colour bits", 0x42, 0, 0, 0x00, 0x09, 0x00, {0xFF, 0x00, 0x00, 0xFF}},
      {"write mode 3 masks set/reset by data",
       0x43,
       0x06,
       0,
       0x00,
       0xF0,
       0x00,
       {0x00, 0xF0, 0xF0, 0x00}},
  };
  for (const Case& c : cases) {
    kbpc::Vga v;
    unchain(v);
    // The same latch value goes into all planes, so differences between planes in the result come
    // from the registers alone.
    put_planes(v, 0x40, c.latch, c.latch, c.latch, c.latch);
    v.mem_read(0x40);
    gc(v, 0, c.set_reset);
    gc(v, 1, c.enable);
    gc(v, 3, c.rotate_op);
    gc(v, 5, c.mode);
    v.mem_write(0x80, c.value);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(v.plane(p)[0x80], c.expected[p]) << c.name << " plane " << p;
  }
}

TEST(VgaMemory, Chain4AddressesPlaneByTheLowTwoBits) {
  kbpc::Vga v;
  v.set_bios_mode(0x13);
  // The values run from 1 to 250, so they fit a byte and are never mistaken for cleared memory.
  // Address 321 stores 72 in plane 1 at offset 320.
  for (uint16_t a : {0, 1, 2, 3, 321, 63999}) v.mem_write(a, static_cast<uint8_t>(a % 250 + 1));
  for (uint16_t a : {0, 1, 2, 3, 321, 63999}) {
    EXPECT_EQ(v.plane(a & 3)[a & 0xFFFC], a % 250 + 1) << a;
    EXPECT_EQ(v.mem_read(a), a % 250 + 1) << a;
  }
  EXPECT_EQ(v.plane(1)[1], 0);  // not shifted down: plane 1 holds offset 1 at byte 0
}

TEST(VgaMemory, ModeSet13ClearsMemory) {
  kbpc::Vga v;
  for (int p = 0; p < 4; ++p) std::memset(v.plane(p), 0x77, kbpc::Vga::kPlaneSize);
  v.set_bios_mode(0x13);
  for (int p = 0; p < 4; ++p) {
    // Samples every 997th byte of each plane.
    for (int i = 0; i < kbpc::Vga::kPlaneSize; i += 997) ASSERT_EQ(v.plane(p)[i], 0);
  }
}

// The register states the bulk paths must treat exactly like byte-wise accesses.
struct RegisterState {
  const char* name;
  uint8_t map_mask;
  // FFh takes the whole CPU byte, 00h stores the latches, and anything between mixes the two bit
  // by bit.
  uint8_t bit_mask;
  uint8_t mode;
  uint8_t rotate_op;
  // Planes whose bit is set take their fill from set/reset, which SetUp fixes at 05h, instead of
  // the CPU byte.
  uint8_t enable_set_reset;
  bool chain4;
};

// The names end up in the test names, so they must stay distinct after spaces and punctuation
// become underscores.
const RegisterState kStates[] = {
    {"plain all planes", 0x0F, 0xFF, 0x40, 0, 0, false},
    {"plain planes 1 and 3", 0x0A, 0xFF, 0x40, 0, 0, false},
    {"latched", 0x0F, 0x00, 0x40, 0, 0, false},
    {"latched plane 2", 0x04, 0x00, 0x40, 0, 0, false},
    {"write mode 1", 0x07, 0xFF, 0x41, 0, 0, false},
    {"partial bit mask", 0x0F, 0x5A, 0x40, 0, 0, false},
    {"xor", 0x0F, 0xFF, 0x40, 0x18, 0, false},
    {"set/reset", 0x0F, 0xFF, 0x40, 0, 0x03, false},
    {"chain-4", 0x0F, 0xFF, 0x40, 0, 0, true},
};

// Each register state at each vector width (those the CPU lacks run as its widest).
class VgaBulk : public ::testing::TestWithParam<std::tuple<RegisterState, kbpc::Simd>> {
 protected:
  // Brings both adapters to the same memory, registers and latches, so that any later difference
  // comes from the bulk operation. The tests run their cases one after another without resetting,
  // each starting from the state the last one left.
  void SetUp() override {
    std::mt19937 random(1234);
    for (kbpc::Vga* v : {&bulk_, &single_}) {
      unchain(*v);
      for (int p = 0; p < 4; ++p) {
        // Seeded anew for each adapter and plane: both adapters get equal bytes, while the four
        // planes differ from each other.
        std::mt19937 r(77 + p);
        for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i) v->plane(p)[i] = static_cast<uint8_t>(r());
      }
      const RegisterState& s = state();
      if (s.chain4) seq(*v, 4, 0x0E);
      seq(*v, 2, s.map_mask);
      gc(*v, 0, 0x05);
      gc(*v, 1, s.enable_set_reset);
      gc(*v, 3, s.rotate_op);
      gc(*v, 5, s.mode);
      // Without this read the states that store latches would not have distinct random bytes to
      // store in each plane.
      v->mem_read(0x3333);  // known latches
      gc(*v, 8, s.bit_mask);
    }
    source_.resize(4 * 70000);
    // Somewhat over a third of the bytes are zero, so the skip_zero cases meet both skipped and
    // stored pixels.
    for (auto& b : source_) b = (random() % 3 == 0) ? 0 : static_cast<uint8_t>(random());
  }
  const RegisterState& state() const { return std::get<0>(GetParam()); }
  kbpc::Vga bulk_{std::get<1>(GetParam())};  // at each vector width in turn
  // The reference adapter is driven byte by byte, in scalar mode whatever the width under test.
  kbpc::Vga single_{kbpc::Simd::kScalar};
  std::vector<uint8_t> source_;
};

TEST_P(VgaBulk, FillRowsEqualsByteWrites) {
  struct Case {
    uint16_t offset;
    uint32_t count, rows;
    uint16_t pitch;
  };
  // Covers a wrap past FFFFh, a fill of 65536 bytes from an odd offset, and rows that overlap: in
  // the last case row 0 writes FFFFh and 0, row 1 writes 0 and 1.
  const Case cases[] = {
      {0, 1, 1, 0}, {100, 80, 240, 80}, {0xFFF0, 40, 3, 0x20}, {5, 65536, 1, 0}, {0xFFFF, 2, 2, 1}};
  for (const Case& c : cases) {
    bulk_.mem_fill_rows(c.offset, 0xC3, c.count, c.rows, c.pitch);
    for (uint32_t r = 0; r < c.rows; ++r) {
      for (uint32_t i = 0; i < c.count; ++i)
        single_.mem_write(static_cast<uint16_t>(c.offset + r * c.pitch + i), 0xC3);
    }
    ASSERT_TRUE(same_memory(bulk_, single_)) << state().name << " offset " << c.offset;
  }
}

TEST_P(VgaBulk, FillWordsEqualsByteWrites) {
  struct Case {
    uint16_t offset;
    uint16_t value;
    uint32_t count;
  };
  // A word count of 32768 fills 64 KB; from FFFEh, three words cover FFFEh, FFFFh and 0 to 3.
  const Case cases[] = {{0, 0x1234, 32768}, {0xFFFE, 0xABCD, 3}, {7, 0x5555, 9}};
  for (const Case& c : cases) {
    bulk_.mem_fill_words(c.offset, c.value, c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      // Low byte first: 1234h puts 34h at the offset and 12h after it.
      single_.mem_write(static_cast<uint16_t>(c.offset + 2 * i), c.value & 0xFF);
      single_.mem_write(static_cast<uint16_t>(c.offset + 2 * i + 1), c.value >> 8);
    }
    ASSERT_TRUE(same_memory(bulk_, single_)) << state().name << " offset " << c.offset;
  }
}

TEST_P(VgaBulk, StridedRowWritesEqualByteWrites) {
  struct Case {
    uint16_t offset;
    uint32_t count, rows;
    // Distance between source pixels: 4 picks one plane's pixels out of a linear picture, 1 takes
    // the bytes in sequence.
    int step;
    bool skip_zero;
    size_t source_pitch;
    uint16_t pitch;
  };
  // The counts 15, 16 and 17 lie just below, at and just above a 16-byte block, and 1 leaves
  // nothing but a tail. The cases at FFF8h and FF00h cross the end of memory.
  const Case cases[] = {
      {0, 80, 120, 4, true, 320, 80},    {3, 80, 120, 4, false, 320, 80},
      {9, 17, 5, 4, true, 69, 90},       {11, 16, 4, 4, true, 64, 80},
      {0, 33, 7, 4, false, 133, 80},     {0, 15, 2, 4, true, 60, 80},
      {0xFFF8, 30, 3, 4, true, 121, 80}, {20, 200, 3, 1, false, 200, 80},
      {20, 200, 3, 1, true, 200, 80},    {0xFF00, 300, 1, 1, false, 0, 0},
      {40, 1, 9, 4, true, 5, 80},
  };
  for (const Case& c : cases) {
    const uint8_t* s = source_.data();
    bulk_.mem_write_rows(c.offset, s, c.count, c.step, c.skip_zero, c.rows, c.source_pitch,
                         c.pitch);
    for (uint32_t r = 0; r < c.rows; ++r) {
      for (uint32_t i = 0; i < c.count; ++i) {
        const uint8_t v = s[r * c.source_pitch + i * c.step];
        // Zero is judged on the source byte, not on what would be stored. With bit mask 0 a zero
        // pixel would still write the latches, so skipping it makes a visible difference.
        if (!c.skip_zero || v != 0)
          single_.mem_write(static_cast<uint16_t>(c.offset + r * c.pitch + i), v);
      }
    }
    ASSERT_TRUE(same_memory(bulk_, single_))
        << state().name << " offset " << c.offset << " count " << c.count;
  }
}

TEST_P(VgaBulk, CopyRowsEqualsReadThenWrite) {
  struct Case {
    uint16_t destination, source;
    uint32_t count, rows;
    uint16_t pitch;
  };
  // Bytes move in ascending order, one at a time. Copying 90 to 100 therefore reads back bytes it
  // has just written, repeating the first ten. In the case from 0 to 80, each row's source is the
  // row written before it, so row 0 spreads downwards in a plain copy.
  const Case cases[] = {
      {19200, 0, 19200, 1, 0},    {100, 90, 50, 4, 80},       // overlapping, forwards
      {90, 100, 50, 4, 80},       {0xFFF0, 0x10, 40, 2, 80},  // wrapping
      {80, 0, 80, 100, 80},                                   // rows overlap each other
      {0x20, 0xFFF0, 0x30, 1, 0},
  };
  for (const Case& c : cases) {
    bulk_.mem_copy_rows(c.destination, c.source, c.count, c.rows, c.pitch);
    for (uint32_t r = 0; r < c.rows; ++r) {
      for (uint32_t i = 0; i < c.count; ++i) {
        // The read matters even where its value is ignored: it refills the latches, which the
        // latched states and write mode 1 then store.
        const uint8_t v = single_.mem_read(static_cast<uint16_t>(c.source + r * c.pitch + i));
        single_.mem_write(static_cast<uint16_t>(c.destination + r * c.pitch + i), v);
      }
    }
    ASSERT_TRUE(same_memory(bulk_, single_)) << state().name << " destination " << c.destination;
  }
}

INSTANTIATE_TEST_SUITE_P(States, VgaBulk,
                         ::testing::Combine(::testing::ValuesIn(kStates),
                                            ::testing::ValuesIn(kbpc::kSimdLevels)),
                         [](const auto& info) {
                           std::string n = std::string(std::get<0>(info.param).name) + " " +
                                           kbpc::simd_name(std::get<1>(info.param));
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameterized test name.
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// The strided store reads no source byte beyond the last pixel it needs: a picture may end
// right at the end of its memory.
TEST(VgaMemory, StridedStoreReadsNothingPastTheLastPixel) {
  const long page = sysconf(_SC_PAGESIZE);
  auto* area = static_cast<uint8_t*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  // Any access to the second page now faults, so reading even one byte too far ends the test.
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  // Nonzero, so that skip_zero does not skip the pixels and the last one can be checked.
  std::memset(area, 9, page);
  struct Case {
    uint32_t count;
    int column;  // the pass: first source column
    bool skip_zero;
  };
  const Case cases[] = {{80, 3, true},   {80, 3, false}, {17, 1, true},   {40, 0, true},
                        {100, 2, false}, {64, 3, true},  {128, 1, false}, {32, 3, true}};
  for (kbpc::Simd simd : kbpc::kSimdLevels) {
    for (const Case& c : cases) {
      // The last pixel of the pass is the last byte before the guard page.
      kbpc::Vga v(simd);
      unchain(v);
      // Pixel count - 1 lies at area + page - 1. For count 80 the source starts 316 bytes before
      // that, and loading four whole bytes at the last pixel would touch the guard page.
      const uint8_t* source = area + page - 1 - 4 * (c.count - 1);
      // Checks that the columns before the pass also fit in the readable page.
      ASSERT_GE(source, area + c.column);
      v.mem_write_from(0, source, c.count, 4, c.skip_zero);
      EXPECT_EQ(v.plane(0)[c.count - 1], 9) << kbpc::simd_name(simd) << " count " << c.count;
    }
  }
  munmap(area, 2 * page);
}
