// A test fixture that installs a failed-allocation report of its own, which
// keeps every size it is given, and removes it again after the test. Header
// only: the memory room's tests link nothing but the room and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory/Memory.h"

namespace Testing {

class CAllocationReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    Reported().clear();
    CBase::SetAllocationFailureReport(KeepReportedSize);
  }
  void TearDown() override { CBase::SetAllocationFailureReport(nullptr); }

  // A block of 4096 bytes that was just had: it must be there and writable
  // to its end, and no report made. Frees it with MemFree.
  static void ExpectUsableAndUnreported(void* block) {
    ASSERT_NE(nullptr, block);
    auto* bytes = static_cast<unsigned char*>(block);
    std::memset(bytes, 0xAB, 4096);
    EXPECT_EQ(0xAB, bytes[4095]);
    CBase::MemFree(block);
    EXPECT_TRUE(Reported().empty());
  }

  // The sizes reported since the test began, in order.
  static std::vector<unsigned long long>& Reported() {
    static std::vector<unsigned long long> sizes;
    return sizes;
  }

private:
  static void KeepReportedSize(unsigned long long size) { Reported().push_back(size); }
};

}  // namespace Testing
