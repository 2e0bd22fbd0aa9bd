# Runs one fuzz target for a bounded time: new inputs go to a work corpus, the
# committed seeds are only read. Any crash, leak or sanitizer report fails.
file(MAKE_DIRECTORY "${WORK}")
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=${MAX_LEN} -print_final_stats=1 "${WORK}" "${SEEDS}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed with ${result}")
endif()
