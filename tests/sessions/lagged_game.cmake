# A sudden-death game through a pipe that delays every reply, refereed with the self-play referee.
tolvex_test(e2e_lagged_game_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lagged_game.cpp LIBS tolvex_referee)
