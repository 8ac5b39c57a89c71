# Serial lines reached over the network (client/NetAddress, client/Rfc2217, TcpTransport), the
# simulator on TCP, and the window and quorvel-cli through it.
if(TARGET quorvel_net)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_net_address.cpp quorvel_net)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_net_rfc2217.cpp quorvel_net)
    set_property(TEST tst_net_address APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
endif()
if(TARGET quorvel_client)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_net_tcp.cpp quorvel_client)
endif()
