# Runs KVO on a fresh copy of the bundled example host and shows what it made.
# Called by the demo target with KVO, SOURCE and DEMO set.
file(REMOVE_RECURSE "${DEMO}")
file(COPY "${SOURCE}/examples/host/" DESTINATION "${DEMO}")
file(MAKE_DIRECTORY "${DEMO}/sem")

message("\n== KVO runs in ${DEMO} (KVO_ROOT=${DEMO}) ==\n")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "KVO_ROOT=${DEMO}" "KVO_SEM_DIR=${DEMO}/sem" "${KVO}"
    WORKING_DIRECTORY "${DEMO}"
    RESULT_VARIABLE result)
message("\n== kvo exited with ${result} ==\n")

file(GLOB_RECURSE made RELATIVE "${DEMO}" "${DEMO}/Morlo/*")
list(SORT made)
message("Files of the example host now:")
foreach(file IN LISTS made)
    message("  ${file}")
endforeach()
file(GLOB lists "${DEMO}/Morlo/Outbound/h.*")
foreach(list IN LISTS lists)
    file(READ "${list}" content)
    string(REPLACE "\r" "" content "${content}")
    get_filename_component(name "${list}" NAME)
    message("\nTransfer list ${name}:\n${content}")
endforeach()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "kvo failed")
endif()
