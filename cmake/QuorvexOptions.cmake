# Compile options shared by every target of the project.
add_library(quorvex_options INTERFACE)
target_compile_options(quorvex_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(quorvex_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
if(QUORVEX_SANITIZE)
    target_compile_options(quorvex_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_link_options(quorvex_options INTERFACE -fsanitize=address,undefined)
    # Libraries stay loaded until exit, so LeakSanitizer can name what they hold
    # (tests/sanitizer/keep_libraries_loaded.cpp). --no-as-needed: no program calls it directly.
    add_library(quorvex_keep_libraries_loaded SHARED ${PROJECT_SOURCE_DIR}/tests/sanitizer/keep_libraries_loaded.cpp)
    target_link_options(quorvex_options INTERFACE LINKER:--no-as-needed)
    target_link_libraries(quorvex_options INTERFACE quorvex_keep_libraries_loaded)
endif()
if(QUORVEX_TSAN)
    target_compile_options(quorvex_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quorvex_options INTERFACE -fsanitize=thread)
endif()

# Numeric kernels whose results must be reproducible (and comparable with the GPU passes):
# no fast-math, no fused multiply-add contraction.
add_library(quorvex_strict_fp INTERFACE)
target_compile_options(quorvex_strict_fp INTERFACE -ffp-contract=off -fno-fast-math)

# quorvex_core_library(<name> SOURCES ... LINKS ...): one static library per core area.
function(quorvex_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC quorvex_options ${ARG_LINKS})
endfunction()
