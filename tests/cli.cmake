# quorvel-cli: its checks of what it is given (pure), then end to end against quorvel-sim (cli/).
if(TARGET quorvel_cli)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_cli_input.cpp quorvel_cli)
endif()
if(TARGET quorvel-cli AND TARGET quorvel-sim)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_cli_e2e.cpp quorvel_sim_core quorvel_testsupport
                     quorvel_simprocess)
    add_dependencies(tst_cli_e2e quorvel-cli quorvel-sim)
    # The man page is checked as groff renders it.
    target_compile_definitions(tst_cli_e2e PRIVATE
        QUORVEL_MAN_PAGE="${PROJECT_SOURCE_DIR}/cli/quorvel-cli.1")
    # The rows expect the original Chinese texts, whatever the machine's locale.
    set_property(TEST tst_cli_e2e APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
endif()
# Many loggers at once: the port list and per-logger table (pure), then several simulators.
if(TARGET quorvel-cli AND TARGET quorvel-sim)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_cli_fleet.cpp quorvel_cli quorvel_simprocess)
    add_dependencies(tst_cli_fleet quorvel-cli quorvel-sim)
    set_property(TEST tst_cli_fleet APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
endif()
