# Whole-file saves (files/).
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_files_save.cpp quorvel_files)
