# The compile and run tests: vexil's output built by the compilers on the
# machine. Included from tests/CMakeLists.txt.
#
#   compile/<golden file>   every golden case meant to compile, with each compiler
#   examples/<name>         each example program translated, built, run, checked
#   run/<name>              each program of tests/compile with a .expected file, the same
#   programs/fixed_seed     a batch of random programs, every form agreeing
#   compile/placements      every operation at every level, rejected or compiled
#
# Which compiler takes _Float16 and __bf16 is found here, once, and written to
# compile_features.txt, which the tests read: a case that needs a type a
# compiler lacks is skipped for it with a message, at configure time and in
# the test's output.

set(VEXIL_COMPILE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/compile)
set(VEXIL_PRELUDE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/prelude)
set(VEXIL_COMPILE_FEATURES ${CMAKE_CURRENT_BINARY_DIR}/compile_features.txt)

# vexil_probe_compiler(NAME PROGRAM LANGUAGE STANDARD): finds the compiler
# PROGRAM and appends its line, as NAME, to the features file. The flags NAME
# builds with are chosen in compilers.py.
function(vexil_probe_compiler name program language standard)
  find_program(compiler_path NAMES ${program} NO_CACHE)
  if(NOT compiler_path)
    message(WARNING "compile tests: ${program} not found; the checks of ${name} are skipped (install it to run them)")
    return()
  endif()
  if(language STREQUAL "c++")
    set(extension cpp)
  else()
    set(extension c)
  endif()
  set(line "${name} ${compiler_path} ${language}")
  set(summary "")
  # Each extended float type, and its literal suffix on its own: GCC 12 takes
  # _Float16 in C++ but not the f16 suffix the translator writes.
  set(probe_float16 "_Float16 probe_value;\n_Float16 probe(_Float16 x) { return x; }\n")
  set(probe_f16_literal "_Float16 probe_value = 1.5e+00f16;\n")
  set(probe_bf16 "__bf16 probe_value;\n__bf16 probe(__bf16 x) { return x; }\n")
  set(probe_bf16_literal "__bf16 probe_value = 1.5e+00bf16;\n")
  foreach(feature _Float16:float16 f16-literal:f16_literal __bf16:bf16 bf16-literal:bf16_literal)
    string(REPLACE ":" ";" parts ${feature})
    list(GET parts 0 feature_name)
    list(GET parts 1 feature_key)
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/compile_probe_${name}_${feature_key}.${extension})
    file(WRITE ${probe} "${probe_${feature_key}}")
    execute_process(COMMAND ${compiler_path} ${standard} -c ${probe} -o ${probe}.o
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      string(APPEND line " ${feature_name}=yes")
      list(APPEND summary "${feature_name}: yes")
    else()
      string(APPEND line " ${feature_name}=no")
      list(APPEND summary "${feature_name}: no")
    endif()
  endforeach()
  list(JOIN summary ", " summary)
  file(APPEND ${VEXIL_COMPILE_FEATURES} "${line}\n")
  message(STATUS "compile tests: ${name} as ${language}: ${summary} (cases needing a 'no' are skipped for ${name})")
endfunction()

file(WRITE ${VEXIL_COMPILE_FEATURES} "# compiler path language extended-float-types (written by compile_tests.cmake)\n")
vexil_probe_compiler(g++ g++ c++ -std=c++17)
vexil_probe_compiler(clang++ clang++ c++ -std=c++17)
vexil_probe_compiler(gcc gcc c -std=c11)
# The C cases are also built as strict C99, by GCC and by a compiler of
# another family (Debian's tcc).
vexil_probe_compiler(gcc-c99 gcc c -std=c99)
vexil_probe_compiler(tcc tcc c -std=c99)

# Every golden file of the emitter, one test each.
file(GLOB VEXIL_COMPILE_GOLDENS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/to_cpp/*.vx)
foreach(golden_file IN LISTS VEXIL_COMPILE_GOLDENS)
  file(RELATIVE_PATH golden_name ${CMAKE_CURRENT_SOURCE_DIR} ${golden_file})
  add_test(NAME compile/${golden_name}
    COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/compile_goldens.py
            --features ${VEXIL_COMPILE_FEATURES} --prelude ${VEXIL_PRELUDE_DIR} ${golden_file})
endforeach()

# Whole programs with their expected output: the examples, and the programs
# kept beside these scripts (regression cases among them).
file(GLOB VEXIL_EXAMPLE_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.vx)
file(GLOB VEXIL_RUN_PROGRAMS CONFIGURE_DEPENDS ${VEXIL_COMPILE_DIR}/*.vx)
foreach(program IN LISTS VEXIL_EXAMPLE_PROGRAMS VEXIL_RUN_PROGRAMS)
  get_filename_component(program_name ${program} NAME_WE)
  get_filename_component(program_dir ${program} DIRECTORY)
  if(NOT EXISTS ${program_dir}/${program_name}.expected)
    continue()
  endif()
  if(program_dir STREQUAL "${VEXIL_COMPILE_DIR}")
    set(test_name run/${program_name})
  else()
    set(test_name examples/${program_name})
  endif()
  add_test(NAME ${test_name}
    COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/run_programs.py
            --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES}
            --prelude ${VEXIL_PRELUDE_DIR} ${program})
  # The examples again with the input's names and line directives, in both
  # declaration modes: the C must still build, run and print the same.
  if(NOT program_dir STREQUAL "${VEXIL_COMPILE_DIR}")
    foreach(mode names-from-source names-from-source-at-top)
      set(extra "--names-from-source --emit-line-directives --emit-header-comment")
      if(mode STREQUAL "names-from-source-at-top")
        string(APPEND extra " --declare-variables-at-top")
      endif()
      add_test(NAME ${test_name}/${mode}
        COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/run_programs.py
                --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES}
                "--prelude=${VEXIL_PRELUDE_DIR}" "--extra-args=${extra}" ${program})
    endforeach()
  endif()
endforeach()

# A program whose translation draws a warning that no WARNS line of it
# allows must fail run_programs.py: the test passes when the run fails.
add_test(NAME run/warns/unexplained_warning
  COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/run_programs.py
          --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES}
          --prelude ${VEXIL_PRELUDE_DIR} ${VEXIL_COMPILE_DIR}/warns/unexplained_warning.vx)
set_tests_properties(run/warns/unexplained_warning PROPERTIES WILL_FAIL TRUE)

# A fixed batch of random programs: every form of each is translated, built
# with each C++ compiler and run, and must print what the generator computed.
add_test(NAME programs/fixed_seed
  COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/check_programs.py
          --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES}
          --prelude ${VEXIL_PRELUDE_DIR} --seed 1 --count 200)
set_tests_properties(programs/fixed_seed PROPERTIES TIMEOUT 900)
# A smaller batch whose values and blocks carry names (some of them keywords,
# library names and repeats on purpose), translated with --names-from-source.
add_test(NAME programs/source_names
  COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/check_programs.py
          --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES}
          --prelude ${VEXIL_PRELUDE_DIR} --seed 2 --count 60 --names-from-source)
set_tests_properties(programs/source_names PROPERTIES TIMEOUT 900)

# Every kind of operation at every level the verifier may accept it: rejected
# with a diagnostic, or compiled by each compiler without a warning of the
# translator's making.
add_test(NAME compile/placements
  COMMAND Python3::Interpreter ${VEXIL_COMPILE_DIR}/placements.py
          --tool $<TARGET_FILE:vexil-translate> --features ${VEXIL_COMPILE_FEATURES})

# The prelude's own test: every name it gives means the same with each
# compiler (tests/prelude/prelude_test.c, as C and as C++).
add_test(NAME prelude/host
  COMMAND Python3::Interpreter ${VEXIL_PRELUDE_DIR}/check_prelude.py
          --features ${VEXIL_COMPILE_FEATURES} --prelude ${VEXIL_PRELUDE_DIR})
