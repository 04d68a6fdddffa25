// DOS far memory against its limit.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos_memory.h"
#include "test_host.h"

namespace {

using kbpc::DosMemory;

struct AllocCase {
  const char* name;
  uint32_t limit;
  std::vector<uint32_t> sizes;
  std::vector<bool> fits;
};

class MemoryLimit : public ::testing::TestWithParam<AllocCase> {};

TEST_P(MemoryLimit, AllocationsFitUnderTheLimitInParagraphs) {
  const AllocCase& c = GetParam();
  DosMemory mem(c.limit);
  for (size_t i = 0; i < c.sizes.size(); ++i) {
    void* block = mem.allocate(c.sizes[i]);
    EXPECT_EQ(block != nullptr, c.fits[i]) << c.name << " allocation " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryLimit,
    ::testing::Values(AllocCase{"exactly_the_limit", 1024, {1024}, {true}},
                      AllocCase{"one_byte_over", 1024, {1025}, {false}},
                      AllocCase{"paragraph_rounding", 48, {17, 17, 1}, {true, false, true}},
                      AllocCase{"failure_leaves_room", 100, {90, 20, 10}, {true, false, false}},
                      AllocCase{"zero_bytes", 16, {0, 16}, {true, true}},
                      AllocCase{"font_blocks",
                                600 * 1024,
                                {768, 256 * 225, 768, 256 * 400},
                                {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DosMemory, FreeGivesTheRoomBack) {
  DosMemory mem(64);
  void* a = mem.allocate(64);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(mem.allocate(16), nullptr);
  EXPECT_TRUE(mem.release(a));
  EXPECT_FALSE(mem.release(a)) << "a block is released once";
  EXPECT_NE(mem.allocate(64), nullptr);
}

TEST(DosMemory, ResizeKeepsContentsAndFailsUnderTheLimitKeepingTheBlock) {
  DosMemory mem(2048);
  auto* a = static_cast<uint8_t*>(mem.allocate(1084));
  ASSERT_NE(a, nullptr);
  std::memset(a, 0x5A, 1084);
  EXPECT_EQ(mem.resize(a, 4096), nullptr);
  EXPECT_EQ(mem.block_size(a), 1084u) << "the failed resize keeps the block";
  auto* b = static_cast<uint8_t*>(mem.resize(a, 2048));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 1084; ++i) ASSERT_EQ(b[i], 0x5A) << i;
  for (int i = 1088; i < 2048; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(mem.used_bytes(), 2048u);
  auto* c = static_cast<uint8_t*>(mem.resize(b, 16));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(mem.used_bytes(), 16u);
  EXPECT_EQ(mem.resize(nullptr, 16), nullptr);
}

TEST(DosMemoryMachine, ConfiguredLimitMakesTheProgramsAllocationFail) {
  kbpc::MachineConfig cfg;
  cfg.memory_limit_bytes = 1000;
  kbpc::Machine m{cfg};
  m.run([&] {
    void* a = dos_alloc(768);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(dos_alloc(256), nullptr);
    dos_free(a);
    dos_free(a);  // a second release of the same block is ignored
    EXPECT_NE(dos_alloc(992), nullptr);
    return 0;
  });
}

}  // namespace
