// The cases clear the vendor key; an installed enhancement's settings there
// are kept aside for the run and put back after it.
#pragma once

#include <gtest/gtest.h>

#include "vendor_key_win.h"

class VendorKeyAside : public ::testing::Environment {
 public:
  void SetUp() override { zorvamx::platform::vendor_key::SetAside(); }
  void TearDown() override { zorvamx::platform::vendor_key::PutBack(); }
};
