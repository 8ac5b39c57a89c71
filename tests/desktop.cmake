# The window on the desktop: the fonts its texts are drawn in, where it goes on a screen, its
# icon and desktop entry. Both read files of the source tree (layouts, translation, code, help
# pages, the desktop entry).
foreach(name tst_desktop_fonts tst_desktop_window)
    quorvel_add_test(${CMAKE_CURRENT_LIST_DIR}/${name}.cpp quorvel_ui quorvel_testsupport)
    target_compile_definitions(${name} PRIVATE QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${name} quorvel_assets)
endforeach()
# Again on a Chinese desktop whose own font is WenQuanYi Micro Hei (its "℃" is empty).
add_test(NAME tst_desktop_fonts_wqy COMMAND tst_desktop_fonts)
set_tests_properties(tst_desktop_fonts_wqy PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FATAL_WARNINGS=0;QUORVEL_DESKTOP_FONT=WenQuanYi Micro Hei"
    TIMEOUT 600)
