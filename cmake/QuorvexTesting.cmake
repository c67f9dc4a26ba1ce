include(GoogleTest)

# quorvex_add_test(<name> SOURCES ... LINKS ... [LABELS ...] [ENV VAR=value...] [OWN_MAIN]): a GoogleTest program registered with CTest.
# Every test runs with TZ=UTC, a private HOME/XDG tree and its own log file, so nothing leaks into
# the developer's real folders.
function(quorvex_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quorvex_options quorvex_test_support GTest::gtest GTest::gmock ${ARG_LINKS})
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    # Tests run through `env` so each sees the variables above: ctest's ENVIRONMENT property does
    # not survive gtest_discover_tests as a list.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "/usr/bin/env;TZ=UTC;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${home}/.runtime;QUORVEX_LOG_FILE=${home}/quorvex-test.log;QUORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;${ARG_ENV}")
    file(MAKE_DIRECTORY ${home}/.runtime)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABELS}"
    )
endfunction()
