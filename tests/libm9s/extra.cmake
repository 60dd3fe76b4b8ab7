# Fuzzing libm9s's message reader: ffmpeg's standard error, any bytes, read
# in pieces of any size, on seeds of what ffmpeg really prints. Built with
# clang (libFuzzer + AddressSanitizer) in its own build folder, run for a
# bounded time; it passes when the fuzzer finds nothing.
add_test(NAME messages_fuzz
  COMMAND ${CMAKE_COMMAND}
    -DZENDREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DFUZZ_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fuzz
    -DFUZZ_BINARY_DIR=${CMAKE_BINARY_DIR}/tests/messages_fuzz
    -DFUZZ_SECONDS=20
    -DFUZZ_TARGET=fuzz_messages
    -DFUZZ_MAX_LEN=8192
    "-DFUZZ_GENERATOR=${CMAKE_GENERATOR}"
    -P ${CMAKE_SOURCE_DIR}/tests/engine/fuzz/run_fuzz.cmake)
set_tests_properties(messages_fuzz PROPERTIES LABELS "fuzz" TIMEOUT 600)
