# Recording to CSV and export of the system parameters.
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_record_csv.cpp quorvel_record)
