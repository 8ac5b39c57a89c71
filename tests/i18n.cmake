# The English translation: language choice and catalogue (no windows), then the three windows
# switched to English and back.
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_i18n_language.cpp quorvel_i18n)
quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_i18n_window.cpp quorvel_ui quorvel_testsupport)
add_dependencies(tst_i18n_window quorvel_assets)
# The screenshots (QUORVEL_SCREENSHOT_DIR) show readings from the simulated logger.
if(TARGET quorvel_sim_core)
    target_link_libraries(tst_i18n_window PRIVATE quorvel_sim_core)
    target_compile_definitions(tst_i18n_window PRIVATE QUORVEL_HAVE_SIM=1)
endif()
# Every text of the clock dialog's status line is tried in it, as the catalogue lists them.
target_compile_definitions(tst_i18n_window PRIVATE
    QUORVEL_TS_FILE="${CMAKE_SOURCE_DIR}/i18n/quorvel_en.ts")
