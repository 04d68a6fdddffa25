// Register files of the virtual VGA: index/data pairs, write protection, the attribute
// controller's flip-flop, misc output and the DAC's index rules.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vga_test_util.h"

TEST(VgaRegisters, IndexDataPairsReadBack) {
  kbpc::Vga v;
  struct Case {
    uint16_t index_port;
    uint8_t index;
    uint8_t value;
  };
  const Case cases[] = {{0x3C4, 0x02, 0x05}, {0x3C4, 0x04, 0x06}, {0x3CE, 0x04, 0x02},
                        {0x3CE, 0x08, 0x3C}, {0x3D4, 0x13, 0x50}, {0x3D4, 0x0C, 0x4B}};
  // The data port is always the index port plus one. One adapter serves all cases, so the
  // accessors below also show that later writes to other registers left the earlier values alone.
  for (const Case& c : cases) {
    v.port_write(c.index_port, c.index);
    v.port_write(c.index_port + 1, c.value);
    EXPECT_EQ(v.port_read(c.index_port), c.index);
    EXPECT_EQ(v.port_read(c.index_port + 1), c.value)
        << std::hex << c.index_port << " " << int(c.index);
  }
  EXPECT_EQ(v.sequencer_reg(2), 0x05);
  EXPECT_EQ(v.graphics_reg(8), 0x3C);
  EXPECT_EQ(v.crtc_reg(0x13), 0x50);
}

TEST(VgaRegisters, MiscOutputWrittenAt3C2ReadAt3CC) {
  kbpc::Vga v;
  v.port_write(0x3C2, 0xE3);
  EXPECT_EQ(v.port_read(0x3CC), 0xE3);
  EXPECT_EQ(v.misc_output(), 0xE3);
  EXPECT_NE(v.port_read(0x3C2), 0xE3);  // 3C2h reads input status 0, not the misc register
}

TEST(VgaRegisters, ProtectBitGuardsCrtcRegisters0To7) {
  struct Case {
    uint8_t index;
    bool writable_when_protected;
  };
  const Case cases[] = {{0x00, false}, {0x03, false}, {0x06, false}, {0x08, true},
                        {0x09, true},  {0x13, true},  {0x12, true}};
  for (const Case& c : cases) {
    kbpc::Vga v;
    v.set_bios_mode(0x13);
    crtc(v, 0x11, 0x8E);  // protect on
    const uint8_t before = crtc_get(v, c.index);
    // Flipping bits makes the new value differ from the old one whatever the register held, so a
    // write that gets through cannot go unnoticed.
    crtc(v, c.index, static_cast<uint8_t>(before ^ 0x21));
    EXPECT_EQ(crtc_get(v, c.index), c.writable_when_protected ? (before ^ 0x21) : before)
        << "register " << int(c.index);
    // Register 11h lies outside the protected range; otherwise the protection could not be lifted
    // again.
    crtc(v, 0x11, 0x0E);  // protect off
    crtc(v, c.index, 0x5A);
    EXPECT_EQ(crtc_get(v, c.index), 0x5A) << "register " << int(c.index);
  }
}

TEST(VgaRegisters, ProtectedRegister7KeepsOnlyLineCompareBitWritable) {
  kbpc::Vga v;
  v.set_bios_mode(0x13);
  crtc(v, 0x11, 0x0E);
  crtc(v, 0x07, 0x1F);
  crtc(v, 0x11, 0x8E);
  crtc(v, 0x07, 0xE0);  // bit 4 cleared, others changed
  // Bit 4 is the line compare bit and follows the write, going to 0. The other seven keep their
  // value, so 1Fh becomes 0Fh although the write had bits 5 to 7 set.
  EXPECT_EQ(crtc_get(v, 0x07), 0x0F);
}

