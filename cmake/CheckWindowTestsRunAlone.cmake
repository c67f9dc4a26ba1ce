# cmake -DLIST=<file> -P CheckWindowTestsRunAlone.cmake: fails when a test source waits for its
# window to be active or reads the focus ring while its program's tests share the suite's X server
# with others. LIST holds one "<program>|<tests run alone>|<source>" line per source ("*": all of
# them; empty: none), written by quorvex_add_test. With only some tests alone, one of the file's
# suites must be named among them; which of its tests need it, the file alone cannot tell. Helpers
# in headers are not read: the sources that call them are marked by hand.
file(STRINGS "${LIST}" lines)
set(faults "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^|]*)\\|([^|]*)\\|(.*)$")
        continue()
    endif()
    set(program "${CMAKE_MATCH_1}")
    set(alone "${CMAKE_MATCH_2}")
    set(source "${CMAKE_MATCH_3}")
    if(alone STREQUAL "*" OR NOT EXISTS "${source}")
        continue()
    endif()
    file(READ "${source}" text)
    string(FIND "${text}" "qWaitForWindowActive" waits)
    string(FIND "${text}" "\"focusRing\"" readsRing)
    if(waits EQUAL -1 AND readsRing EQUAL -1)
        continue()
    endif()
    set(covered FALSE)
    if(NOT alone STREQUAL "")
        string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+" suites "${text}")
        foreach(suite IN LISTS suites)
            string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*" "" suite "${suite}")
            string(FIND "${alone}" "${suite}" named)
            if(NOT named EQUAL -1)
                set(covered TRUE)
            endif()
        endforeach()
    endif()
    if(NOT covered)
        string(APPEND faults "\n  ${source} (${program})")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "These tests wait for their window to be active or read the focus ring, "
        "but share the suite's X server with other tests, whose windows can take the activation; "
        "mark their program SERIAL or name them in SERIAL_TESTS:${faults}")
endif()
