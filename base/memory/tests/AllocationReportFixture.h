// A test fixture that installs a failed-allocation report of its own, which
// keeps every size it is given, and removes it again after the test. Header
// only: the memory room's tests link nothing but the room and GoogleTest.
#pragma once

#include <gtest/gtest.h>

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

  // The sizes reported since the test began, in order.
  static std::vector<unsigned long long>& Reported() {
    static std::vector<unsigned long long> sizes;
    return sizes;
  }

private:
  static void KeepReportedSize(unsigned long long size) { Reported().push_back(size); }
};

}  // namespace Testing