TEST(VgaRegisters, AttributeFlipFlopAlternatesAndIsResetByInputStatus) {
  kbpc::Vga v;
  // Puts the flip-flop in a known state, so that the first write below is an index.
  v.read_input_status(false);
  v.port_write(0x3C0, 0x33);  // index 13h with the display-enable bit
  v.port_write(0x3C0, 0x04);  // data
  EXPECT_EQ(v.attribute_reg(0x13), 0x04);
  v.port_write(0x3C0, 0x32);  // the next write is an index again
  v.port_write(0x3C0, 0x07);
  EXPECT_EQ(v.attribute_reg(0x12), 0x07);
  EXPECT_EQ(v.attribute_reg(0x13), 0x04);

  // Half a pair, then a read of 3DAh: the next write is taken as an index.
  v.port_write(0x3C0, 0x33);
  // The reset happens with the argument true here and false above, so it does not depend on
  // retrace.
  v.read_input_status(true);
  v.port_write(0x3C0, 0x33);
  v.port_write(0x3C0, 0x06);
  EXPECT_EQ(v.attribute_reg(0x13), 0x06);
  // Reading 3C0h gives back the index together with its display-enable bit, and 3C1h the data of
  // that register.
  EXPECT_EQ(v.port_read(0x3C0), 0x33);
  EXPECT_EQ(v.port_read(0x3C1), 0x06);
}

TEST(VgaRegisters, InputStatusRetraceBit) {
  kbpc::Vga v;
  EXPECT_EQ(v.read_input_status(true) & 0x08, 0x08);
  EXPECT_EQ(v.read_input_status(false) & 0x08, 0x00);
}

