# The end-to-end and crash tests as drivers of a Windows build: built for this
# machine, they start KVO_DRIVE_BINARY (kvo.exe) and the lock holder through
# KVO_DRIVE_EMULATOR (Wine).
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(kvo_process_support STATIC support/kvo_process.cc support/file_bytes.cc
                                           support/hand_over.cc support/scratch.cc)
target_include_directories(kvo_process_support PUBLIC support)
target_link_libraries(kvo_process_support PUBLIC GTest::gtest GTest::gmock)
target_compile_definitions(kvo_process_support PRIVATE
    KVO_BINARY="${KVO_DRIVE_BINARY}" KVO_EMULATOR="${KVO_DRIVE_EMULATOR}"
    KVO_LOCK_HOLDER="${KVO_DRIVE_LOCK_HOLDER}")

add_executable(kvo_e2e_tests ${KVO_E2E_SOURCES})
target_link_libraries(kvo_e2e_tests PRIVATE kvo_process_support GTest::gtest_main)
# No shim is preloaded into kvo.exe; the tests that need one skip under Wine.
target_compile_definitions(kvo_e2e_tests PRIVATE KVO_FAULT_SHIM="")
gtest_discover_tests(kvo_e2e_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX wine.
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine)

add_executable(kvo_crash_tests crash/crash_test.cc)
target_link_libraries(kvo_crash_tests PRIVATE kvo_process_support GTest::gtest_main)
gtest_discover_tests(kvo_crash_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX wine.
                     PROPERTIES TIMEOUT 600 LABELS "wine;crash" FIXTURES_REQUIRED wine)
