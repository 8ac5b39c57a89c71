# Hex view of the traffic: formatting, decoded notes, the bounded history.
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_traffic_format.cpp quorvel_traffic)
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_traffic_view.cpp quorvel_ui quorvel_testsupport)
add_dependencies(tst_traffic_view quorvel_assets)
