include(GoogleTest)

# quorvex_add_test(<name> SOURCES ... LINKS ... [LABELS ...] [OWN_MAIN]): a GoogleTest program registered with CTest.
# Every test runs with TZ=UTC, a private HOME/XDG tree and its own log file, so nothing leaks into
# the developer's real folders.
function(quorvex_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LINKS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quorvex_options quorvex_test_support GTest::gtest GTest::gmock ${ARG_LINKS})
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${ARG_LABELS}"
            ENVIRONMENT "TZ=UTC;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;QUORVEX_LOG_FILE=${home}/quorvex-test.log;QUORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    )
endfunction()
