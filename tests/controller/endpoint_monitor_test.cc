/*
 * Checks which endpoint identifiers yield a monitor: one without a brace, or with nothing after
 * it, gives null.
 */
#include "controller/endpoint_monitor.h"

#include <gtest/gtest.h>

namespace zorvamx::controller {
namespace {

TEST(EndpointMonitorTest, CreatedOnlyWhenAPathIsFormed) {
  EXPECT_NE(CreateEndpointMonitor(L"{0.0.0.00000000}.{1}", 0.0f), nullptr);
  EXPECT_EQ(CreateEndpointMonitor(L"no brace", 0.0f), nullptr);
  EXPECT_EQ(CreateEndpointMonitor(L"ends in {", 0.0f), nullptr);
}

}  // namespace
}  // namespace zorvamx::controller
