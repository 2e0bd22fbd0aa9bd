# Running the cross-built programs under Wine: every built program (tests,
# test discovery) starts through build/wine-run, which keeps one warm Wine
# prefix inside the build tree.
find_program(KVO_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KVO_WINE NAMES wine64 wine)
find_program(KVO_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
if(NOT KVO_WINE OR NOT KVO_WINESERVER)
    message(FATAL_ERROR "Wine (wine64, wineserver) is needed to run the Windows build's tests")
endif()
set(KVO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# Seconds the server stays after its last program; the tests' cleanup ends it.
set(KVO_WINE_PERSIST 60)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
