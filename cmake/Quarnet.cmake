# Build conventions shared by every component.

find_program(QUARNET_CCACHE ccache)
if(QUARNET_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${QUARNET_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QUARNET_CCACHE})
endif()

find_program(QUARNET_MOLD mold)
if(QUARNET_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options(-fuse-ld=mold)
endif()

set(QUARNET_WARNINGS -Wall -Wextra)

if(QUARNET_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(QUARNET_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUARNET_FUZZ needs clang (scripts/fuzz configures it)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address)
endif()

# Qt is compiled with QT_NO_KEYWORDS: Qt's emit macro breaks oneTBB's headers otherwise.
add_compile_definitions(QT_NO_KEYWORDS)

function(quarnet_add_optional_subdirectory dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endfunction()

# quarnet_warnings(target): our own code builds clean with -Wall -Wextra.
function(quarnet_warnings target)
    target_compile_options(${target} PRIVATE ${QUARNET_WARNINGS})
endfunction()

# quarnet_shared_library(name SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# A shared library of the system, with a SONAME.
function(quarnet_shared_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} SHARED ${A_SOURCES})
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
    quarnet_warnings(${name})
    install(TARGETS ${name} LIBRARY DESTINATION lib/quarnet)
endfunction()

# quarnet_static_library(name SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
function(quarnet_static_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
    quarnet_warnings(${name})
endfunction()

# quarnet_tests(name PREFIX prefix SOURCES ... [LIBS ...] [MAIN custom|default])
# One GoogleTest program; its tests are registered with CTest as "<prefix>.<Suite>.<Case>",
# so one component's tests run alone with `ctest -R '^prefix\.'`.
function(quarnet_tests name)
    cmake_parse_arguments(A "" "PREFIX" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} quarnet_testsupport quarnet_testmain GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    quarnet_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/tests)
    gtest_discover_tests(${name}
        TEST_PREFIX "${A_PREFIX}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${A_ENVIRONMENT}" TIMEOUT 300)
endfunction()

# quarnet_fuzz_target(name PREFIX prefix SOURCE file LIBS ... CORPUS dir)
# The source defines LLVMFuzzerTestOneInput. Every build gets a driver that feeds each seed of
# the corpus to it, registered with CTest (so the sanitizer build runs every seed, and fails when
# the target leaves files in the temporary folder); with
# QUARNET_FUZZ a libFuzzer program "fuzz_<name>" is built as well.
function(quarnet_fuzz_target name)
    cmake_parse_arguments(A "" "PREFIX;SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(seeds_${name} ${A_SOURCE})
    target_link_libraries(seeds_${name} PRIVATE ${A_LIBS} quarnet_seeddriver)
    target_include_directories(seeds_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    quarnet_warnings(seeds_${name})
    set_target_properties(seeds_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/fuzz)
    # The seeds run with a temporary folder of their own, which the target must leave empty.
    add_test(NAME ${A_PREFIX}.fuzzseeds.${name}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/run-seeds.sh $<TARGET_FILE:seeds_${name}> ${A_CORPUS})
    set_tests_properties(${A_PREFIX}.fuzzseeds.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    set_property(GLOBAL APPEND PROPERTY QUARNET_FUZZ_CORPORA "${name}=${A_CORPUS}")
    if(QUARNET_FUZZ)
        add_executable(fuzz_${name} ${A_SOURCE})
        target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
        target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/fuzz)
        file(WRITE ${QUARNET_OUT}/fuzz/${name}.corpus "${A_CORPUS}\n")
    endif()
endfunction()

# quarnet_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program in bench/ (not run by CI).
function(quarnet_benchmark name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    quarnet_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/bench)
endfunction()
