# zorvamx_discover_tests(<executable> [<property> <value>]...)
#
# Each GoogleTest case of <executable> as a test of its own, found when the
# test runs. Plain names ("Suite.Test/Case"): a printed parameter would put
# its bytes, addresses included, into the test's name. The arguments after
# the executable are more test properties (a longer TIMEOUT, say).
#
# On Windows (and under Wine) every case shares the machine's one registry,
# so the cases run one at a time there.
include(GoogleTest)
set(ZORVAMX_TEST_PROPERTIES TIMEOUT 120)
if(WIN32)
  list(APPEND ZORVAMX_TEST_PROPERTIES RUN_SERIAL TRUE)
endif()
function(zorvamx_discover_tests name)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES ${ZORVAMX_TEST_PROPERTIES} ${ARGN})
endfunction()
