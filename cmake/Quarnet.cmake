# Build conventions shared by every component.

find_program(QUARNET_CCACHE ccache)
if(QUARNET_CCACHE)
    # Paths are hashed relative to the tree, so that builds of other clones and worktrees of the
    # same sources share the cache however the build is started; precompiled headers need the
    # sloppiness.
    set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QUARNET_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

find_program(QUARNET_MOLD mold)
if(QUARNET_MOLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_link_options(-fuse-ld=mold)
endif()

set(QUARNET_WARNINGS -Wall -Wextra)
# clang also flags idioms of the Windows layer that g++ accepts: members that answer for a null
# object (`this` tested), Create overloads beside the base's, comparisons C++20 may also try
# reversed, and a factory deleting through a type completed where it is instantiated.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # After -Wall, which would turn them on again.
    list(APPEND QUARNET_WARNINGS -Wno-undefined-bool-conversion -Wno-overloaded-virtual
        -Wno-ambiguous-reversed-operator -Wno-delete-incomplete -Wno-null-conversion)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ flags the first of those idioms too once it optimises.
    list(APPEND QUARNET_WARNINGS -Wno-nonnull-compare)
    # g++ 12 reports overflows inside libstdc++'s own string and vector code once it is inlined
    # (a string joined with `+`, bytes appended to a vector): false reports its later versions
    # dropped. The sanitizer build checks those accesses for real.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        list(APPEND QUARNET_WARNINGS -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds
            -Wno-restrict)
    endif()
    # In a unity build every source is an included file, so g++ warns of each test fixture kept
    # in an anonymous namespace, which is what it should be in a source of its own.
    if(CMAKE_UNITY_BUILD)
        list(APPEND QUARNET_WARNINGS -Wno-subobject-linkage)
    endif()
endif()