TEST(VgaDac, WriteIndexAdvancesAfterBlueAndMasksTo6Bits) {
  kbpc::Vga v;
  v.port_write(0x3C8, 10);
  // Colour 11 checks the masking: FFh keeps its low six bits and becomes 63, 40h has none of them
  // and becomes 0.
  const uint8_t data[] = {1, 2, 3, 0xFF, 0x40, 63, 7};
  for (uint8_t b : data) v.port_write(0x3C9, b);
  EXPECT_EQ(v.dac_colour(10), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(v.dac_colour(11), (std::array<uint8_t, 3>{63, 0, 63}));
  // Colour 12 has only its red component sent: it is not stored yet.
  EXPECT_EQ(v.port_read(0x3C8), 12);
  // The 7 is held back until green and blue arrive, then the three are stored together.
  EXPECT_NE(v.dac_colour(12)[0], 7);
  v.port_write(0x3C9, 8);
  v.port_write(0x3C9, 9);
  EXPECT_EQ(v.dac_colour(12), (std::array<uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(v.port_read(0x3C8), 13);
}

TEST(VgaDac, NewWriteIndexStartsAtRedAgain) {
  kbpc::Vga v;
  v.port_write(0x3C8, 5);
  v.port_write(0x3C9, 30);
  v.port_write(0x3C9, 31);
  v.port_write(0x3C8, 6);  // abandons the half-written colour 5
  v.port_write(0x3C9, 1);
  v.port_write(0x3C9, 2);
  v.port_write(0x3C9, 3);
  EXPECT_EQ(v.dac_colour(6), (std::array<uint8_t, 3>{1, 2, 3}));
  // Red 30 and green 31 were sent for colour 5 but no blue, so none of it may have been stored.
  EXPECT_NE(v.dac_colour(5)[0], 30);
}

TEST(VgaDac, ReadIndexIsSeparateFromWriteIndex) {
  kbpc::Vga v;
  v.port_write(0x3C8, 200);
  // Two full colours fill 200 and 201 and leave the write index at 202.
  for (uint8_t b : {10, 20, 30, 11, 21, 31}) v.port_write(0x3C9, b);
  v.port_write(0x3C7, 200);
  EXPECT_EQ(v.port_read(0x3C7) & 3, 3);  // DAC state: reading
  // Writing continues at 202 while reading runs from 200.
  v.port_write(0x3C9, 12);
  // Braced initialisers are evaluated from left to right, so the three reads come in the order
  // red, green, blue. They fall between the components of colour 202, which shows that reading and
  // writing keep separate component positions as well as separate indices.
  const uint8_t first[] = {v.port_read(0x3C9), v.port_read(0x3C9), v.port_read(0x3C9)};
  v.port_write(0x3C9, 22);
  v.port_write(0x3C9, 32);
  const uint8_t second[] = {v.port_read(0x3C9), v.port_read(0x3C9), v.port_read(0x3C9)};
  EXPECT_EQ(first[0], 10);
  EXPECT_EQ(first[1], 20);
  EXPECT_EQ(first[2], 30);
  EXPECT_EQ(second[0], 11);
  EXPECT_EQ(second[2], 31);
  EXPECT_EQ(v.dac_colour(202), (std::array<uint8_t, 3>{12, 22, 32}));
  v.port_write(0x3C8, 0);
  EXPECT_EQ(v.port_read(0x3C7) & 3, 0);  // DAC state: writing
}

TEST(VgaDac, IndexWrapsFrom255To0) {
  kbpc::Vga v;
  v.port_write(0x3C8, 255);
  for (uint8_t b : {1, 2, 3, 4, 5, 6}) v.port_write(0x3C9, b);
  EXPECT_EQ(v.dac_colour(255), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(v.dac_colour(0), (std::array<uint8_t, 3>{4, 5, 6}));
  v.port_write(0x3C7, 255);
  // Steps over the three components of colour 255; the next read must come from colour 0.
  for (int i = 0; i < 3; ++i) v.port_read(0x3C9);
  EXPECT_EQ(v.port_read(0x3C9), 4);
}

TEST(VgaDac, BlockWriteEqualsSingleWrites) {
  struct Case {
    uint8_t start;
    int lead;  // components sent singly first (a colour already begun)
    int count;
  };
  // Covers the whole palette, 250 with ten colours running over into 0 to 3, and blocks that begin
  // or end inside a colour. With start 3, lead 2 and count 20, the first block byte completes
  // colour 3, the next 18 fill six colours and one component is left over.
  const Case cases[] = {{0, 0, 768}, {1, 0, 765}, {7, 0, 3}, {250, 0, 30}, {3, 2, 20}, {9, 1, 4}};
  for (kbpc::Simd simd : kbpc::kSimdLevels) {
    for (const Case& c : cases) {
      std::vector<uint8_t> data(c.lead + c.count);
      // Many of these values exceed 63, so the block path must mask to 6 bits as well: i = 2 gives
      // 79, stored as 15.
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
      kbpc::Vga single(simd), block(simd);
      for (kbpc::Vga* v : {&single, &block}) {
        v->port_write(0x3C8, c.start);
        for (int i = 0; i < c.lead; ++i) v->port_write(0x3C9, data[i]);
      }
      for (int i = 0; i < c.count; ++i) single.port_write(0x3C9, data[c.lead + i]);
      block.port_write_block(0x3C9, data.data() + c.lead, c.count);
      for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(single.dac_colour(i), block.dac_colour(i))
            << "start " << int(c.start) << " colour " << i << " " << kbpc::simd_name(simd);
      }
      // Equal indices are not enough, since a component still waiting for its colour to complete
      // shows in neither the index nor the stored colours. The three further writes bring it out:
      // after start 9, lead 1 and count 4, the first completes colour 10 and the other two begin
      // colour 11.
      EXPECT_EQ(single.port_read(0x3C8), block.port_read(0x3C8));
      // Both continue alike: the next component lands in the same place.
      single.port_write(0x3C9, 1);
      block.port_write(0x3C9, 1);
      single.port_write(0x3C9, 2);
      block.port_write(0x3C9, 2);
      single.port_write(0x3C9, 3);
      block.port_write(0x3C9, 3);
      for (int i = 0; i < 256; ++i) ASSERT_EQ(single.dac_colour(i), block.dac_colour(i));
    }
  }
}

TEST(VgaDac, BlockReadEqualsSingleReads) {
  kbpc::Vga a, b;
  for (kbpc::Vga* v : {&a, &b}) {
    v->port_write(0x3C8, 0);
    for (int i = 0; i < 768; ++i) v->port_write(0x3C9, static_cast<uint8_t>(i % 64));
    // Twelve components from colour 254 cover 254, 255, 0 and 1, so the block read has to wrap.
    // The values expected are 58 to 63, then 0 to 5.
    v->port_write(0x3C7, 254);
  }
  std::vector<uint8_t> single(12), block(12);
  for (auto& x : single) x = a.port_read(0x3C9);
  b.port_read_block(0x3C9, block.data(), 12);
  EXPECT_EQ(single, block);
}
