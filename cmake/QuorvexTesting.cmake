include(GoogleTest)

# quorvex_isolate_test_program(<target> [VAR=value...]): the target's tests run with TZ=UTC, a
# private HOME/XDG tree, a temporary folder (TMPDIR) and a runtime folder of their own, no session
# bus and their own log file (one per test process, per_process_log_file.cpp), plus the variables
# given. The programs the tests start inherit all of it: a window a test kills cannot remove its
# temporary folder, which then stays in the build instead of the machine's /tmp. Tests run through
# `env`: ctest's ENVIRONMENT property does not survive gtest_discover_tests as a list.
# The runtime folder is owner-only, as a session's is (Qt ignores another and falls back to one
# under the temporary folder), and has a short name outside the home: the window's
# single-instance socket goes there, and a local socket's path is limited to 107 bytes.
# The session bus's address names nothing: without any address libdbus starts a bus itself by
# forking the window's process (Qt's accessibility bridge asks for it), and under AddressSanitizer
# that child can wait forever for an allocator lock another thread held at the fork, so the
# window never shows.
function(quorvex_isolate_test_program name)
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    string(MD5 key ${name})
    string(SUBSTRING ${key} 0 8 key)
    set(runtime ${CMAKE_BINARY_DIR}/run/${key})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "/usr/bin/env;TZ=UTC;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${runtime};DBUS_SESSION_BUS_ADDRESS=unix:path=${runtime}/no-session-bus;TMPDIR=${home}/.tmp;QUORVEX_LOG_FILE=${home}/quorvex-test.log;QUORVEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;${ARGN}")
    file(MAKE_DIRECTORY ${home}/.tmp ${runtime})
    file(CHMOD ${runtime} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# The programs marked THREADED (suites that run work on several threads), built alone by this
# target for `./run test --tsan`. A ThreadSanitizer build registers no other test.
add_custom_target(quorvex_threaded_tests)

# quorvex_add_test(<name> SOURCES ... LINKS ... [LABELS ...] [ENV VAR=value...] [OWN_MAIN]
#                  [THREADED] [SERIAL] [SERIAL_TESTS <gtest filter>] [TIMED_TESTS <gtest filter>]):
# a GoogleTest program registered with CTest. Every test runs isolated
# (quorvex_isolate_test_program), so nothing leaks into the developer's real folders. SERIAL tests
# run alone on an X server of their own (tests/support/process/own_x_server.sh), beside the rest of
# the suite: typing and focus changes need their window to stay the active one, which other
# programs' windows on the suite's one X server would take. SERIAL_TESTS names the program's tests
# that so run alone (those that need their window active, or read what the X server shows, which
# another program's window could cover); the others run on the suite's server. TIMED_TESTS names
# the tests that time the program (how long its event loop stalls, how its clock runs): they run
# with the machine to themselves, as other tests would slow the program. The test
# "window_tests_run_alone" holds sources to these rules.
function(quorvex_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN;THREADED;SERIAL" "SERIAL_TESTS;TIMED_TESTS" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/process/per_process_log_file.cpp)
    target_link_libraries(${name} PRIVATE quorvex_options quorvex_test_support GTest::gtest GTest::gmock ${ARG_LINKS})
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    quorvex_isolate_test_program(${name} ${ARG_ENV})
    if(ARG_THREADED)
        add_dependencies(quorvex_threaded_tests ${name})
    elseif(QUORVEX_TSAN)
        return()
    endif()
    set(alone "${ARG_SERIAL_TESTS}")
    if(ARG_SERIAL)
        set(alone "*")
    endif()
    set(apart "${alone}")
    if(ARG_TIMED_TESTS)
        string(JOIN ":" apart ${alone} ${ARG_TIMED_TESTS})
    endif()
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source "${source}" ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY QUORVEX_TEST_SOURCES "${name}|${apart}|${source}")
    endforeach()
    if(apart STREQUAL "")
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${ARG_LABELS}"
        )
        return()
    endif()
    if(ARG_TIMED_TESTS)
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${ARG_TIMED_TESTS}"
            PROPERTIES LABELS "${ARG_LABELS}" RUN_SERIAL TRUE
        )
    endif()
    if(NOT alone STREQUAL "" AND NOT ARG_TIMED_TESTS STREQUAL "*")
        # These start their own X server (QUORVEX_OWN_X_SERVER); the script passes the other tests,
        # and the listing of the tests, straight on.
        get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
            "${emulator};${PROJECT_SOURCE_DIR}/tests/support/process/own_x_server.sh")
        set(filter "${alone}")
        if(ARG_TIMED_TESTS)
            set(filter "${alone}-${ARG_TIMED_TESTS}")
        endif()
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${filter}"
            PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT QUORVEX_OWN_X_SERVER=1
        )
    endif()
    if(NOT ARG_SERIAL AND NOT ARG_TIMED_TESTS STREQUAL "*")
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "-${apart}"
            PROPERTIES LABELS "${ARG_LABELS}"
        )
    endif()
endfunction()

# quorvex_add_window_tests_check(): once every test program is declared, the test
# "window_tests_run_alone" (CheckWindowTestsRunAlone.cmake) keeps the rule above true for tests
# added later: a source that waits for its window to be active or reads the focus ring belongs to
# tests that run alone. It reads the sources when it runs, so an edit needs no new configure.
function(quorvex_add_window_tests_check)
    if(QUORVEX_TSAN)
        return()
    endif()
    get_property(lines GLOBAL PROPERTY QUORVEX_TEST_SOURCES)
    list(JOIN lines "\n" text)
    set(list ${CMAKE_BINARY_DIR}/test-sources-run-alone.txt)
    file(WRITE ${list} "${text}\n")
    add_test(NAME window_tests_run_alone
        COMMAND ${CMAKE_COMMAND} -DLIST=${list} -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowTestsRunAlone.cmake)
    set_tests_properties(window_tests_run_alone PROPERTIES LABELS unit)
endfunction()

# quorvex_add_fuzz_corpus_test(<name> MAX_LEN <bytes> LINKS ...): the entry point of
# fuzz/fuzz_<name>.cpp run over fuzz/corpus/<name>/ (its seeds and the crash regressions kept
# beside them) as the ordinary test <name>_fuzz_corpus; an input longer than the fuzzer's
# -max_len fails it. Declared with the libFuzzer program by quorvex_fuzz_target (fuzz/).
function(quorvex_add_fuzz_corpus_test name)
    cmake_parse_arguments(ARG "" "MAX_LEN" "LINKS" ${ARGN})
    set(program ${name}_fuzz_corpus)
    add_executable(${program} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp
        ${PROJECT_SOURCE_DIR}/fuzz/corpus_driver.cpp ${PROJECT_SOURCE_DIR}/fuzz/fuzz_scratch.cpp)
    target_link_libraries(${program} PRIVATE quorvex_options quorvex_core_utils ${ARG_LINKS})
    quorvex_isolate_test_program(${program})
    if(QUORVEX_TSAN)
        return()
    endif()
    add_test(NAME ${program}
        COMMAND ${program} -max_len=${ARG_MAX_LEN} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${program} PROPERTIES LABELS unit)
endfunction()
