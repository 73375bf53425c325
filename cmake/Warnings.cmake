# One place for the warning flags every target uses; CI turns them into errors.
function(velmaro_warnings target)
  # -Wrestrict: g++ 12 reports false positives inside std::string concatenation.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  if(VELMARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library for one area: velmaro_area(NAME SOURCES... [DEPS libs...])
function(velmaro_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  velmaro_warnings(${name})
endfunction()

# A GoogleTest executable registered with CTest: velmaro_gtest(NAME SOURCES... DEPS libs...
# [LOCK resource]); tests holding the same LOCK never run at the same time.
function(velmaro_gtest name)
  cmake_parse_arguments(A "" "LOCK" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VELMARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELMARO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  velmaro_warnings(${name})
  set(lock)
  if(A_LOCK)
    set(lock RESOURCE_LOCK ${A_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS cpp ${lock})
  set_property(GLOBAL APPEND PROPERTY VELMARO_NATIVE_SUITES ${name})
endfunction()
