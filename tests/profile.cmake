# Tests of parameter profiles (profile/).
if(TARGET quorvel_profile)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_profile_file.cpp quorvel_profile)
endif()
