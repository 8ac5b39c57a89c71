# End-to-end tests of quorvel-cli against quorvel-sim (cli/).
if(TARGET quorvel-cli AND TARGET quorvel-sim)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_cli_e2e.cpp quorvel_sim_core quorvel_testsupport)
    add_dependencies(tst_cli_e2e quorvel-cli quorvel-sim)
    # The rows expect the original Chinese texts, whatever the machine's locale.
    set_property(TEST tst_cli_e2e APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
endif()
