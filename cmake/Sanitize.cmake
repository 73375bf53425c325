# Sanitizer builds: -DVELMARO_SANITIZE=address,undefined (or thread) instruments every target of
# this build tree. The first report ends the process (-fno-sanitize-recover), so a test that
# trips a sanitizer fails instead of printing a warning nobody reads.
set(VELMARO_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
if(VELMARO_SANITIZE)
  set(VELMARO_SANITIZE_FLAGS -fsanitize=${VELMARO_SANITIZE} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${VELMARO_SANITIZE_FLAGS})
  add_link_options(-fsanitize=${VELMARO_SANITIZE})
endif()

# Takes the sanitizers off one target again: code loaded into a process that is not ours (the
# web process extension) cannot bring its own runtime.
function(velmaro_no_sanitize target)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "^-f(no-)?sanitize")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()

# libFuzzer targets (tests/fuzz) need clang; every library of the tree then carries the
# coverage counters the fuzzer steers by.
option(VELMARO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VELMARO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
