# The speaker tunes on their own (included from this folder's CMakeLists.txt).
add_executable(tunes_tests ${CMAKE_CURRENT_LIST_DIR}/tunes_test.cpp)
target_link_libraries(tunes_tests PRIVATE kb_test_run kb_sound kb_gfx kb_platform GTest::gtest_main)
gtest_discover_tests(tunes_tests)
