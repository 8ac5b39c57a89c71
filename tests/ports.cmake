# The port list: pure building and the watcher (Qt Core), then the window's port box.
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_list.cpp quorvel_ports)
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_watcher.cpp quorvel_ports
                 quorvel_testsupport)
quorvel_add_test(${CMAKE_CURRENT_SOURCE_DIR}/tst_ports_window.cpp quorvel_ui quorvel_testsupport)
add_dependencies(tst_ports_window quorvel_assets)

# The window remembers the port that last opened in the user's settings. So that no test
# reads what another left there, or writes the developer's own settings, every test of this
# folder that has not chosen a settings folder gets one of its own (the deferred call runs
# after all tests/*.cmake, so it sees every test). The folder is short and under the
# temporary folder, named after this build tree, so its length does not depend on where the
# clone sits: a long XDG_CONFIG_HOME makes fontconfig leak (tests/lsan.supp). Likewise the
# window offers and may select the simulator's link: each test looks for it at a path of its
# own (nothing is there unless the test puts it), never at the machine's /tmp/quorvel-sim.
function(quorvel_separate_settings)
    if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
        set(tmp "$ENV{TMPDIR}")
    else()
        set(tmp "/tmp")
    endif()
    string(MD5 tree "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tree}" 0 10 tree)
    get_property(all_tests DIRECTORY PROPERTY TESTS)
    foreach(t ${all_tests})
        get_property(env TEST ${t} PROPERTY ENVIRONMENT)
        if(NOT env MATCHES "XDG_CONFIG_HOME=") # a test that chose its own keeps it
            set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                         "XDG_CONFIG_HOME=${tmp}/quorvel-${tree}/${t}")
        endif()
        if(NOT env MATCHES "QUORVEL_SIM_LINK=")
            set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                         "QUORVEL_SIM_LINK=${CMAKE_CURRENT_BINARY_DIR}/simlink/${t}/quorvel-sim")
        endif()
    endforeach()
endfunction()
cmake_language(DEFER CALL quorvel_separate_settings)