# Options of the code that only tests run (test programs, their support, fuzz seed runners). The
# sanitizer build compiles it without optimisation: it is most of the build's time, and the code
# under test keeps the build's own optimisation.
set(QUARNET_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of test-only code")
function(quarnet_test_code target)
    target_compile_options(${target} PRIVATE ${QUARNET_TEST_COMPILE_OPTIONS})
endfunction()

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

# Precompiled headers: the standard headers for the libraries, with GoogleTest's for the test
# programs. Each set is compiled once, for a small target of its own, and reused by every target
# compiled the same way (a target with precompiled headers of its own keeps them).
option(QUARNET_PCH "Precompiled headers" ON)
# Precompiled headers hold absolute paths, so a second checkout misses the compiler cache for every
# file that uses one. With QUARNET_PCH_INCLUDE the same headers are included on the command line
# instead of precompiled: slower per file, but checkouts built that way share one cache.
option(QUARNET_PCH_INCLUDE "Include the precompiled headers' sets on the command line instead" OFF)
# Test programs are compiled as position-independent code like the libraries (Qt asks for it in
# the programs that use it), so that one precompiled header serves them all.
function(quarnet_pch_for target kind)
    if(QUARNET_PCH)
        set_property(GLOBAL APPEND PROPERTY QUARNET_PCH_${kind} ${target})
        if(kind MATCHES "TESTS")
            target_compile_options(${target} PRIVATE -fPIC)
        endif()
    endif()
endfunction()

# Called once, after every folder is added.
function(quarnet_apply_precompiled_headers)
    if(NOT QUARNET_PCH)
        return()
    endif()
    if(QUARNET_PCH_INCLUDE)
        foreach(kind LIBRARY TESTS QTTESTS)
            get_property(targets GLOBAL PROPERTY QUARNET_PCH_${kind})
            if(kind STREQUAL LIBRARY)
                set(header Library.h)
            elseif(kind STREQUAL TESTS)
                set(header Tests.h)
            else()
                set(header QtTests.h)
            endif()
            foreach(target ${targets})
                get_target_property(own ${target} PRECOMPILE_HEADERS)
                if(NOT own)
                    target_compile_options(${target} PRIVATE
                        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/pch/${header}>")
                endif()
            endforeach()
        endforeach()
        return()
    endif()
    add_library(quarnet_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/Donor.cpp)
    target_precompile_headers(quarnet_pch_library PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/Library.h>)
    quarnet_warnings(quarnet_pch_library)
    add_executable(quarnet_pch_tests ${PROJECT_SOURCE_DIR}/cmake/pch/DonorProgram.cpp)
    target_compile_options(quarnet_pch_tests PRIVATE -fPIC)
    target_link_libraries(quarnet_pch_tests PRIVATE GTest::gmock)
    target_precompile_headers(quarnet_pch_tests PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/Tests.h>)
    quarnet_warnings(quarnet_pch_tests)
    quarnet_test_code(quarnet_pch_tests)
    # The window tests' set also holds Qt's headers. Qt's test library is not linked to the donor:
    # it defines the folder of each test program, which would differ from every program's own.
    add_executable(quarnet_pch_qttests ${PROJECT_SOURCE_DIR}/cmake/pch/DonorProgram.cpp)
    target_compile_options(quarnet_pch_qttests PRIVATE -fPIC)
    target_compile_definitions(quarnet_pch_qttests PRIVATE QT_TESTLIB_LIB)
    target_include_directories(quarnet_pch_qttests SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(quarnet_pch_qttests PRIVATE GTest::gmock Qt6::Widgets Qt6::Gui Qt6::Core)
    target_precompile_headers(quarnet_pch_qttests PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/QtTests.h>)
    quarnet_warnings(quarnet_pch_qttests)
    quarnet_test_code(quarnet_pch_qttests)
    foreach(kind LIBRARY TESTS QTTESTS)
        string(TOLOWER ${kind} donor)
        get_property(targets GLOBAL PROPERTY QUARNET_PCH_${kind})
        foreach(target ${targets})
            get_target_property(own ${target} PRECOMPILE_HEADERS)
            if(NOT own)
                target_precompile_headers(${target} REUSE_FROM quarnet_pch_${donor})
                # Qt's test library defines each program's own folders, which its headers test:
                # g++ then refuses the shared header set. No test finds its data through them.
                if(kind STREQUAL QTTESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()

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
    quarnet_pch_for(${name} LIBRARY)
endfunction()

# quarnet_static_library(name SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
function(quarnet_static_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
    quarnet_warnings(${name})
    quarnet_pch_for(${name} LIBRARY)
endfunction()

# quarnet_tests(name PREFIX prefix SOURCES ... [LIBS ...] [ENVIRONMENT ...] [SHARDS n] [ALONE Suite.Case ...])
# One GoogleTest program. Starting a sanitized process that loads our libraries (and, for window
# tests, Qt) costs far more than most tests, so the program is not started once per test: CTest
# runs it SHARDS times (default: one run per four source files), each run taking its share of the
# tests through GoogleTest's own sharding, as "<prefix>.shard<i>of<n>" (one component's tests run
# alone with `ctest -R '^prefix\.'`). A failing run names its failing tests in its output, which
# `ctest --output-on-failure` shows. Tests named under ALONE need a process of their own (they
# start the program or leave process-wide state behind); each runs as "<prefix>.<Suite>.<Case>".
function(quarnet_tests name)
    cmake_parse_arguments(A "" "PREFIX;SHARDS" "SOURCES;LIBS;ENVIRONMENT;ALONE" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} quarnet_testsupport quarnet_testmain GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    quarnet_warnings(${name})
    quarnet_test_code(${name})
    # Window tests (Qt's widgets and test library) share a set that also holds Qt's headers.
    if("Qt6::Test" IN_LIST A_LIBS AND "Qt6::Widgets" IN_LIST A_LIBS)
        quarnet_pch_for(${name} QTTESTS)
    else()
        quarnet_pch_for(${name} TESTS)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/tests)
    quarnet_test_shards(${name} PREFIX ${A_PREFIX} SHARDS "${A_SHARDS}" ENVIRONMENT ${A_ENVIRONMENT}
        ALONE ${A_ALONE} SOURCE_COUNT_OF ${A_SOURCES})
endfunction()

# quarnet_test_shards(target PREFIX prefix [SHARDS n] [ENVIRONMENT ...] [ALONE ...]): the CTest
# entries of a GoogleTest program (see quarnet_tests).
function(quarnet_test_shards target)
    cmake_parse_arguments(A "" "PREFIX;SHARDS" "ENVIRONMENT;ALONE;SOURCE_COUNT_OF" ${ARGN})
    set(shards "${A_SHARDS}")
    if(NOT shards)
        list(LENGTH A_SOURCE_COUNT_OF sources)
        math(EXPR shards "(${sources} + 3) / 4")
        if(shards LESS 1)
            set(shards 1)
        endif()
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" ${A_ENVIRONMENT})
    set(exclude "")
    foreach(test ${A_ALONE})
        add_test(NAME ${A_PREFIX}.${test} COMMAND $<TARGET_FILE:${target}> --gtest_filter=${test})
        set_tests_properties(${A_PREFIX}.${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
        string(APPEND exclude ":${test}")
    endforeach()
    if(exclude)
        string(SUBSTRING "${exclude}" 1 -1 exclude)
        list(APPEND env "GTEST_FILTER=-${exclude}")
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(test ${A_PREFIX}.shard${number}of${shards})
        add_test(NAME ${test} COMMAND $<TARGET_FILE:${target}>)
        # A shard takes a minute at most on a slow machine; a hung one fails after ten.
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
            TIMEOUT 600)
    endforeach()
endfunction()

# quarnet_fuzz_target(name PREFIX prefix SOURCE file LIBS ... CORPUS dir [DEFINES ...] [DEPENDS ...])
# The source defines LLVMFuzzerTestOneInput, compiled with DEFINES; DEPENDS are targets both
# programs need at run time (stand-ins of optional libraries). Every build gets a driver that feeds each seed of
# the corpus to it, registered with CTest (so the sanitizer build runs every seed, and fails when
# the target leaves files in the temporary folder); with
# QUARNET_FUZZ a libFuzzer program "fuzz_<name>" is built as well.
function(quarnet_fuzz_target name)
    cmake_parse_arguments(A "" "PREFIX;SOURCE;CORPUS" "LIBS;DEFINES;DEPENDS" ${ARGN})
    # A source serving several targets is compiled once; each target learns its name at run time
    # from its program's file name ("seeds_<name>", "fuzz_<name>").
    string(MD5 key "${A_SOURCE};${A_LIBS}")
    string(SUBSTRING "${key}" 0 12 key)
    set(objects quarnet_fuzz_objects_${key})
    if(NOT TARGET ${objects})
        add_library(${objects} OBJECT ${A_SOURCE})
        target_link_libraries(${objects} PRIVATE ${A_LIBS})
        target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
        target_compile_definitions(${objects} PRIVATE ${A_DEFINES})
        quarnet_warnings(${objects})
        quarnet_test_code(${objects})
    endif()
    add_executable(seeds_${name} $<TARGET_OBJECTS:${objects}>)
    if(A_DEPENDS)
        add_dependencies(seeds_${name} ${A_DEPENDS})
    endif()
    set_target_properties(seeds_${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(seeds_${name} PRIVATE ${A_LIBS} quarnet_seeddriver)
    set_target_properties(seeds_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARNET_OUT}/fuzz)
    # The seeds run with a temporary folder of their own, which the target must leave empty.
    add_test(NAME ${A_PREFIX}.fuzzseeds.${name}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/run-seeds.sh $<TARGET_FILE:seeds_${name}> ${A_CORPUS})
    set_tests_properties(${A_PREFIX}.fuzzseeds.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    set_property(GLOBAL APPEND PROPERTY QUARNET_FUZZ_CORPORA "${name}=${A_CORPUS}")
    if(QUARNET_FUZZ)
        # The system libraries' own caches (fontconfig and the like) are no leaks of ours, for
        # the fuzzer's leak check as for the seed runs.
        add_executable(fuzz_${name} $<TARGET_OBJECTS:${objects}> $<TARGET_OBJECTS:quarnet_leaksuppressions>)
        set_target_properties(fuzz_${name} PROPERTIES LINKER_LANGUAGE CXX)
        target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        if(A_DEPENDS)
            add_dependencies(fuzz_${name} ${A_DEPENDS})
        endif()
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

# Unity builds (CMAKE_UNITY_BUILD, turned on by the README's test command) compile the sources of
# a target in batches, which saves most of the time spent reading the same headers again. Sources
# whose file-local names clash with a neighbour's, or that need a translation unit of their own,
# are listed in cmake/unity-alone.txt (paths from the top of the tree) and compiled alone.
function(quarnet_apply_unity_exclusions)
    if(NOT CMAKE_UNITY_BUILD)
        return()
    endif()
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt alone REGEX "^[^#]")
    list(TRANSFORM alone PREPEND ${PROJECT_SOURCE_DIR}/)
    set(dirs ${PROJECT_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(sources ${target} SOURCES)
            if(NOT sources)
                continue()
            endif()
            foreach(source ${sources})
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
                if(path IN_LIST alone)
                    set_source_files_properties(${path} DIRECTORY ${dir}
                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endforeach()
        endforeach()
    endwhile()
endfunction()
