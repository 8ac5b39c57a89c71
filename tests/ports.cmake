# The port list: pure building and the watcher (Qt Core), then the window's port box.
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_list.cpp quorvel_ports)
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_watcher.cpp quorvel_ports
                 quorvel_testsupport)
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_window.cpp quorvel_ui quorvel_testsupport)
add_dependencies(tst_ports_window quorvel_assets)
