# Book sessions write their book with the book maker's library and need the tool built.
tolvex_test(e2e_book_sessions_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/book_sessions.cpp
            LIBS tolvex_e2e_harness tolvex_bookmake tolvex_board)
add_dependencies(e2e_book_sessions_test bookmake)
