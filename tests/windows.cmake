# The tests of the Windows build. The unit tests are built for Windows and run
# under Wine; the end-to-end and crash tests are built for this machine (a
# build of their own under host/) and drive kvo.exe under Wine from here.
include(GoogleTest)
include(ExternalProject)

# GoogleTest from its sources, built with the cross compiler.
set(KVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
    set_property(TARGET ${library} APPEND PROPERTY COMPILE_OPTIONS -w) # not our code
endforeach()

# Every test needs the warm Wine server; the last one ends it.
add_test(NAME wine_start COMMAND ${CMAKE_BINARY_DIR}/wine-run cmd /c exit)
add_test(NAME wine_stop COMMAND ${KVO_WINESERVER} -k)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine LABELS wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine
                     ENVIRONMENT WINEPREFIX=${KVO_WINE_PREFIX})

add_library(kvo_test_support STATIC
    support/console_capture.cc
    support/fake_clock.cc
    support/file_bytes.cc
    support/hand_over.cc
    support/scratch_win32.cc
    support/system_faults.cc
    support/system_faults_win32.cc
)
target_include_directories(kvo_test_support PUBLIC support)
target_link_libraries(kvo_test_support PUBLIC kvo_core GTest::gtest GTest::gmock)

# Unit tests call the program's operations in-process, under Wine.
add_executable(kvo_unit_tests
    unit/address_test.cc
    unit/check_report_test.cc
    unit/day_random_test.cc
    unit/list_link_test.cc
    unit/net_mail_test.cc
    unit/path_test.cc
    unit/send_list_test.cc
    unit/semaphore_win32_test.cc
    unit/text_stream_test.cc
    unit/win32_files_test.cc
    unit/xfer_list_test.cc
)
target_link_libraries(kvo_unit_tests PRIVATE kvo_test_support GTest::gtest_main)
gtest_discover_tests(kvo_unit_tests DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine)

# Every system call of a few representative runs failed in turn, under Wine.
add_executable(kvo_sweep_tests sweep/sweep_test.cc)
target_link_libraries(kvo_sweep_tests PRIVATE kvo_test_support GTest::gtest_main)
gtest_discover_tests(kvo_sweep_tests DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine TIMEOUT 600)

# Holds the lock for the lock tests, as a copy of KVO would.
add_executable(kvo_lock_holder support/lock_holder.cc)
target_link_libraries(kvo_lock_holder PRIVATE kvo_core)

# The drivers, built for this machine with its own compiler.
ExternalProject_Add(kvo_drivers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host
    CMAKE_ARGS -DKVO_DRIVE_BINARY=$<TARGET_FILE:kvo>
               -DKVO_DRIVE_EMULATOR=${CMAKE_BINARY_DIR}/wine-run
               -DKVO_DRIVE_LOCK_HOLDER=$<TARGET_FILE:kvo_lock_holder>
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DKVO_WERROR=${KVO_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS kvo kvo_lock_holder)
set(host_tests ${CMAKE_BINARY_DIR}/host/tests/CTestTestfile.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/host_tests.cmake
     "if(EXISTS \"${host_tests}\")\n  include(\"${host_tests}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/host_tests.cmake)

# The Windows package holds what the README's Windows section names.
add_test(NAME install_zip COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/zip_test.sh
                                  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(install_zip PROPERTIES LABELS install TIMEOUT 300 FIXTURES_REQUIRED wine)

# What does not apply to the Windows build, said where the results are shown.
foreach(skipped
        "unit_file_ops_test: its cases make POSIX links, FIFOs, modes and /dev/shm files and use the POSIX path translation; win32_files_test.cc has the Windows forms of its promises"
        "unit_semaphore_test: a Win32 mutex belongs to a thread and is no file; semaphore_win32_test.cc has the Windows forms, the lock tests the processes"
        "fault_tests: the fault shim is preloaded into an ELF binary (LD_PRELOAD), which Wine's kvo.exe is not"
        "install_package install_man_page install_units install_cron ftp_pickup fidonet_round_trip: the Debian package, man page, systemd and cron units and the FidoNet tools are the Linux installation"
        "bench_smoke: the benchmarks measure the Linux build")
    string(REGEX REPLACE ":.*" "" name "${skipped}")
    string(REPLACE " " "_" name "${name}")
    add_test(NAME not_on_windows.${name}
             COMMAND ${CMAKE_COMMAND} -E echo "not for the Windows build: ${skipped}")
    set_tests_properties(not_on_windows.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "not for the"
                         LABELS skipped)
endforeach()
