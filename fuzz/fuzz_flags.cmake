# With ZYL_FUZZ every library is built with libFuzzer's coverage hooks and
# both sanitizers, so the targets in fuzz/ see into the parsers they drive.
if(ZYL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZYL_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # The function-type check stays off: clang 14 cannot assemble its
  # prologue data next to the split parts of a coroutine, and the
  # sanitizer builds do not run it either.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Seventy programs that each hold every library: line tables (all a
  # finding's stack needs) and compressed, else the build fills a disk.
  add_compile_options(-gline-tables-only)
  add_link_options(LINKER:--compress-debug-sections=zlib)
  # Per-sample loops give libFuzzer no sense of an input's structure, yet
  # tracing their compares costs on every sample; the folders that have such
  # loops put this on those files alone (sanitizers still check them).
  set(ZYL_FUZZ_SAMPLE_LOOP_OPTIONS -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt)
endif()
