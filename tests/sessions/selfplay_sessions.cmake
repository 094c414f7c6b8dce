# Refereed games of the engine against itself, through the self-play tool's referee.
tolvex_test(qa_selfplay_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/selfplay_sessions.cpp LIBS tolvex_referee)
