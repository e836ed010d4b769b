# SPDX-License-Identifier: MIT
file(GLOB_RECURSE sources ${ROOT}/src/*.cpp)
execute_process(COMMAND ${CLANG_TIDY} -p ${BUILD} --quiet --warnings-as-errors=* ${sources}
    WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clang-tidy reported findings in src/")
endif()
