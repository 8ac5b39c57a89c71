# Tests of parameter profiles (profile/).
if(TARGET quorvel_profile)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_profile_file.cpp quorvel_profile)
endif()
if(TARGET quorvel_profile AND TARGET quorvel-sim)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_profile_window.cpp quorvel_ui quorvel_sim_core quorvel_testsupport)
    add_dependencies(tst_profile_window quorvel-sim quorvel_assets)
endif()
# The parameter table against every place that lists parameters.
if(TARGET quorvel_cli AND TARGET quorvel_trend)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_profile_params.cpp quorvel_cli quorvel_record
        quorvel_trend quorvel_profile)
endif()
