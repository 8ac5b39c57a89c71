# Tests of the request/response client (client/).
if(TARGET quorvel_client)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_client_match.cpp quorvel_client)
    if(TARGET quorvel_sim_core)
        quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_client_exchange.cpp quorvel_client quorvel_sim_core)
    endif()
endif()
if(TARGET quorvel_client AND TARGET quorvel_sim_core)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_client_line.cpp
        quorvel_client quorvel_sim_core quorvel_testsupport)
endif()
