# Trend page: decimation, the sample history, the series taken from a reading.
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_trend_history.cpp quorvel_trend)
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_trend_window.cpp quorvel_ui quorvel_testsupport)
add_dependencies(tst_trend_window quorvel_assets)
