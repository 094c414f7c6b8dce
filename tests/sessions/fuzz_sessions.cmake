# Random and hostile sessions in each protocol, through the fuzzer's library.
tolvex_test(qa_fuzz_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_sessions.cpp LIBS tolvex_fuzzcmd)
